#include "ui/effects/TransientComponent.h"

#include "ui/effects/GainReadout.h"

TransientComponent::TransientComponent (Transient&, Transient& liveTransient, juce::AudioProcessorValueTreeState& tree,
                                        const juce::String& typePrefix)
    : EffectPanel (tree, typePrefix, { "Transient", juce::Colours::orange.darker (4.0f), 3, juce::Colours::red }, "_Trans_On"),
      live (liveTransient)
{
    choiceAttachment = setupChoice (characterBox, { "Soft", "Standard", "Hard" },
                                    juce::String::fromUTF8 ("Character \xe2\x80\x94 selects the time-constant set"),
                                    "_Trans_Character");

    setupBarSlider (preGainSlider, "Pre Gain");
    setupSlider (attackSlider, "Attack (%)");
    setupSlider (sustainSlider, "Sustain (%)");
    setupBarSlider (gainSlider, "Gain (dB)");

    attach (preGainSlider, "_Trans_PreGain");
    attach (attackSlider, "_Trans_Attack");
    attach (sustainSlider, "_Trans_Sustain");
    attach (gainSlider, "_Trans_Gain");

    // Red from here until the first tick says whether the live effect is on.
    addAndMakeVisible (gainMeter);
    gainMeter.colour = juce::Colours::red;
    gainMeter.minDb = -18.0f;
    gainMeter.maxDb = 18.0f;
    gainMeter.markerDb = 0.0f;

    startTimer (41);
}

TransientComponent::~TransientComponent()
{
    stopTimer();
}

void TransientComponent::setupSlider (qorl::QorlSlider& slider, const juce::String& caption)
{
    setupKnob (slider, caption, -100.0, 100.0, 0.0, juce::Colours::red);
}

void TransientComponent::setupBarSlider (qorl::QorlSlider& slider, const juce::String& caption)
{
    setupBar (slider, caption, -24.0, 24.0, 0.0, "dB", juce::Colours::red);
}

void TransientComponent::timerCallback()
{
    gainreadout::show (gainMeter, live, juce::Colours::orange);
}

void TransientComponent::resized()
{
    auto header = rowBox();
    header.items.add (flexItem (onButton, 0.2f));
    header.items.add (flexItem (titleLabel, 1.0f));
    header.items.add (flexItem (characterBox, 0.7f, { 4.0f, 4.0f, 0.0f, 0.0f }));

    auto knobs = rowBox();
    knobs.items.add (flexItem (attackSlider, 1.0f));
    knobs.items.add (flexItem (sustainSlider, 1.0f));

    auto main = rowBox();
    main.items.add (flexItem (preGainSlider, 0.15f));
    main.items.add (flexItem (knobs, 1.0f));
    main.items.add (flexItem (gainMeter, 0.15f, { 0.0f, 10.0f, 0.0f, 0.0f }));
    main.items.add (flexItem (gainSlider, 0.15f));

    auto outer = columnBox();
    outer.items.add (flexItem (header, 0.15f, { 0.0f, 0.0f, 5.0f, 10.0f }));
    outer.items.add (flexItem (main, 1.0f));
    outer.performLayout (layoutArea());
}
