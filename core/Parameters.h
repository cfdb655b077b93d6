#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

// The one list every module appends its parameter declarations to; the processor moves
// it, in order, into the parameter tree's layout.
using ParameterList = std::vector<std::unique_ptr<juce::RangedAudioParameter>>;

namespace brisquell
{
// Parameter ids are built by plain concatenation: a slot's per-type prefix, "_" and the
// module's own name ("src0_Wavetable" and "attack" give "src0_Wavetable_attack").
inline juce::String makeId (const juce::String& prefix, const juce::String& name)
{
    return prefix + "_" + name;
}
} // namespace brisquell
