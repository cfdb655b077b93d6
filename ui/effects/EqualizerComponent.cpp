/*
 * Builds the equaliser panel: for each band a type box and Freq, Q and Gain knobs bound to that
 * band's parameters, plus a post-gain bar and a FrequencyResponseGraph that receives pointers to
 * those same controls and parameters. The type boxes, the band knobs and the on button all call
 * graph.updateCurve, so the plot follows the controls and not the audio. A type change also hides
 * or shows knobs and lays the panel out again. The graph's bands are filled near the end of the
 * constructor, and its first curve is drawn only after that.
 */
#include "ui/effects/EqualizerComponent.h"

namespace
{
const juce::Colour cyan (0xff00ffff);
} // namespace

EqualizerComponent::EqualizerComponent (Equalizer&, Equalizer&, juce::AudioProcessorValueTreeState& tree, const juce::String& typePrefix)
    : EffectPanel (tree, typePrefix, { "Equalizer", cyan.darker (3.0f), 3, cyan }, "_EQ_On")
{
    static const juce::uint32 bandColours[numBands] = { 0xff64b4ff, 0xffffdc00, 0xff50dc50, 0xffff8c00, 0xffff50b4 };
    static const char* const bandLabels[numBands] = { "L", "1", "2", "3", "H" };

    // The graph greys its curves while the on button is off, so a toggle has to redraw it.
    onButton.onClick = [this] { graph.updateCurve(); };

    for (int b = 0; b < numBands; ++b)
    {
        const auto& config = Equalizer::getBandConfig (b);
        // The parameter suffix shared by this band's controls; the calls below add _Type, _Freq,
        // _Q or _Gain to it.
        const auto band = juce::String ("_EQ_") + config.name;
        auto& box = typeBoxes[(size_t) b];
        box.setLookAndFeel (&panelLookAndFeel);
        choiceAttachments[(size_t) b] = setupChoice (box, {}, band + "_Type");
        // The order matters: first the visibility for the new type, then resized so the layout
        // follows it, then the curve for the new filter shape.
        box.onChange = [this, b] {
            updateBandVisibility (b);
            resized();
            graph.updateCurve();
        };

        setupSlider (freqSliders[(size_t) b], config.minFrequency, config.maxFrequency, config.defaultFrequency,
                     juce::String (config.name) + " Freq");
        setupSlider (qSliders[(size_t) b], 0.1, 10.0, 1.0, juce::String (config.name) + " Q");
        setupSlider (gainSliders[(size_t) b], -24.0, 24.0, 0.0, juce::String (config.name) + " Gain");
        attach (freqSliders[(size_t) b], band + "_Freq");
        attach (qSliders[(size_t) b], band + "_Q");
        attach (gainSliders[(size_t) b], band + "_Gain");
        // The caption stays as the tooltip; the knob shows the short name.
        freqSliders[(size_t) b].setName ("Freq");
        qSliders[(size_t) b].setName ("Q");
        gainSliders[(size_t) b].setName ("Gain");
        // Sets the starting visibility from the choice the attachment has just loaded into the
        // box.
        updateBandVisibility (b);
    }

    setupBar (postGainSlider, "Post Gain", cyan, Scheme::a);
    postGainSlider.setRange (-24.0, 24.0, 0.1);
    postGainSlider.setValue (0.0, juce::sendNotificationAsync);
    postGainSlider.setTextValueSuffix ("dB");
    postGainSlider.onValueChange = [this] { graph.updateCurve(); };
    attach (postGainSlider, "_EQ_PostGain");

    addAndMakeVisible (graph);
    for (int b = 0; b < numBands; ++b)
    {
        // The same parameter id the attachments bind, with prefix in front. The graph uses these
        // parameters to open change gestures when a handle is dragged or Q is turned.
        const auto id = prefix + "_EQ_" + Equalizer::getBandConfig (b).name;
        graph.bands[(size_t) b] = { &typeBoxes[(size_t) b],
                                    &freqSliders[(size_t) b],
                                    &qSliders[(size_t) b],
                                    &gainSliders[(size_t) b],
                                    juce::Colour (bandColours[b]),
                                    bandLabels[b],
                                    apvts.getParameter (id + "_Freq"),
                                    apvts.getParameter (id + "_Q"),
                                    apvts.getParameter (id + "_Gain") };
    }
    graph.onButton = &onButton;
    // The first real draw. Until bands[0].frequency is set, ready() is false, so any knob callback
    // that ran earlier in this constructor reached updateCurve and returned at once.
    graph.updateCurve();
}

void EqualizerComponent::setupSlider (qorl::QorlSlider& slider, double minimum, double maximum, double initial, const juce::String& caption)
{
    setupKnob (slider, caption, minimum, maximum, initial, cyan, Scheme::a);
    // Each knob redraws the curve. This includes the values the graph itself sets with a
    // synchronous notification during drags and wheel steps.
    slider.onValueChange = [this] { graph.updateCurve(); };
}

void EqualizerComponent::updateBandVisibility (int b)
{
    // The index is compared with Equalizer's type enumerators, so the box's item order must match
    // them.
    const auto index = typeBoxes[(size_t) b].getSelectedItemIndex();
    freqSliders[(size_t) b].setVisible (true);
    // Shelves hide the Q knob and low or high passes hide the gain knob; the frequency knob shows
    // for every type.
    qSliders[(size_t) b].setVisible (index != Equalizer::lowShelf && index != Equalizer::highShelf);
    gainSliders[(size_t) b].setVisible (index != Equalizer::lowPass && index != Equalizer::highPass);
}

void EqualizerComponent::resized()
{
    using namespace layout::effectPanel;
    // The on pill and the title at 0.2 : 1.5.
    auto header = headerRow (0.2f / 1.5f);

    // The band columns share the row equally. In each one the type box takes 0.35 of a knob's
    // height, and the post-gain bar gets a quarter of a column's width.
    std::array<juce::FlexBox, numBands> columns;
    auto controls = rowBox();
    for (int b = 0; b < numBands; ++b)
    {
        auto& column = columns[(size_t) b];
        column = columnBox();
        column.items.add (flexItem (typeBoxes[(size_t) b], 0.35f, Margins::all (hairGap)));
        column.items.add (flexItem (freqSliders[(size_t) b], 1.0f));
        column.items.add (flexItem (qSliders[(size_t) b], 1.0f));
        column.items.add (flexItem (gainSliders[(size_t) b], 1.0f));
        controls.items.add (flexItem (column, 1.0f));
    }
    controls.items.add (flexItem (postGainSlider, 0.25f, Margins::sides (widestGap, wideGap)));

    auto graphRow = rowBox();
    graphRow.items.add (flexItem (graph, 1.0f));

    // The graph gives up some height to the knobs: a frequency's "20000.00" needs a knob about
    // 60 px across to show digits 7 px tall.
    layOutColumn ({ flexItem (header, 0.13f, headerMargins), flexItem (controls, 1.0f),
                    flexItem (graphRow, 0.65f, Margins::aboveBelow (wideGap, 0.0f)) });
}
