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

    std::array<EffectSlot, numSlots> slots;
};
