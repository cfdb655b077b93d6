#pragma once

#include "engine/EffectSlot.h"

#include <array>

// Four effect slots run in order on one bus.
class EffectChain
{
public:
    static constexpr int numSlots = 4;

    static void addParameters (ParameterList& params, const juce::String& chainPrefix);
    static juce::String slotPrefix (const juce::String& chainPrefix, int slot) { return chainPrefix + "_fx" + juce::String (slot); }

    void prepare (double sampleRate, int numChannels, int maximumBlockSize);
    void assignParameters (juce::AudioProcessorValueTreeState& tree, const juce::String& chainPrefix);
    void setTempo (double bpm);
    void checkParameters();
    void process (juce::AudioBuffer<float>& buffer);
    // Waits until every cabinet and reverb of the chain has installed the response it was last
    // asked for; responses are built on their own thread. For renders that must hear a new
    // program's rooms at once (tests, benchmarks, offline tools); never on the audio thread.
    void finishLoading();

    std::array<EffectSlot, numSlots> slots;
};
