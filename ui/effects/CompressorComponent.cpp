/*
 * Builds the compressor panel on DynamicsPanel: two gain bars around six knobs, plus a
 * release-mode box, each bound to a _Comp_ parameter under the type prefix. The readout starts
 * last, after every control is bound. Only the live compressor is handed to DynamicsPanel; the
 * first compressor argument is not used here.
 */
#include "ui/effects/CompressorComponent.h"

CompressorComponent::CompressorComponent (Compressor&, Compressor& liveCompressor, juce::AudioProcessorValueTreeState& tree,
                                          const juce::String& typePrefix)
    : DynamicsPanel (liveCompressor, tree, typePrefix, { "Compressor", juce::Colours::red.darker (4.0f), 3, juce::Colours::red },
                     "_Comp_On", { juce::Colours::red, -30.0f, 0.0f, juce::Colours::red })
{
    setupGainBar (preGainSlider, "Pre Gain");
    setupSlider (attackSlider, "Attack (ms)", 0.1, 100.0, 10.0);
    setupSlider (releaseSlider, "Release (ms)", 10.0, 1000.0, 100.0);
    // The initial values (0 dB threshold, ratio 1, knee 0) stand until the attachments below set
    // each slider from its parameter.
    setupSlider (threshSlider, "Thresh (dB)", -60.0, 0.0, 0.0);
    setupSlider (ratioSlider, "Ratio", 1.0, 20.0, 1.0);
    setupSlider (kneeSlider, "Knee (dB)", 0.0, 24.0, 0.0);
    setupSlider (peakRmsSlider, "Peak / RMS", 0.0, 1.0, 0.0);
    setupGainBar (gainSlider, "Gain (dB)");

    // The tooltip names the three release modes. The returned attachment must be kept, or the box
    // stops following the parameter.
    choiceAttachment = setupChoice (relModeBox,
                                    juce::String::fromUTF8 ("Release Mode \xe2\x80\x94 Linear: fixed release. Opto: release slows with "
                                                            "instantaneous GR. Vintage: release slows with sustained GR."),
                                    "_Comp_RelMode");

    attach (preGainSlider, "_Comp_PreGain");
    attach (attackSlider, "_Comp_Attack");
    attach (releaseSlider, "_Comp_Release");
    attach (threshSlider, "_Comp_Thresh");
    attach (ratioSlider, "_Comp_Ratio");
    attach (kneeSlider, "_Comp_Knee");
    attach (peakRmsSlider, "_Comp_PeakRms");
    attach (gainSlider, "_Comp_Gain");

    startReadout();
}

void CompressorComponent::setupSlider (qorl::QorlSlider& slider, const juce::String& caption, double minimum, double maximum,
                                       double initial)
{
    // Every compressor knob is red.
    setupKnob (slider, caption, minimum, maximum, initial, juce::Colours::red);
}

void CompressorComponent::resized()
{
    using namespace layout::effectPanel;
    // The release-mode box sits in the header beside the title.
    auto header = headerRow (0.2f, &relModeBox, 0.7f, headerBoxMargins);

    auto upperKnobs = rowBox();
    for (auto* knob : { &attackSlider, &releaseSlider, &kneeSlider })
        upperKnobs.items.add (flexItem (*knob, 1.0f));
    auto lowerKnobs = rowBox();
    for (auto* knob : { &threshSlider, &ratioSlider, &peakRmsSlider })
        lowerKnobs.items.add (flexItem (*knob, 1.0f));
    auto knobs = columnBox();
    knobs.items.add (flexItem (upperKnobs, 1.0f));
    knobs.items.add (flexItem (lowerKnobs, 1.0f));
    // Pre-gain on the left and output gain on the right, around a grid of attack, release and knee
    // above threshold, ratio and peak/RMS.
    auto main = barsAndMeterRow (preGainSlider, knobs, gainSlider);

    layOutColumn ({ flexItem (header, 0.11f, headerMargins), flexItem (main, 1.0f) });
}
