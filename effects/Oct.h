#pragma once

#include "core/WatchedParameter.h"
#include "effects/Effect.h"

#include <array>
#include <vector>

// Octave divider per channel: a Butterworth low-pass isolates the fundamental, a Schmitt
// trigger with hold-off turns its crossings into edges, two flip-flops divide by two and four,
// and each square takes the input envelope as amplitude before a tone low-pass.
class Oct
{
public:
    // Keys of the parameter table, in declaration order.
    struct Params
    {
        enum : int { on, dry, octave1, octave2, detect, tone, count };
    };

    Oct();

    static void addParameters (ParameterList& parameters, const juce::String& prefix);

    void prepare (double newSampleRate, int numChannels, int maximumBlockSize);
    void assignParameters (juce::AudioProcessorValueTreeState& tree, const juce::String& prefix);
    void checkParameters();
    void process (juce::AudioBuffer<float>& buffer);
    // Drops what is still sounding (a program change), without allocating.
    void reset() noexcept;
    void updateCoefficients();

    int getHoldOffSamples() const noexcept { return holdOff; }

    // Inputs whose envelope stays below this level (-50 dB) make no new edges.
    static constexpr float gate = 0.0031622776f;

private:
    struct Section
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    };

    struct ChannelState
    {
        float z1a = 0.0f, z2a = 0.0f, z1b = 0.0f, z2b = 0.0f;
        bool schmitt = false, flipFlop1 = false, flipFlop2 = false;
        int holdOffCounter = 0;
        float detectorEnvelope = 0.0f, inputEnvelope = 0.0f;
        float tone1 = 0.0f, tone2 = 0.0f;
    };

    double sampleRate = 44100.0;
    bool enabled = true;
    Section first, second;
    int holdOff = 0;
    float toneCoefficient = 0.0f;
    float envelopeAttack = 0.0f, envelopeRelease = 0.0f;
    float detectFrequency = 400.0f, toneFrequency = 2000.0f;
    float dryLevel = 1.0f, octave1Level = 0.501187f, octave2Level = 0.0f;
    std::vector<ChannelState> channelStates;

    std::array<WatchedParameter, Params::count> parameters;
};
