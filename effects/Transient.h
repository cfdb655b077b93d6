#pragma once

#include "core/WatchedParameter.h"
#include "effects/Effect.h"

#include <array>
#include <atomic>

// Transient shaper with linked channels: four envelope followers on the linked peak give an
// attack and a sustain difference in dB, weighted by their amounts into a gain of at most ±18 dB.
class Transient
{
public:
    // Keys of the parameter table, in declaration order.
    struct Params
    {
        enum : int { on, preGain, attack, sustain, gain, character, count };
    };

    Transient();

    static void addParameters (ParameterList& parameters, const juce::String& prefix);

    void prepare (double newSampleRate, int numChannels, int maximumBlockSize);
    void assignParameters (juce::AudioProcessorValueTreeState& tree, const juce::String& prefix);
    void checkParameters();
    void process (juce::AudioBuffer<float>& buffer);
    // Drops what is still sounding (a program change), without allocating.
    void reset() noexcept;
    void updateCoefficients();

    // Readouts for the panel: the "On" state and the total gain of the latest sample.
    std::atomic<bool> enabled { false };
    std::atomic<float> currentGain { 0.0f };

private:
    double sampleRate = 44100.0;
    float attackAmount = 0.0f, sustainAmount = 0.0f;
    float outputGainDb = 0.0f;
    float preGain = 1.0f;
    int character = 1;
    std::array<float, 4> followers {};
    std::array<float, 6> k {};
    float outputGain = 1.0f;

    std::array<WatchedParameter, Params::count> parameters;
};
