#pragma once

#include "core/WatchedParameter.h"
#include "effects/Effect.h"

#include <array>
#include <atomic>

// Tempo-synced two-channel delay with own and cross feedback through a resonant low-pass;
// each line's input is limited to ±1, so no feedback setting can run away.
class StereoDelay
{
public:
    // Keys of the parameter table, in declaration order.
    struct Params
    {
        enum : int { on, delayLeft, delayRight, feedbackLeft, feedbackRight, crossFeedback, cutoff, q, dry, wet, count };
    };

    static void addParameters (ParameterList& parameters, const juce::String& prefix);

    void prepare (double newSampleRate, int numChannels, int maximumBlockSize);
    void assignParameters (juce::AudioProcessorValueTreeState& tree, const juce::String& prefix);
    void checkParameters();
    void process (juce::AudioBuffer<float>& buffer);
    // Drops what is still sounding (a program change), without allocating.
    void reset() noexcept;

    // The block's tempo; 0 or below stands for a host without one and means 120.
    void setBpm (double tempo);
    void setTempo (double tempo) { setBpm (tempo); }

    void updateGains();
    void updateFilter();

    int getDelaySamplesLeft() const noexcept { return delaySamplesLeft; }
    int getDelaySamplesRight() const noexcept { return delaySamplesRight; }
    int getLineLength() const noexcept { return lineLength; }

    // Readout for the panel: the tempo the delay times are computed from.
    std::atomic<double> bpm { 120.0 };

private:
    struct Biquad
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
        float z1 = 0.0f, z2 = 0.0f;

        float process (float x) noexcept
        {
            const auto y = b0 * x + z1;
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
            return y;
        }
    };

    void updateDelayLengths();

    double sampleRate = 44100.0;
    int lineLength = 0;
    juce::AudioBuffer<float> lines;
    int writeIndex = 0;
    Biquad leftFilter, rightFilter;
    float delayBeatsLeft = 0.5f, delayBeatsRight = 0.5f;
    float feedbackLeftDb = -6.0f, feedbackRightDb = -6.0f, crossFeedbackDb = -60.0f;
    float cutoff = 5000.0f, q = 1.0f;
    float dryDb = 0.0f, wetDb = -6.0f;
    bool enabled = true;
    float feedbackLeft = 0.0f, feedbackRight = 0.0f, crossFeedback = 0.0f, dry = 1.0f, wet = 0.5f;
    int delaySamplesLeft = 0, delaySamplesRight = 0;

    std::array<WatchedParameter, Params::count> parameters;
};
