#pragma once

#include "ui/KnobRowComponent.h"

// The thirteen knobs of the rectangular plate and membrane: one panel class for both, bound
// through the type prefix to the one or the other.
class ModalResonatorComponent : public KnobRowComponent
{
public:
    ModalResonatorComponent (juce::AudioProcessorValueTreeState& state, const juce::String& typePrefix);
};
