#pragma once

#include "ui/widgets/QorlLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

// One source slot of the Sources tab: its prefix, the type box and the panel of the selected
// type. Every type's panel exists at once; the type parameter decides which one shows.
class SourceSlotComponent : public juce::Component
{
public:
    SourceSlotComponent (juce::AudioProcessorValueTreeState& state, const juce::String& prefix);
    ~SourceSlotComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::AudioProcessorValueTreeState& state;
    const juce::String prefix;

private:
    qorl::QorlLookAndFeel lookAndFeel;

public:
    juce::Label title;
    juce::ComboBox typeBox;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> typeAttachment;
    // One per row of SourceFactory::types(), in row order; row k shows for choice k + 1.
    std::vector<std::unique_ptr<juce::Component>> panels;

private:
    void showSelectedPanel();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SourceSlotComponent)
};
