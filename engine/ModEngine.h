#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/ModSlot.h"

#include <array>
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

    // Builds the target tables from the target list of "mod0_target" and binds the slots.
    // Any target still modulated gets its raw value back from its parameter first.
    void assignParameters (juce::AudioProcessorValueTreeState& tree);

    // Sample rate, LFO phases and envelopes back to rest, gate closed. A target that was
    // modulated gets its raw value back from its parameter: otherwise the value it had
    // at the last block would stay until something modulated it again. The held-note
    // count is kept.
    void prepare (double newSampleRate);

    // One block of LFOs and shared-target envelopes, written into the raw values.
    void process (int numSamples, double bpm, double ppqPosition, bool isPlaying) noexcept;
    // True while the last process wrote offsets into any target.
    bool isModulating() const noexcept { return ! modulatedTargets.empty(); }

    double sampleRate = 44100.0;
    std::array<ModSlot, numSlots> slots;

    // One entry per position of the target list.
    std::vector<juce::RangedAudioParameter*> targetParameters;
    std::vector<std::atomic<float>*> targetValues;
    std::vector<bool> targetIsPerVoice;
    std::vector<std::atomic<float>*> targetResGlobalValues;
    std::vector<float> targetOffsets;

    // At most one position per slot: room for all twelve is reserved, so blocks never allocate.
    std::vector<int> modulatedTargets;
    std::vector<int> previousTargets;

    bool gateOpen = false;
    int heldNotes = 0;

private:
    void writeTarget (int t, float offset) noexcept;
    void restoreModulatedTargets() noexcept;
};
