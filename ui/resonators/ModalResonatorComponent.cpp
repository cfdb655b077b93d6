/*
 * Builds the plate and membrane knob row: thirteen entries of caption, parameter suffix and flag,
 * with only Coarse and Fine flagged. Unlike the beam's single In Pos and Out Pos, the pick-up
 * points here take an X and a Y each. The type prefix decides which resonator the knobs bind to.
 */
#include "ui/resonators/ModalResonatorComponent.h"

ModalResonatorComponent::ModalResonatorComponent (juce::AudioProcessorValueTreeState& stateToUse, const juce::String& typePrefix)
    : KnobRowComponent (stateToUse, typePrefix,
                        { { "Coarse", "coarse", true },
                          { "Fine", "fine", true },
                          { "Aspect", "aspect", false },
                          { "Modes", "modes", false },
                          { "Res On", "resOn", false },
                          { "Res Off", "resOff", false },
                          { "RSlope On", "resSlopeOn", false },
                          { "RSlope Off", "resSlopeOff", false },
                          { "In X", "inX", false },
                          { "In Y", "inY", false },
                          { "Out X", "outX", false },
                          { "Out Y", "outY", false },
                          { "N.Rel", "noteRel", false } })
{
}
