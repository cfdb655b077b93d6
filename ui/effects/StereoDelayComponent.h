#pragma once

#include "effects/StereoDelay.h"
#include "ui/effects/EffectPanel.h"

// The stereo delay's panel: times, feedback, the feedback filter, dry and wet, and the
// tempo the live delay turns beats into time with.
class StereoDelayComponent : public EffectPanel, public juce::Timer
{
public:
    StereoDelayComponent (StereoDelay& dsp, StereoDelay& live, juce::AudioProcessorValueTreeState& apvts, const juce::String& prefix);
    ~StereoDelayComponent() override;

    void resized() override;
    void timerCallback() override;

    // The parameters bring their own ranges: these set none.
    void setupSlider (qorl::QorlSlider&, const juce::String& caption);
    void setupBarSlider (qorl::QorlSlider&, juce::Label& caption, const juce::String& text);

    StereoDelay& live;
    juce::Label bpmLabel;
    qorl::QorlSlider delayLSlider, delayRSlider, feedbackLSlider, feedbackRSlider, crossSlider, cutoffSlider, qSlider;
    qorl::QorlSlider drySlider, wetSlider;
    juce::Label dryLabel, wetLabel;
};
