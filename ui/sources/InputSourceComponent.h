#pragma once

#include "ui/sources/SourceCommonComponent.h"

// Both input channels have only the common knobs; the type prefix tells them apart.
class InputSourceComponent : public juce::Component
{
public:
    InputSourceComponent (juce::AudioProcessorValueTreeState& state, const juce::String& typePrefix);
    void resized() override;

    SourceCommonComponent common;
};
