/*
 * Builds the waveguide's row of ten knobs from caption, parameter suffix and flag entries bound
 * under the type prefix. Feedback gain and its cutoff come as separate note-on and note-off pairs.
 * Only Coarse and Fine are flagged.
 */
#include "ui/resonators/WaveguideComponent.h"

WaveguideComponent::WaveguideComponent (juce::AudioProcessorValueTreeState& stateToUse, const juce::String& typePrefix)
    : KnobRowComponent (stateToUse, typePrefix,
                        { { "Coarse", "coarse", true },
                          { "Fine", "fine", true },
                          { "Fb On", "fbGainOn", false },
                          { "Fb Off", "fbGainOff", false },
                          { "Cut On", "fbCutoffOn", false },
                          { "Cut Off", "fbCutoffOff", false },
                          { "In Pos", "inPos", false },
                          { "Out Pos", "outPos", false },
                          { "Disp", "dispersion", false },
                          { "N.Rel", "noteRel", false } })
{
}
