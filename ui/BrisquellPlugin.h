#pragma once

#include "engine/BrisquellAudioProcessor.h"

// The processor a host loads: the engine's processor with its editor. The engine stays
// headless (its tests and tools link no editor); the editor is added one layer up.
class BrisquellPlugin final : public BrisquellAudioProcessor
{
public:
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
};
