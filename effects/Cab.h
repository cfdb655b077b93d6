#pragma once

#include "effects/Effect.h"
#include "effects/ImpulseBuffer.h"
#include "effects/PartitionedConvolver.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>

// Cabinet simulation: the left channel convolved with one built-in cabinet response, the right
// with another, both scaled by one output gain. No dry path.
class Cab
{
public:
    Cab();

    static void addParameters (ParameterList& parameters, const juce::String& prefix, int count);

    void prepare (double newSampleRate, int numChannels, int maximumBlockSize);
    void process (juce::AudioBuffer<float>& buffer);
    void assignParameters (juce::AudioProcessorValueTreeState& tree, const juce::String& prefix);
    void checkParameters();

    void selectImpulse (int side, int row);
    void loadIRFromReader (int side, juce::AudioFormatReader& reader);
    void rebuildEngineImpulse();

    ImpulseBuffer impulse;
    PartitionedConvolver engine;
    juce::CriticalSection irLock;
    juce::AudioBuffer<float> scratch;
    double sampleRate = 44100.0;
    juce::StringArray irNames, irResources;

    // Left and right: the selected response, mixed down to one channel, at the engine rate.
    std::array<juce::AudioBuffer<float>, 2> irBuffers;
    std::array<int, 2> currentIR { -1, -1 };
    float gainDb = 0.0f, gain = 1.0f;
    bool enabled = true;

    std::atomic<float>* onValue = nullptr;
    std::atomic<float>* irLeftValue = nullptr;
    std::atomic<float>* irRightValue = nullptr;
    std::atomic<float>* gainValue = nullptr;

    float lastOn = -1.0f;
    int lastLeft = -1, lastRight = -1;
    float lastGain = -1000.0f;

private:
    std::array<double, 2> loadedRate { 0.0, 0.0 }; // the engine rate each side was made for
};

class CabAdapter : public Effect
{
public:
    void prepare (double sampleRate, int numChannels, int maximumBlockSize) override { dsp.prepare (sampleRate, numChannels, maximumBlockSize); }
    void process (juce::AudioBuffer<float>& buffer) override { dsp.process (buffer); }
    void addParametersToLayout (ParameterList& parameters, const juce::String& prefix) override
    {
        Cab::addParameters (parameters, prefix, dsp.irNames.size());
    }
    void assignParameters (juce::AudioProcessorValueTreeState& tree, const juce::String& prefix) override { dsp.assignParameters (tree, prefix); }
    void checkParameters() override { dsp.checkParameters(); }

    Cab dsp;
};
