#pragma once

#include "effects/Equalizer.h"
#include "ui/effects/EffectPanel.h"
#include "ui/effects/FrequencyResponseGraph.h"

// The equaliser's panel: per band a type box and Freq, Q and Gain knobs (a shelf has no Q,
// a low or high pass no gain), the post-gain bar and the response graph with its handles.
class EqualizerComponent : public EffectPanel
{
public:
    static constexpr int numBands = Equalizer::numBands;

    EqualizerComponent (Equalizer& dsp, Equalizer& live, juce::AudioProcessorValueTreeState& apvts, const juce::String& prefix);

    void resized() override;
    void updateBandVisibility (int band);

    std::array<juce::ComboBox, numBands> typeBoxes;
    std::array<qorl::QorlSlider, numBands> freqSliders, qSliders, gainSliders;
    qorl::QorlSlider postGainSlider;
    FrequencyResponseGraph graph;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment>, numBands> choiceAttachments;

private:
    void setupSlider (qorl::QorlSlider&, double minimum, double maximum, double initial, const juce::String& caption);
};
