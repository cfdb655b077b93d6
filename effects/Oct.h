#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

// TODO(effects): parameters and processing.
class Oct
{
public:
    static void addParameters (std::vector<std::unique_ptr<juce::RangedAudioParameter>>&, const juce::String&) {}
    void prepare (double newSampleRate, int, int) { sampleRate = newSampleRate; }
    void process (juce::AudioBuffer<float>&) {}
    void assignParameters (juce::AudioProcessorValueTreeState&, const juce::String&) {}
    void checkParameters() {}

    double sampleRate = 44100.0;
};
