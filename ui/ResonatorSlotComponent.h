#pragma once

#include "ui/widgets/QorlLookAndFeel.h"
#include "ui/widgets/QorlSlider.h"
#include "ui/widgets/VuMeterComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

// One resonator slot of the Resonators tab: prefix, type box, Global switch and Base Hz bar on
// the left, the panel of the selected type in the middle, the slot's Level knob and the level
// meter of its resonator channel on the right.
class ResonatorSlotComponent : public juce::Component, private juce::Timer
{
public:
    ResonatorSlotComponent (juce::AudioProcessorValueTreeState& state, const juce::String& prefix);
    ~ResonatorSlotComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // A linear peak level on the meter's dB scale: 20 log10 of it, floored at -60. Levels come
    // from the audio thread, so anything not finite also draws as the floor.
    static float levelToDb (float linearLevel);
    // Reads levelSource into the meter; repaints it only when its level changed. Returns
    // whether it did. The slot's timer calls it every 33 ms.
    bool refreshMeter();

    juce::AudioProcessorValueTreeState& state;
    const juce::String prefix;

private:
    qorl::QorlLookAndFeel lookAndFeel;

public:
    juce::Label title;
    juce::ComboBox typeBox;
    juce::ToggleButton globalToggle { "Global" };
    juce::Label baseHzLabel;
    std::unique_ptr<qorl::QorlSlider> baseHzSlider;
    std::unique_ptr<qorl::QorlSlider> levelKnob;
    qorl::VuMeterComponent levelMeter;
    // The linear level of this slot's resonator channel; set by the editor.
    std::function<float()> levelSource;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> typeAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> globalAttachment;
    // One per row of ResonatorFactory::types(), in row order; row k shows for choice k.
    std::vector<std::unique_ptr<juce::Component>> panels;

private:
    void timerCallback() override;
    void showSelectedPanel();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ResonatorSlotComponent)
};
