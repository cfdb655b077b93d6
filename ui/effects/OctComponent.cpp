/*
 * Builds the octave divider's panel. It has five knobs, each bound to its parameter: the three
 * levels in dB and the detector and tone in Hz. They are laid out as a row of three level knobs
 * above a row of two filter knobs, below the header.
 */
#include "ui/effects/OctComponent.h"

OctComponent::OctComponent (Oct&, Oct&, juce::AudioProcessorValueTreeState& tree, const juce::String& typePrefix)
    : EffectPanel (tree, typePrefix, { "Octaver", octTint.darker (3.0f), 2, octTint }, "_Oct_On")
{
    setupRotary (drySlider, "Dry", -60.0, 12.0, 0.0, " dB");
    setupRotary (octave1Slider, "-1 Oct", -60.0, 12.0, -6.0, " dB");
    // The second sub-octave starts at -60 dB, the bottom of its range, while the first starts at
    // -6 dB.
    setupRotary (octave2Slider, "-2 Oct", -60.0, 12.0, -60.0, " dB");
    setupRotary (detectSlider, "Detect", 60.0, 1500.0, 400.0, " Hz");
    setupRotary (toneSlider, "Tone", 300.0, 10000.0, 2000.0, " Hz");

    attach (drySlider, "_Oct_Dry");
    attach (octave1Slider, "_Oct_Oct1");
    attach (octave2Slider, "_Oct_Oct2");
    attach (detectSlider, "_Oct_Detect");
    attach (toneSlider, "_Oct_Tone");
}

void OctComponent::setupRotary (qorl::QorlSlider& slider, const juce::String& caption, double minimum, double maximum, double initial,
                                const juce::String& suffix)
{
    setupKnob (slider, caption, minimum, maximum, initial, octTint);
    // Each suffix carries its own leading space, which separates the unit from the number.
    slider.setTextValueSuffix (suffix);
}

void OctComponent::resized()
{
    using namespace layout::effectPanel;
    auto header = headerRow (0.15f);

    auto levels = rowBox();
    for (auto* knob : { &drySlider, &octave1Slider, &octave2Slider })
        levels.items.add (flexItem (*knob, 1.0f));
    auto filters = rowBox();
    filters.items.add (flexItem (detectSlider, 1.0f));
    filters.items.add (flexItem (toneSlider, 1.0f));

    // The filter row sits a tight gap below the levels, and the header uses the short margins.
    layOutColumn ({ flexItem (header, 0.15f, shortHeaderMargins), flexItem (levels, 1.0f),
                    flexItem (filters, 1.0f, Margins::aboveBelow (tightGap, 0.0f)) });
}
