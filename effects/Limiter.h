#pragma once

#include "core/WatchedParameter.h"
#include "effects/Effect.h"

#include <array>
#include <atomic>
#include <cmath>
#include <vector>

// Look-ahead peak limiter with linked channels: drive, a 2 ms delay, one gain for all
// channels, and a hard clip at the ceiling as the last stage.
class Limiter
{
public:
    // Keys of the parameter table, in declaration order.
    struct Params
    {
        enum : int { on, drive, ceiling, release, count };
    };

    static void addParameters (ParameterList& parameters, const juce::String& prefix);

    void prepare (double newSampleRate, int numChannels, int maximumBlockSize);
    void assignParameters (juce::AudioProcessorValueTreeState& tree, const juce::String& prefix);
    void checkParameters();
    void process (juce::AudioBuffer<float>& buffer);
    // Drops what is still sounding (a program change), without allocating.
    void reset() noexcept;

    int getLookAheadSamples() const noexcept { return lookAhead; }

    // Readouts for the panel: the "On" state and the smoothed gain of the latest sample.
    std::atomic<bool> enabled { false };
    std::atomic<float> currentGain { 0.0f };

private:
    void updateCoefficients();

    double sampleRate = 44100.0;
    int lookAhead = 1;
    std::vector<std::vector<float>> delayLines;
    int writeIndex = 0;
    float drive = 1.0f, ceiling = 1.0f, releaseMs = 50.0f;
    float gain = 1.0f;
    float attackCoefficient = std::exp (-1.0f / 44.1f);
    float releaseCoefficient = std::exp (-1.0f / 2205.0f);

    std::array<WatchedParameter, Params::count> parameters;
};
