/*
 * Builds the transient shaper's panel on DynamicsPanel, which also receives the live effect for
 * its meter. A character box sits in the header. The main row, made by barsAndMeterRow, holds the
 * pre-gain bar, the attack and sustain knobs and the gain bar. All controls are bound to their
 * parameters before the readout starts.
 */
#include "ui/effects/TransientComponent.h"

// The meter is red from construction until the first tick says whether the live effect is
// on; orange from then on while it is.
TransientComponent::TransientComponent (Transient&, Transient& liveTransient, juce::AudioProcessorValueTreeState& tree,
                                        const juce::String& typePrefix)
    : DynamicsPanel (liveTransient, tree, typePrefix, { "Transient", juce::Colours::orange.darker (4.0f), 3, juce::Colours::red },
                     "_Trans_On", { juce::Colours::orange, -18.0f, 18.0f, juce::Colours::red })
{
    // The attachment is kept in a member, so the box stays bound for as long as the panel lives.
    choiceAttachment =
        setupChoice (characterBox, juce::String::fromUTF8 ("Character \xe2\x80\x94 selects the time-constant set"), "_Trans_Character");

    setupGainBar (preGainSlider, "Pre Gain");
    setupSlider (attackSlider, "Attack (%)");
    setupSlider (sustainSlider, "Sustain (%)");
    setupGainBar (gainSlider, "Gain (dB)");

    attach (preGainSlider, "_Trans_PreGain");
    attach (attackSlider, "_Trans_Attack");
    attach (sustainSlider, "_Trans_Sustain");
    attach (gainSlider, "_Trans_Gain");

    startReadout();
}

void TransientComponent::setupSlider (qorl::QorlSlider& slider, const juce::String& caption)
{
    // Attack and sustain both span -100 to 100 percent and start at 0, the middle of the range.
    setupKnob (slider, caption, -100.0, 100.0, 0.0, juce::Colours::red);
}

void TransientComponent::resized()
{
    using namespace layout::effectPanel;
    // The character box shares the header row with the pill and title, with its own margins.
    auto header = headerRow (0.2f, &characterBox, 0.7f, headerBoxMargins);

    auto knobs = rowBox();
    knobs.items.add (flexItem (attackSlider, 1.0f));
    knobs.items.add (flexItem (sustainSlider, 1.0f));
    auto main = barsAndMeterRow (preGainSlider, knobs, gainSlider);

    layOutColumn ({ flexItem (header, 0.15f, headerMargins), flexItem (main, 1.0f) });
}
