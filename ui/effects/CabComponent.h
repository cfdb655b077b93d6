#pragma once

#include "effects/Cab.h"
#include "ui/effects/EffectPanel.h"
#include "ui/effects/PlottedResponse.h"

// Both selected cabinet responses drawn as outlines, left above right, each scaled to its
// own peak.
class CabIRPlot : public juce::Component
{
public:
    explicit CabIRPlot (Cab& cab);

    // The min/max outline of a response in a lane: one column per pixel of width, each over
    // its block of samples; samples past the last whole column are not drawn.
    static juce::Path outline (const juce::AudioBuffer<float>& response, juce::Rectangle<float> lane);

    // Rebuilds both outlines from the cabinet's current responses.
    void update();
    void paint (juce::Graphics&) override;
    void resized() override { update(); }

    Cab& cab;
    juce::Path leftPath, rightPath;

private:
    juce::Rectangle<float> lane (int side) const;
};

class CabComponent : public EffectPanel, private juce::Timer
{
public:
    CabComponent (Cab& dsp, Cab& live, juce::AudioProcessorValueTreeState& apvts, const juce::String& prefix);
    ~CabComponent() override;

    void resized() override;
    void timerCallback() override;

    Cab& dsp;
    juce::Label leftLabel, rightLabel;
    juce::ComboBox leftBox, rightBox;
    qorl::QorlSlider gainSlider;
    juce::Label gainLabel;
    CabIRPlot plot;
    // Marked by the boxes, never by the gain: only the responses are plotted.
    PlottedResponse plotted;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> leftAttachment, rightAttachment;
};

// The panel's tint; a literal, so nothing depends on the order of static initialisation.
inline const juce::Colour cabTint { 0xffffa500 };
