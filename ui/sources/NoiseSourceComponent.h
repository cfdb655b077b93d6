#pragma once

#include "ui/sources/SourceCommonComponent.h"

// Noise has only the common knobs.
class NoiseSourceComponent : public juce::Component
{
public:
    NoiseSourceComponent (juce::AudioProcessorValueTreeState& state, const juce::String& typePrefix);
    void resized() override;

    SourceCommonComponent common;
};
