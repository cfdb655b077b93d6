#pragma once

#include "ui/sources/SourceCommonComponent.h"

// The crackle's density knob before the common knobs.
class CracksSourceComponent : public juce::Component
{
public:
    CracksSourceComponent (juce::AudioProcessorValueTreeState& state, const juce::String& typePrefix);
    ~CracksSourceComponent() override;
    void resized() override;

private:
    // The look-and-feel comes first so that it outlives the knob that draws with it.
    qorl::QorlLookAndFeel lookAndFeel;

public:
    std::unique_ptr<qorl::QorlSlider> density;
    SourceCommonComponent common;
};
