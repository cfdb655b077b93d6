#pragma once

#include "ui/sources/SourceCommonComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>

// Wave and mode boxes under the slot's type box, the Tune knob, then the common knobs. The panel
// spans the whole slot, over the slot's title and type box, and lets clicks through to them.
class WavetableOscSourceComponent : public juce::Component
{
public:
    WavetableOscSourceComponent (juce::AudioProcessorValueTreeState& state, const juce::String& typePrefix);
    ~WavetableOscSourceComponent() override;
    void resized() override;

    juce::AudioProcessorValueTreeState& state;
    const juce::String prefix;

private:
    // A caption over a box holding the choices of the parameter prefix + suffix, bound to it.
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> addChoice (juce::Label&, const juce::String& text,
                                                                                       juce::ComboBox&, const juce::String& suffix);

    qorl::QorlLookAndFeel lookAndFeel;

public:
    juce::Label waveLabel, modeLabel;
    juce::ComboBox waveBox, modeBox;
    std::unique_ptr<qorl::QorlSlider> tune;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> waveAttachment, modeAttachment;
    SourceCommonComponent common;
};
