#include "ui/effects/LimiterComponent.h"

#include "ui/effects/GainReadout.h"

LimiterComponent::LimiterComponent (Limiter&, Limiter& liveLimiter, juce::AudioProcessorValueTreeState& tree,
                                    const juce::String& typePrefix)
    : EffectPanel (tree, typePrefix, { "Limiter", juce::Colours::orange.darker (4.0f), 3, juce::Colours::orange }, "_Lim_On"),
      live (liveLimiter)
{
    setupSlider (driveSlider, "Drive (dB)", 0.0, 24.0, 0.0);
    setupSlider (ceilingSlider, "Ceiling (dB)", -24.0, 0.0, -0.3);
    setupSlider (releaseSlider, "Release (ms)", 1.0, 500.0, 50.0);

    attach (driveSlider, "_Lim_Drive");
    attach (ceilingSlider, "_Lim_Ceiling");
    attach (releaseSlider, "_Lim_Release");

    addAndMakeVisible (gainMeter);
    gainMeter.colour = juce::Colours::orange;
    gainMeter.minDb = -30.0f;
    gainMeter.maxDb = 0.0f;
    gainMeter.markerDb = 0.0f;

    startTimer (41);
}

LimiterComponent::~LimiterComponent()
{
    stopTimer();
}

void LimiterComponent::setupSlider (qorl::QorlSlider& slider, const juce::String& caption, double minimum, double maximum,
                                    double initial)
{
    setupKnob (slider, caption, minimum, maximum, initial, juce::Colours::orange);
}

void LimiterComponent::timerCallback()
{
    gainreadout::show (gainMeter, live, juce::Colours::orange);
}

void LimiterComponent::resized()
{
    auto header = rowBox();
    header.items.add (flexItem (onButton, 0.3f));
    header.items.add (flexItem (titleLabel, 1.0f));

    auto main = rowBox();
    main.items.add (flexItem (driveSlider, 1.0f));
    main.items.add (flexItem (ceilingSlider, 1.0f));
    main.items.add (flexItem (releaseSlider, 1.0f));
    main.items.add (flexItem (gainMeter, 0.25f, { 8.0f, 8.0f, 0.0f, 0.0f }));

    auto outer = columnBox();
    outer.items.add (flexItem (header, 0.15f, { 0.0f, 0.0f, 5.0f, 10.0f }));
    outer.items.add (flexItem (main, 1.0f));
    outer.performLayout (layoutArea());
}
