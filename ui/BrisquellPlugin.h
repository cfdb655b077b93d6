#pragma once

#include "engine/BrisquellAudioProcessor.h"

// The processor a host loads: the engine's processor with its editor. The engine stays
// headless (its tests and tools link no editor); the editor is added one layer up.
class BrisquellPlugin final : public BrisquellAudioProcessor
{
public:
    // In the standalone, makes sure the factory bank is in the user's documents folder; a
    // host's plug-in writes no files.
    BrisquellPlugin();

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    // What the first editor's bottom bar shows when it opens, then forgets: why the factory
    // bank could not be written.
    juce::String startNotice;
};
