/*
 * Builds the stereo delay's panel: seven knobs and two bars bound to the delay's parameters, plus
 * a tempo label that a 200 ms timer fills from the live delay's bpm. setupSlider gives the knobs
 * no ranges, so their values are set by the parameters they are attached to. The layout puts the
 * header with the tempo label, then the four time and feedback knobs, then the cross-feedback and
 * filter knobs beside the dry and wet bars.
 */
#include "ui/effects/StereoDelayComponent.h"

StereoDelayComponent::StereoDelayComponent (StereoDelay&, StereoDelay& liveDelay, juce::AudioProcessorValueTreeState& tree,
                                            const juce::String& typePrefix)
    : EffectPanel (tree, typePrefix, { "Stereo Delay", juce::Colour (0xff264026), 3, juce::Colours::green }, "_Del_On"), live (liveDelay)
{
    addAndMakeVisible (bpmLabel);
    bpmLabel.setJustificationType (juce::Justification::centredRight);
    // Five times a second the message thread reads the live delay's bpm; the label is never told
    // of tempo changes.
    startTimer (200);

    struct Knob
    {
        qorl::QorlSlider& slider;
        const char* caption;
        const char* suffix;
        const char* parameter;
    };
    for (const auto& knob :
         { Knob { delayLSlider, "Delay L", " bt", "_Del_DelayL" }, Knob { delayRSlider, "Delay R", " bt", "_Del_DelayR" },
           Knob { feedbackLSlider, "Fdbk L", " dB", "_Del_FdbkL" }, Knob { feedbackRSlider, "Fdbk R", " dB", "_Del_FdbkR" },
           Knob { crossSlider, "Cross", " dB", "_Del_CrossFdbk" }, Knob { cutoffSlider, "Cutoff", " Hz", "_Del_FilterCutoff" },
           Knob { qSlider, "Q", "", "_Del_FilterQ" } })
    {
        setupSlider (knob.slider, knob.caption);
        // The Q knob has no unit, so its empty suffix is skipped.
        if (*knob.suffix != 0)
            knob.slider.setTextValueSuffix (knob.suffix);
        attach (knob.slider, knob.parameter);
    }

    setupBarSlider (drySlider, dryLabel, "Dry");
    drySlider.setTextValueSuffix (" dB");
    attach (drySlider, "_Del_DryGain");
    setupBarSlider (wetSlider, wetLabel, "Wet");
    wetSlider.setTextValueSuffix (" dB");
    attach (wetSlider, "_Del_WetGain");
}

StereoDelayComponent::~StereoDelayComponent()
{
    // Stops the timer first, so no callback reads live or the label while the panel is being torn
    // down.
    stopTimer();
}

void StereoDelayComponent::setupSlider (qorl::QorlSlider& slider, const juce::String& caption)
{
    setupKnob (slider, caption, juce::Colours::green, Scheme::b);
}

void StereoDelayComponent::setupBarSlider (qorl::QorlSlider& slider, juce::Label& caption, const juce::String& text)
{
    setupCaption (caption, text);
    setupBar (slider, text, juce::Colours::green, Scheme::b);
}

void StereoDelayComponent::timerCallback()
{
    // One decimal place: a tempo of 120 shows as "120.0 BPM".
    bpmLabel.setText (juce::String (live.bpm.load (std::memory_order_relaxed), 1) + " BPM", juce::dontSendNotification);
}

void StereoDelayComponent::resized()
{
    using namespace layout::effectPanel;
    auto header = headerRow (0.15f, &bpmLabel, 0.3f);

    auto times = rowBox();
    for (auto* knob : { &delayLSlider, &delayRSlider, &feedbackLSlider, &feedbackRSlider })
        times.items.add (flexItem (*knob, 1.0f));

    auto dryColumn = labelAbove (dryLabel, 0.2f, drySlider, 0.8f);
    auto wetColumn = labelAbove (wetLabel, 0.2f, wetSlider, 0.8f);

    auto filter = rowBox();
    for (auto* knob : { &crossSlider, &cutoffSlider, &qSlider })
        filter.items.add (flexItem (*knob, 1.0f));
    // The dry and wet columns each take a quarter of a knob's width, with their caption above the
    // bar.
    filter.items.add (flexItem (dryColumn, 0.25f, Margins::sides (gap, gap)));
    filter.items.add (flexItem (wetColumn, 0.25f, Margins::sides (gap, gap)));

    layOutColumn ({ flexItem (header, 0.28f), flexItem (times, 0.85f), flexItem (filter, 0.85f) });
}
