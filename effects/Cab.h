#pragma once

#include "core/WatchedParameter.h"
#include "effects/ConvolutionCore.h"
#include "effects/Effect.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>

// Cabinet simulation: the left channel convolved with one built-in cabinet response, the right
// with another, both scaled by one output gain. No dry path.
//
// A new selection is decoded and installed by the shared load thread (ConvolutionCore) and
// crossfaded in when ready; until the first response is ready the output is silent. Threads
// as for the reverb: `process` and the processor's `checkParameters` on the audio thread, a
// panel's own instance on the message thread, where nothing here blocks for a decode.
class Cab
{
public:
    // Keys of the parameter table, in declaration order.
    struct Params
    {
        enum : int { on, irLeft, irRight, gain, count };
    };

    Cab();

    static void addParameters (ParameterList& parameters, const juce::String& prefix, int count);

    void prepare (double newSampleRate, int numChannels, int maximumBlockSize);
    void process (juce::AudioBuffer<float>& buffer);
    // Drops the tail of what was played; the response stays. Audio thread.
    void reset() noexcept { core.reset(); }
    void assignParameters (juce::AudioProcessorValueTreeState& tree, const juce::String& prefix);
    void checkParameters();

    // The response of one side (0 left, 1 right) this instance built last, mixed down to one
    // channel at the rate it was made for (44100 Hz until prepared); an empty buffer before the
    // first one is ready or for a missing row. Shared and never changed. Not for the audio thread.
    std::shared_ptr<const juce::AudioBuffer<float>> getSideResponse (int side) const;
    // Grows whenever new responses are ready: a plot redraws when it changes.
    int getResponseVersion() const noexcept { return core.version(); }

    // Blocks until the selections so far are built and installed. Tests, benchmarks, offline.
    void finishLoading();

    juce::AudioBuffer<float> scratch; // the wet signal of a block
    double sampleRate = 44100.0;
    juce::StringArray irNames, irResources;

    std::array<int, 2> currentIR { -1, -1 }; // the selected row of each side
    float gainDb = 0.0f, gain = 1.0f;
    bool enabled = true;

    std::array<WatchedParameter, Params::count> parameters;

    ConvolutionCore core;
};

class CabAdapter : public Effect
{
public:
    void prepare (double sampleRate, int numChannels, int maximumBlockSize) override
    {
        dsp.prepare (sampleRate, numChannels, maximumBlockSize);
    }
    void process (juce::AudioBuffer<float>& buffer) override { dsp.process (buffer); }
    void reset() override { dsp.reset(); }
    void addParametersToLayout (ParameterList& parameters, const juce::String& prefix) override
    {
        Cab::addParameters (parameters, prefix, dsp.irNames.size());
    }
    void assignParameters (juce::AudioProcessorValueTreeState& tree, const juce::String& prefix) override
    {
        dsp.assignParameters (tree, prefix);
    }
    void checkParameters() override { dsp.checkParameters(); }

    Cab dsp;
};
