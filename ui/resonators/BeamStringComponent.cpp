/*
 * Builds the beam/string bank's row of eleven knobs from a table of caption, parameter suffix and
 * a flag. KnobRowComponent binds each knob under the type prefix. Only the two pitch knobs, Coarse
 * and Fine, carry true in the flag.
 */
#include "ui/resonators/BeamStringComponent.h"

BeamStringComponent::BeamStringComponent (juce::AudioProcessorValueTreeState& stateToUse, const juce::String& typePrefix)
    : KnobRowComponent (stateToUse, typePrefix,
                        { { "Coarse", "coarse", true },
                          { "Fine", "fine", true },
                          { "Str/Beam", "mix", false },
                          { "Modes", "modes", false },
                          { "Res On", "resOn", false },
                          { "Res Off", "resOff", false },
                          { "RSlope On", "resSlopeOn", false },
                          { "RSlope Off", "resSlopeOff", false },
                          { "In Pos", "inPos", false },
                          { "Out Pos", "outPos", false },
                          { "N.Rel", "noteRel", false } })
{
}
