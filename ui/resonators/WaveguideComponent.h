#pragma once

#include "ui/KnobRowComponent.h"

// The waveguide's ten knobs: pitch, feedback and its cutoff with the note on and off,
// pick-up positions, dispersion and the note release.
class WaveguideComponent : public KnobRowComponent
{
public:
    WaveguideComponent (juce::AudioProcessorValueTreeState& state, const juce::String& typePrefix);
};
