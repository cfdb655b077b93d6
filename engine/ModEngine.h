#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

// The twelve modulation slots as seen by the whole instrument: every LFO, and every
// envelope whose target is shared by all voices, written into the raw parameter values
// once per block. The parameter objects keep their unmodulated values.
class ModEngine
{
public:
    static constexpr int numSlots = 12;

    static void addParameters (std::vector<std::unique_ptr<juce::RangedAudioParameter>>& params, const juce::StringArray& targets);
    // "res2_Plate_aspect" -> "res2_global"; empty for anything that is not a resonator parameter.
    static juce::String resGlobalFlagId (const juce::String& id);

    void assignParameters (juce::AudioProcessorValueTreeState& tree);

    double sampleRate = 44100.0;
    int heldNotes = 0;
};
