#pragma once

#include "effects/ConvolutionCore.h"
#include "engine/EffectSlot.h"

#include <array>

// Four effect slots run in order on one bus.
class EffectChain
{
public:
    static constexpr int numSlots = 4;

    static void addParameters (ParameterList& params, const juce::String& chainPrefix);
    static juce::String slotPrefix (const juce::String& chainPrefix, int slot) { return chainPrefix + "_fx" + juce::String (slot); }
    static juce::String typeId (const juce::String& slotPrefix);

    void prepare (double sampleRate, int numChannels, int maximumBlockSize);
    void assignParameters (juce::AudioProcessorValueTreeState& tree, const juce::String& chainPrefix);
    void setTempo (double bpm);
    void checkParameters();
    void process (juce::AudioBuffer<float>& buffer);
    // Waits until every cabinet and reverb of the chain has installed the response it was last
    // asked for; responses are built on their own thread. For renders that must hear a new
    // program's rooms at once (tests, benchmarks, offline tools); never on the audio thread.
    void finishLoading();

    // Responses for what the chain plays now: each selected cabinet and reverb checks its
    // parameters and asks for its response. Not the audio thread, and no block running.
    void requestResponses();
    // Waits until every cabinet and reverb of the chain has built what it was asked for, or
    // until the deadline, and installs it (no block running). True when all were ready.
    bool finishLoading (ConvolutionCore::Deadline deadline);
    // Not the audio thread: true when every response asked for so far is built.
    bool waitUntilBuilt (ConvolutionCore::Deadline deadline);
    // No block running: installs at once what the load thread has built.
    void installReady();
    // For renders faster than real time: a block waits for responses still being built.
    void setWaitsForResponses (bool shouldWait) noexcept;
    // Drops every effect tail of the chain, switched-away instances' too (a new patch takes
    // over). Audio thread.
    void reset();

    std::array<EffectSlot, numSlots> slots;

private:
    double tempo = -1.0;
};
