/*
 * Declares the compressor panel, a DynamicsPanel over Compressor, with its sliders, release-mode
 * box and that box's attachment.
 */
#pragma once

#include "effects/Compressor.h"
#include "ui/effects/DynamicsPanel.h"

// The compressor's panel: eight controls, the release mode and the live gain reduction.
class CompressorComponent : public DynamicsPanel<Compressor>
{
public:
    // The first compressor is accepted but only the live one reaches the base panel.
    CompressorComponent (Compressor& dsp, Compressor& live, juce::AudioProcessorValueTreeState& apvts, const juce::String& prefix);

    void resized() override;

    // A red knob with the given caption, range and initial value.
    void setupSlider (qorl::QorlSlider&, const juce::String& caption, double minimum, double maximum, double initial);

    qorl::QorlSlider preGainSlider, attackSlider, releaseSlider, threshSlider, ratioSlider, gainSlider, kneeSlider, peakRmsSlider;
    juce::ComboBox relModeBox;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> choiceAttachment;
};
