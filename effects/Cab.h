#pragma once

#include "effects/Effect.h"

// TODO(convolution): parameters and processing.
class Cab
{
public:
    static void addParameters (ParameterList&, const juce::String&) {}
    double sampleRate = 44100.0;
};

class CabAdapter : public Effect
{
public:
    void prepare (double sampleRate, int, int) override { dsp.sampleRate = sampleRate; }
    void process (juce::AudioBuffer<float>&) override {}
    void addParametersToLayout (ParameterList& parameters, const juce::String& prefix) override { Cab::addParameters (parameters, prefix); }
    void assignParameters (juce::AudioProcessorValueTreeState&, const juce::String&) override {}
    void checkParameters() override {}

    Cab dsp;
};
