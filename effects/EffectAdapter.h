/*
 * Wraps a plain DSP class T in the Effect interface by holding one T and forwarding each call to
 * it, so effect classes need no virtual functions of their own.
 */
#pragma once

#include "effects/Effect.h"

// Turns a plain effect class, which has no virtual operations, into an Effect.
template <typename T>
class EffectAdapter : public Effect
{
public:
    void prepare (double sampleRate, int numChannels, int maximumBlockSize) override
    {
        dsp.prepare (sampleRate, numChannels, maximumBlockSize);
    }
    void process (juce::AudioBuffer<float>& buffer) override { dsp.process (buffer); }
    // Layout goes through T's static addParameters, so it needs no instance state.
    void addParametersToLayout (ParameterList& parameters, const juce::String& prefix) override { T::addParameters (parameters, prefix); }
    void assignParameters (juce::AudioProcessorValueTreeState& tree, const juce::String& prefix) override
    {
        dsp.assignParameters (tree, prefix);
    }
    void checkParameters() override { dsp.checkParameters(); }

    void setTempo (double bpm) override
    {
        // Checked at compile time: a T without setTempo or reset simply ignores the call.
        if constexpr (requires (T & t) { t.setTempo (bpm); })
            dsp.setTempo (bpm);
    }

    void reset() override
    {
        if constexpr (requires (T & t) { t.reset(); })
            dsp.reset();
    }

    T dsp;
};
