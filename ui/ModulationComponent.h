/*
 * Declares a juce::Component built on the parameter tree, overriding paint and resized, with
 * copying disabled and leaks tracked.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class ModulationComponent : public juce::Component
{
public:
    explicit ModulationComponent (juce::AudioProcessorValueTreeState& state);
    ~ModulationComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModulationComponent)
};
