#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "core/ParamSource.h"
#include "engine/VoiceModSlot.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// The envelope slots that follow each voice's own note. They modulate the voice's own
// copies of the source, resonator and matrix parameters, which its modules are bound to.
class VoiceModEngine
{
public:
    using VoiceModSlot = ::VoiceModSlot;
    static constexpr int numSlots = 12;

    // The shared values behind every voice's copies, read once per sub-block for all the
    // voices. Each of the 400-odd lives in a parameter object of its own, so eight voices
    // reading them all missed the cache eight times over, and a voice whose copies already
    // hold the last sub-block's values needs only those that moved since.
    struct SharedValues
    {
        // Preparation only: allocates.
        void build (const std::vector<std::atomic<float>*>& newSources);
        // A new sub-block: its values are read when a voice first asks for them.
        void startSubBlock() noexcept { fresh = false; }
        // Reads the values once per sub-block and lists those that moved since the last read.
        void refresh() noexcept;

        std::vector<std::atomic<float>*> sources;
        std::vector<float> values;
        std::vector<int> moved;
        // Counts the reads: a voice whose copies followed the previous read needs `moved` alone.
        std::uint64_t reads = 0;
        bool fresh = false;
    };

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
    // Uses the values of all the voices' shared read from now on (null: each voice reads the
    // shared values itself, the plain form the shared read is held to). Ignored unless the
    // list is this voice's own.
    void useSharedValues (SharedValues* values) noexcept;
    // False when the last process left every copy as the one before it left it: the voice's
    // checks may then skip reading what they are bound to. Always true in the plain form
    // and for a voice without copies, whose modules read the shared values themselves.
    bool copiesMayHaveMoved() const noexcept { return copiesMoved; }
    void noteOn() noexcept;
    void noteOff() noexcept;

    double sampleRate = 44100.0;
    std::vector<VoiceModTarget> entries;
    // The copies side by side and their shared values in a flat list: the copy of every
    // block (over 400 values, each voice) would miss the cache on each copy if every copy
    // had an allocation of its own. Sized once per build, so the copies never move.
    std::unique_ptr<std::atomic<float>[]> voiceValues;
    std::vector<std::atomic<float>*> baseValues;
    // The entries the envelopes moved this block and their summed offsets: at most one per
    // slot, so a block touches no more than twelve.
    std::array<int, numSlots> movedEntries {};
    std::array<float, numSlots> movedOffsets {};
    std::array<VoiceModSlot, numSlots> slots;
    std::vector<int> entryForChoice;

private:
    // Sets every copy to its shared value, or only those that can differ from it.
    void copySharedValues() noexcept;

    SharedValues* shared = nullptr;
    // The shared read the copies followed (none yet: the next copies them all), and the
    // copies the envelopes moved away from their shared values in the last block.
    static constexpr std::uint64_t noRead = ~std::uint64_t { 0 };
    std::uint64_t copiedRead = noRead;
    std::array<int, numSlots> offsetEntries {};
    int offsetCount = 0;
    bool copiesMoved = true;
};
