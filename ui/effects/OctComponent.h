#pragma once

#include "effects/Oct.h"
#include "ui/effects/EffectPanel.h"

// The octave divider's tint: its background, pill and knobs.
inline const juce::Colour octTint { 0xff8c64dc };

// The octave divider's panel: the dry and sub-octave levels, the detector and the tone.
class OctComponent : public EffectPanel
{
public:
    OctComponent (Oct& dsp, Oct& live, juce::AudioProcessorValueTreeState& apvts, const juce::String& prefix);

    void resized() override;

    void setupRotary (qorl::QorlSlider&, const juce::String& caption, double minimum, double maximum, double initial,
                      const juce::String& suffix);

    qorl::QorlSlider drySlider, octave1Slider, octave2Slider, detectSlider, toneSlider;
};
