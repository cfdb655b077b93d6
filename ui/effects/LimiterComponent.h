#pragma once

#include "effects/Limiter.h"
#include "ui/effects/DynamicsPanel.h"

// The limiter's panel: drive, ceiling, release and the live gain reduction.
class LimiterComponent : public DynamicsPanel<Limiter>
{
public:
    LimiterComponent (Limiter& dsp, Limiter& live, juce::AudioProcessorValueTreeState& apvts, const juce::String& prefix);

    void resized() override;

    void setupSlider (qorl::QorlSlider&, const juce::String& caption, double minimum, double maximum, double initial);

    qorl::QorlSlider driveSlider, ceilingSlider, releaseSlider;
};
