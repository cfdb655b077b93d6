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

    struct VoiceModTarget
    {
        std::unique_ptr<std::atomic<float>> voiceValue;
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
    std::vector<float> offsets;
    std::array<VoiceModSlot, 12> slots;
    std::vector<int> entryForChoice;
};
