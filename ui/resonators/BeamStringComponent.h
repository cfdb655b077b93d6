#pragma once

#include "ui/KnobRowComponent.h"

// The eleven knobs of the beam / string bank.
class BeamStringComponent : public KnobRowComponent
{
public:
    BeamStringComponent (juce::AudioProcessorValueTreeState& state, const juce::String& typePrefix);
};
