#pragma once

#include "ui/KnobRowComponent.h"

// The nine knobs that every source type has: envelope, filter, level and velocity amounts.
class SourceCommonComponent : public KnobRowComponent
{
public:
    SourceCommonComponent (juce::AudioProcessorValueTreeState& state, const juce::String& typePrefix);
};
