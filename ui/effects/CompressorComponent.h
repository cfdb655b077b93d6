#pragma once

#include "effects/Compressor.h"
#include "ui/effects/EffectPanel.h"

// The compressor's panel: eight controls, the release mode and the live gain reduction.
class CompressorComponent : public EffectPanel, public juce::Timer
{
public:
    CompressorComponent (Compressor& dsp, Compressor& live, juce::AudioProcessorValueTreeState& apvts, const juce::String& prefix);
    ~CompressorComponent() override;

    void resized() override;
    void timerCallback() override;

    void setupSlider (qorl::QorlSlider&, const juce::String& caption, double minimum, double maximum, double initial);
    void setupBarSlider (qorl::QorlSlider&, const juce::String& caption);

    Compressor& live;
    qorl::VuMeterComponent gainMeter;
    qorl::QorlSlider preGainSlider, attackSlider, releaseSlider, threshSlider, ratioSlider, gainSlider, kneeSlider, peakRmsSlider;
    juce::ComboBox relModeBox;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> choiceAttachment;
};
