#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <string>
#include <unordered_map>

// The lookup through which sources, resonators and the feedback matrix bind their
// parameters: a voice registers its own copies here so that its modules read them
// instead of the shared values, without the modules knowing.
class ParamSource
{
public:
    explicit ParamSource (juce::AudioProcessorValueTreeState* tree = nullptr) : apvts (tree) {}

    std::atomic<float>* getRawParameterValue (juce::StringRef id) const;

    void addOverride (const juce::String& id, std::atomic<float>* value);
    bool hasOverrides() const noexcept { return ! overrides.empty(); }

    juce::AudioProcessorValueTreeState* apvts = nullptr;
    std::unordered_map<std::string, std::atomic<float>*> overrides;
};
