#pragma once

#include "core/WatchedParameter.h"
#include "effects/Effect.h"

#include <array>
#include <atomic>

// Feed-forward compressor with linked channels: pre-gain, a peak/RMS detector, a one-pole
// envelope, a hard or soft knee, three release behaviours and a make-up gain.
class Compressor
{
public:
    enum ReleaseMode { linear = 0, opto, vintage };
    // Keys of the parameter table, in declaration order.
    struct Params
    {
        enum : int { on, preGain, attack, release, threshold, ratio, knee, releaseMode, peakRms, gain, count };
    };

    Compressor();

    static void addParameters (ParameterList& parameters, const juce::String& prefix);

    void prepare (double newSampleRate, int numChannels, int maximumBlockSize);
    void assignParameters (juce::AudioProcessorValueTreeState& tree, const juce::String& prefix);
    void checkParameters();
    void process (juce::AudioBuffer<float>& buffer);
    // Drops what is still sounding (a program change), without allocating.
    void reset() noexcept;
    void updateCoefficients();

    // The static curve: the reduction in dB (0 or negative) for a detector level in dB.
    static float gainComputer (float levelDb, float thresholdDb, float ratio, float kneeDb) noexcept;

    // Readouts for the panel: the "On" state and the gain-computer gain of the latest sample.
    std::atomic<bool> enabled { true };
    std::atomic<float> currentGain { 0.0f };

private:
    double sampleRate = 44100.0;
    float attackMs = 10.0f, releaseMs = 100.0f;
    float thresholdDb = 0.0f, ratio = 1.0f, kneeDb = 0.0f;
    int releaseMode = linear;
    float blend = 0.0f;
    float makeUpDb = 0.0f;
    float preGain = 1.0f;

    float envelope = 0.0f;
    float rmsState = 0.0f, rmsCoefficient = 0.0f;
    float gainReductionDb = 0.0f;
    float smoothedReductionDb = 0.0f;
    float slowCoefficient = 0.0f, attackCoefficient = 0.0f, releaseCoefficient = 0.0f;
    float makeUpGain = 1.0f;

    std::array<WatchedParameter, Params::count> parameters;
};
