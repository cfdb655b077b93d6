#pragma once

#include "core/WatchedParameter.h"
#include "effects/Effect.h"

#include <array>

// Valve-style waveshaper: tone emphasis, drive and bias into one of four curves whose
// headroom sags with the linked input level, de-emphasis, a DC blocker and an output gain.
class Tube
{
public:
    // Keys of the parameter table, in declaration order.
    struct Params
    {
        enum : int { on, drive, bias, tone, sag, out, model, count };
    };

    enum Model { standard = 0, dynamic, triode, classAB };

    static constexpr int maxChannels = 4;

    static void addParameters (ParameterList& parameters, const juce::String& prefix);

    void prepare (double newSampleRate, int numChannels, int maximumBlockSize);
    void assignParameters (juce::AudioProcessorValueTreeState& tree, const juce::String& prefix);
    void checkParameters();
    void process (juce::AudioBuffer<float>& buffer);
    // Drops what is still sounding (a program change), without allocating.
    void reset() noexcept;

    // The transfer curve of a model at headroom v, before de-emphasis and the DC blocker.
    static float curve (int model, float s, float bias, float v) noexcept;

    float getHeadroom() const noexcept { return headroom; }

private:
    double sampleRate = 44100.0;
    bool enabled = true;
    int model = standard;
    float drive = 1.0f, bias = 0.0f;
    float tone = 0.0f, toneGain = 1.0f;
    float sag = 0.0f;
    float output = 1.0f;
    float headroom = 1.0f;
    float toneCoefficient = 0.0f;
    float dcPole = 0.995f;
    float sagAttackCoefficient = 0.0f, sagReleaseCoefficient = 0.0f;

    // Sized in prepare; until then no buffer is processed.
    int numStates = 0;
    std::array<float, maxChannels> dcInput {}, dcOutput {}, emphasisState {}, deEmphasisState {};

    std::array<WatchedParameter, Params::count> parameters;
};
