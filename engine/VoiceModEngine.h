#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "core/ParamSource.h"
#include "engine/VoiceModSlot.h"

#include <array>
#include <memory>
#include <vector>

// The envelope slots that follow each voice's own note. They modulate the voice's own
// copies of the source, resonator and matrix parameters, which its modules are bound to.
class VoiceModEngine
{
public:
    using VoiceModSlot = ::VoiceModSlot;
    static constexpr int numSlots = 12;

    struct VoiceModTarget
    {
        std::atomic<float>* voiceValue = nullptr; // in voiceValues
        std::atomic<float>* baseValue = nullptr;
        juce::RangedAudioParameter* parameter = nullptr;
        std::atomic<float>* resGlobalValue = nullptr;
    };

    // Rebuilds the voice's copies from the target list of the tree, registers each as an
    // override in source, and binds the twelve slots.
    void buildCopies (juce::AudioProcessorValueTreeState& tree, ParamSource& source);

    // Sample rate for the twelve envelopes, which go idle at 0.
    void setSampleRate (double newSampleRate);
    // One block: the copies start from the shared values (which already carry the
    // global modulation), then the voice's envelopes move them.
    void process (int numSamples) noexcept;
    void noteOn() noexcept;
    void noteOff() noexcept;

    double sampleRate = 44100.0;
    std::vector<VoiceModTarget> entries;
    // The copies side by side and their shared values in a flat list: the copy of every
    // block (over 400 values, each voice) missed the cache on each copy while every copy
    // had an allocation of its own. Sized once per build, so the copies never move.
    std::unique_ptr<std::atomic<float>[]> voiceValues;
    std::vector<std::atomic<float>*> baseValues;
    // The entries the envelopes moved this block and their summed offsets: at most one per
    // slot, so a block touches no more than twelve.
    std::array<int, numSlots> movedEntries {};
    std::array<float, numSlots> movedOffsets {};
    std::array<VoiceModSlot, numSlots> slots;
    std::vector<int> entryForChoice;
};
