/*
 * Builds the nine knobs every source shares: A, D, S, R, filter cutoff and resonance, level, and
 * velocity-to-level and velocity-to-cutoff amounts. All are bound under the type prefix, and none
 * carries the third flag.
 */
#include "ui/sources/SourceCommonComponent.h"

SourceCommonComponent::SourceCommonComponent (juce::AudioProcessorValueTreeState& stateToUse, const juce::String& typePrefix)
    : KnobRowComponent (stateToUse, typePrefix,
                        { { "A", "attack", false },
                          { "D", "decay", false },
                          { "S", "sustain", false },
                          { "R", "release", false },
                          { "Cutoff", "cutoff", false },
                          { "Reso", "resonance", false },
                          { "Level", "level", false },
                          { "Vel>Lvl", "velLevel", false },
                          { "Vel>Cut", "velCutoff", false } })
{
}
