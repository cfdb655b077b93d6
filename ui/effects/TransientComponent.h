#pragma once

#include "effects/Transient.h"
#include "ui/effects/DynamicsPanel.h"

// The transient shaper's panel: attack and sustain, the gains, the character and the live
// gain around unity.
class TransientComponent : public DynamicsPanel<Transient>
{
public:
    TransientComponent (Transient& dsp, Transient& live, juce::AudioProcessorValueTreeState& apvts, const juce::String& prefix);

    void resized() override;

    // Every transient knob spans -100 to 100 % and starts at 0.
    void setupSlider (qorl::QorlSlider&, const juce::String& caption);

    juce::ComboBox characterBox;
    qorl::QorlSlider preGainSlider, attackSlider, sustainSlider, gainSlider;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> choiceAttachment;
};
