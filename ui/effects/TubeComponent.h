#pragma once

#include "effects/Tube.h"
#include "ui/effects/EffectPanel.h"

// The tube's panel: four knobs, the output bar, the model and a valve that lights up while
// the effect is on.
class TubeComponent : public EffectPanel
{
public:
    TubeComponent (Tube& dsp, Tube& live, juce::AudioProcessorValueTreeState& apvts, const juce::String& prefix);

    void resized() override;

    void setupSlider (qorl::QorlSlider&, const juce::String& caption, double minimum, double maximum, double initial);
    // Shows the lit valve while "On" is set, the grey one otherwise.
    void updateTubeImage();

    juce::ComboBox modelBox;
    juce::ImageComponent tubeImage;
    qorl::QorlSlider driveSlider, biasSlider, toneSlider, sagSlider, outputSlider;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> choiceAttachment;
};
