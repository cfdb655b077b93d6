#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/ParamSource.h"

#include <array>
#include <memory>
#include <vector>

// The envelope slots that follow each voice's own note. They modulate the voice's own
// copies of the source, resonator and matrix parameters, which its modules are bound to.
class VoiceModEngine
{
public:
    struct VoiceModTarget
    {
        std::unique_ptr<std::atomic<float>> voiceValue;
        std::atomic<float>* baseValue = nullptr;
        juce::RangedAudioParameter* parameter = nullptr;
        std::atomic<float>* resGlobalValue = nullptr;
    };

    struct VoiceModSlot
    {
        std::atomic<float>* target = nullptr;
        std::atomic<float>* type = nullptr;
        std::atomic<float>* attack = nullptr;
        std::atomic<float>* decay = nullptr;
        std::atomic<float>* sustain = nullptr;
        std::atomic<float>* release = nullptr;
        std::atomic<float>* amount = nullptr;
        std::atomic<float>* polarity = nullptr;
        juce::ADSR envelope;
    };

    // Rebuilds the voice's copies from the target list of the tree, registers each as an
    // override in source, and binds the twelve slots.
    void buildCopies (juce::AudioProcessorValueTreeState& tree, ParamSource& source);

    void setSampleRate (double newSampleRate);
    void process (int numSamples);
    void noteOn();
    void noteOff();

    double sampleRate = 44100.0;
    std::vector<VoiceModTarget> entries;
    std::vector<float> offsets;
    std::array<VoiceModSlot, 12> slots;
    std::vector<int> entryForChoice;
};
