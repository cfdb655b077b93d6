#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class SourceSlotComponent : public juce::Component
{
public:
    SourceSlotComponent (juce::AudioProcessorValueTreeState& state, const juce::String& prefix);
    ~SourceSlotComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SourceSlotComponent)
};
