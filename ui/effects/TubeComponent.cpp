/*
 * Builds the tube saturation panel. An EffectPanel header holds the model box, and below it a row
 * holds the valve picture, four knobs and the output bar, each bound to a parameter under the type
 * prefix. The On button's click handler swaps the valve picture. That handler is set before the
 * first updateTubeImage, so the picture matches the toggle from the start and keeps matching after
 * any later change. resized stacks the header row over the control row in one column.
 */
#include "ui/effects/TubeComponent.h"

#include "resources/BinaryData.h"

namespace
{
// Joins the pieces with newlines into one multi-line tooltip. Each piece is added exactly as
// given, so its leading and trailing spaces stay.
juce::String lines (std::initializer_list<const char*> parts)
{
    juce::StringArray text;
    for (auto* part : parts)
        text.add (part);
    return text.joinIntoString ("\n");
}
} // namespace

TubeComponent::TubeComponent (Tube&, Tube&, juce::AudioProcessorValueTreeState& tree, const juce::String& typePrefix)
    : EffectPanel (tree, typePrefix, { "Tube Saturation", juce::Colours::orange.darker (4.0f), 3, juce::Colours::orange }, "_Tube_On")
{
    // The attachment sets the toggle with a synchronous click, so the picture follows the
    // parameter whether it moves by a click, automation or a preset.
    onButton.onClick = [this] { updateTubeImage(); };
    // Called once here so the picture shows the toggle's state before any click has happened.
    updateTubeImage();
    addAndMakeVisible (tubeImage);
    tubeImage.setImagePlacement (juce::RectanglePlacement::centred);
    // Moves the picture to the back of the sibling order, so the knobs and bar added after it draw
    // over it.
    tubeImage.toBack();

    choiceAttachment =
        setupChoice (modelBox,
                     lines ({ "Tube Model. ", " Standard: tanh. ", " Dynamic: tanh + power-supply sag. ",
                              " Triode: asymmetric Dempwolf-style 12AX7 curve. ", " Class AB: push-pull with crossover behaviour." }),
                     "_Tube_Model");

    // The arguments are caption, minimum, maximum and initial value. Sag starts mid-range at 0.5,
    // Tone at the centre of its -1 to 1 span, and the rest at their minimum.
    setupSlider (driveSlider, "Drive (dB)", 0.0, 40.0, 0.0);
    setupSlider (biasSlider, "Bias", 0.0, 0.5, 0.0);
    setupSlider (toneSlider, "Tone", -1.0, 1.0, 0.0);
    setupSlider (sagSlider, "Sag", 0.0, 1.0, 0.5);
    setupBar (outputSlider, "Output (dB)", -20.0, 20.0, 0.0, "dB", juce::Colours::orange);

    toneSlider.setTooltip (
        lines ({ "Tone. ", " Pre-emphasis before saturation, matching cut after. ", " Positive = bright/edgy, negative = warm/dark." }));
    sagSlider.setTooltip (
        lines ({ "Sag. ", " Power-supply rail droop. ", " Affects Dynamic, Triode, and Class AB models. Standard ignores it." }));

    attach (driveSlider, "_Tube_Drive");
    attach (biasSlider, "_Tube_Bias");
    attach (toneSlider, "_Tube_Tone");
    attach (sagSlider, "_Tube_Sag");
    attach (outputSlider, "_Tube_Out");
}

void TubeComponent::setupSlider (qorl::QorlSlider& slider, const juce::String& caption, double minimum, double maximum, double initial)
{
    setupKnob (slider, caption, minimum, maximum, initial, juce::Colours::orange);
}

void TubeComponent::updateTubeImage()
{
    int size = 0;
    // The lookup fills size with the byte count. If no resource has that name it returns null, and
    // the picture shown before is left as it is.
    const auto* data = BinaryData::getNamedResource (onButton.getToggleState() ? "tube_png" : "tube_bw_png", size);
    if (data == nullptr)
        return;
    // The image cache hands back the same image for the same bytes, so setting the state
    // it already shows changes nothing and repaints nothing.
    const auto image = juce::ImageCache::getFromMemory (data, size);
    if (image != tubeImage.getImage())
        tubeImage.setImage (image, juce::RectanglePlacement::centred);
}

void TubeComponent::resized()
{
    using namespace layout::effectPanel;
    auto header = headerRow (0.2f, &modelBox, 0.5f);

    auto controls = rowBox();
    // The picture and the four knobs each get flex 1.0 and the output bar 0.3, so the bar is the
    // narrow item of the row.
    controls.items.add (flexItem (tubeImage, 1.0f, { 0.0f, gap, gap, gap }));
    for (auto* knob : { &driveSlider, &biasSlider, &toneSlider, &sagSlider })
        controls.items.add (flexItem (*knob, 1.0f, Margins::all (gap)));
    controls.items.add (flexItem (outputSlider, 0.3f, { gap, 0.0f, gap, gap }));

    // The header takes 0.2 against 0.9 for the control row.
    layOutColumn ({ flexItem (header, 0.2f, headerMargins), flexItem (controls, 0.9f) });
}
