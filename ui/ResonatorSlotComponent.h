#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "ui/widgets/VuMeterComponent.h"

#include <functional>

class ResonatorSlotComponent : public juce::Component
{
public:
    ResonatorSlotComponent (juce::AudioProcessorValueTreeState& state, const juce::String& prefix);
    ~ResonatorSlotComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // Shows the slot's level; the editor sets its colour.
    qorl::VuMeterComponent levelMeter;
    // The slot's linear output level, set by the editor.
    std::function<float()> levelSource;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ResonatorSlotComponent)
};
