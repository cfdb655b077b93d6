/*
 * Builds the limiter's panel on DynamicsPanel, which also receives the live limiter for its gain
 * meter. It has three knobs bound to the drive, ceiling and release parameters, laid out in one
 * row beside the meter and below the header.
 */
#include "ui/effects/LimiterComponent.h"

LimiterComponent::LimiterComponent (Limiter&, Limiter& liveLimiter, juce::AudioProcessorValueTreeState& tree,
                                    const juce::String& typePrefix)
    : DynamicsPanel (liveLimiter, tree, typePrefix, { "Limiter", juce::Colours::orange.darker (4.0f), 3, juce::Colours::orange }, "_Lim_On",
                     { juce::Colours::orange, -30.0f, 0.0f, juce::Colours::orange })
{
    setupSlider (driveSlider, "Drive (dB)", 0.0, 24.0, 0.0);
    setupSlider (ceilingSlider, "Ceiling (dB)", -24.0, 0.0, -0.3);
    setupSlider (releaseSlider, "Release (ms)", 1.0, 500.0, 50.0);

    attach (driveSlider, "_Lim_Drive");
    attach (ceilingSlider, "_Lim_Ceiling");
    attach (releaseSlider, "_Lim_Release");

    startReadout();
}

void LimiterComponent::setupSlider (qorl::QorlSlider& slider, const juce::String& caption, double minimum, double maximum, double initial)
{
    // All three knobs share the orange tint; only their captions, ranges and starting values
    // differ.
    setupKnob (slider, caption, minimum, maximum, initial, juce::Colours::orange);
}

void LimiterComponent::resized()
{
    using namespace layout::effectPanel;
    auto header = headerRow (0.3f);

    auto main = rowBox();
    for (auto* knob : { &driveSlider, &ceilingSlider, &releaseSlider })
        main.items.add (flexItem (*knob, 1.0f));
    // The meter takes a quarter of a knob's width, with a loose gap on each side.
    main.items.add (flexItem (gainMeter, 0.25f, Margins::sides (looseGap, looseGap)));

    layOutColumn ({ flexItem (header, 0.15f, headerMargins), flexItem (main, 1.0f) });
}
