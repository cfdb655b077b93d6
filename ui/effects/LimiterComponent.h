#pragma once

#include "effects/Limiter.h"
#include "ui/effects/EffectPanel.h"

// The limiter's panel: drive, ceiling, release and the live gain reduction.
class LimiterComponent : public EffectPanel, public juce::Timer
{
public:
    LimiterComponent (Limiter& dsp, Limiter& live, juce::AudioProcessorValueTreeState& apvts, const juce::String& prefix);
    ~LimiterComponent() override;

    void resized() override;
    void timerCallback() override;

    void setupSlider (qorl::QorlSlider&, const juce::String& caption, double minimum, double maximum, double initial);

    Limiter& live;
    qorl::VuMeterComponent gainMeter;
    qorl::QorlSlider driveSlider, ceilingSlider, releaseSlider;
};
