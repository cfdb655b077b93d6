#pragma once

#include "ui/ModuleSlotComponent.h"
#include "ui/widgets/QorlSlider.h"
#include "ui/widgets/VuMeterComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

// One resonator slot of the Resonators tab: prefix, type box, Global switch and Base Hz bar on
// the left, the panel of the selected type in the middle, the slot's Level knob and the level
// meter of its resonator channel on the right. Row k of ResonatorFactory::types() shows for
// choice k; there is no "Off".
class ResonatorSlotComponent : public ModuleSlotComponent, private juce::Timer
{
public:
    ResonatorSlotComponent (juce::AudioProcessorValueTreeState& state, const juce::String& prefix);
    ~ResonatorSlotComponent() override;

    void resized() override;

    // A linear peak level on the meter's dB scale: 20 log10 of it, floored at -60. Levels come
    // from the audio thread, so anything not finite also draws as the floor.
    static float levelToDb (float linearLevel);
    // Reads levelSource into the meter; repaints it only when its level changed. Returns
    // whether it did. The slot's timer calls it every 33 ms.
    bool refreshMeter();

    juce::ToggleButton globalToggle { "Global" };
    juce::Label baseHzLabel;
    std::unique_ptr<qorl::QorlSlider> baseHzSlider;
    std::unique_ptr<qorl::QorlSlider> levelKnob;
    qorl::VuMeterComponent levelMeter;
    // The linear level of this slot's resonator channel; set by the editor.
    std::function<float()> levelSource;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> globalAttachment;

private:
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ResonatorSlotComponent)
};
