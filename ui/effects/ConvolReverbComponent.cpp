/*
 * Draws the convolution reverb panel. ImpulseResponsePlot turns the reverb's shaped response into
 * one or two lanes, each with a filled peak envelope and an RMS line in dB from 0 down to -90
 * relative to that channel's peak. ConvolReverbComponent binds the impulse, shape, length, offset,
 * dry and wet controls, and adds an external-file entry after the kit's rooms. That entry opens a
 * file chooser only when a click has armed boxClicked. A 41 ms timer disarms stale clicks and
 * rebuilds the plot whenever plotted.arrived reports a new response.
 */
#include "ui/effects/ConvolReverbComponent.h"

namespace
{
const juce::Colour yellow (0xffffff00);
const juce::Colour yellowGreen (0xff9acd32);
// The bottom of every lane: any level at or below -90 dB draws on the baseline.
constexpr float floorDb = -90.0f;

float envelopeDb (double value, double reference)
{
    const auto ratio = value / reference;
    // A silent or zero-peak value has no logarithm, so it lands on the floor.
    if (ratio <= 0.0)
        return floorDb;
    // A value 0.1 of the reference gives -20 dB; 1e-6 of it gives -120, clamped to -90.
    return juce::jmax (floorDb, (float) (20.0 * std::log10 (ratio)));
}

// The stem of a path that may not be absolute (a preset from another machine): never hand
// such a string to juce::File, which insists on absolute paths.
juce::File fileOf (const juce::String& path)
{
    // Callers tell a relative path by comparing the result with juce::File().
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}
} // namespace

ImpulseResponsePlot::ImpulseResponsePlot (ConvolReverb& r) : reverb (r)
{
}

int ImpulseResponsePlot::buildLane (const juce::AudioBuffer<float>& response, int channel, float x, float w, float y0, float h,
                                    juce::Path& rms, juce::Path& peak)
{
    const int n = response.getNumSamples();
    const auto baseline = y0 + h / 2.0f;
    peak.startNewSubPath (x, baseline);

    // For 48000 samples over 300 px, k = 300 and m = 160. For 100 samples over 300 px, k = 100 and
    // m = 1, with the points spaced 3 px apart.
    const int k = juce::jmin (n, (int) w);
    if (k > 0)
    {
        const int m = juce::jmax (1, n / k);
        const auto* samples = response.getReadPointer (channel);
        double reference = 0.0;
        for (int i = 0; i < n; ++i)
            reference = juce::jmax (reference, (double) std::abs (samples[i]));
        // A silent channel keeps a reference of 1, so every column reads the floor.
        if (reference <= 0.0)
            reference = 1.0;

        for (int j = 0; j < k; ++j)
        {
            const int begin = j * m, end = juce::jmin (n, (j + 1) * m);
            double sum = 0.0, top = 0.0;
            for (int i = begin; i < end; ++i)
            {
                sum += (double) samples[i] * samples[i];
                top = juce::jmax (top, (double) std::abs (samples[i]));
            }
            const auto rmsDb = end > begin ? envelopeDb (std::sqrt (sum / (end - begin)), reference) : floorDb;
            const auto peakDb = end > begin ? envelopeDb (top, reference) : floorDb;
            const auto xj = x + (float) j / (float) k * w;
            // 0 dB maps to the lane's top (baseline minus h) and -90 dB to the baseline; -45 dB
            // lands halfway.
            const juce::Point<float> rmsPoint { xj, baseline - (rmsDb - floorDb) / -floorDb * h };
            if (j == 0)
                rms.startNewSubPath (rmsPoint);
            else
                rms.lineTo (rmsPoint);
            peak.lineTo (xj, baseline - (peakDb - floorDb) / -floorDb * h);
        }
    }
    peak.lineTo (x + w, baseline);
    // The peak path starts and ends on the baseline, so closing it encloses the envelope for
    // filling.
    peak.closeSubPath();
    // The number of columns drawn, never negative, and 0 when the channel has no samples or the
    // lane is narrower than 1 px.
    return juce::jmax (0, k);
}

void ImpulseResponsePlot::updateGraph()
{
    // Cleared first, so an outline never survives a response that has become empty.
    for (auto* paths : { &rmsPaths, &peakPaths })
        for (auto& path : *paths)
            path.clear();
    lanes = 0;

    const auto response = reverb.getShapedResponse();
    const auto w = (float) getWidth(), h = (float) getHeight();
    if (response->getNumSamples() <= 0 || response->getNumChannels() == 0 || w <= 0.0f || h <= 0.0f)
        return;

    // Mono gets one lane; any other count gets two, and only channels 0 and 1 are drawn.
    lanes = response->getNumChannels() == 1 ? 1 : 2;
    const auto laneWidth = w / (float) lanes;
    for (int c = 0; c < lanes; ++c)
        buildLane (*response, c, (float) c * laneWidth, laneWidth, 0.5f * h, 0.9f * h, rmsPaths[(size_t) c], peakPaths[(size_t) c]);
}

void ImpulseResponsePlot::paint (juce::Graphics& g)
{
    // With nothing built, the plot stays entirely unpainted.
    if (lanes == 0)
        return;
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto laneWidth = w / (float) lanes;
    const auto laneHeight = 0.9f * h, y0 = 0.5f * h;
    const auto top = y0 - laneHeight / 2.0f, bottom = y0 + laneHeight / 2.0f;

    for (int c = 0; c < lanes; ++c)
    {
        const auto x = (float) c * laneWidth;
        g.setColour (juce::Colours::white.withAlpha (0.3f));
        g.fillRect (x, (float) juce::roundToInt (top), laneWidth, 1.0f);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x1a));
        for (float level : { -18.0f, -36.0f, -54.0f, -72.0f })
            g.fillRect (x, (float) juce::roundToInt (bottom - (level - floorDb) / -floorDb * laneHeight), laneWidth, 1.0f);
    }
    if (lanes == 2)
    {
        g.setColour (juce::Colours::white.withAlpha (0.3f));
        g.fillRect ((float) juce::roundToInt (w / 2.0f), 0.0f, 1.0f, h);
    }

    // Peaks are filled before the RMS lines are stroked, so the lines stay on top.
    g.setColour (juce::Colour (0xffd3d3d3).withAlpha (0.5f));
    for (int c = 0; c < lanes; ++c)
        g.fillPath (peakPaths[(size_t) c]);
    g.setColour (yellowGreen.withAlpha (0.7f));
    for (int c = 0; c < lanes; ++c)
        g.strokePath (rmsPaths[(size_t) c], juce::PathStrokeType (1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

ConvolReverbComponent::ConvolReverbComponent (ConvolReverb& ownReverb, ConvolReverb& liveReverb, juce::AudioProcessorValueTreeState& tree,
                                              const juce::String& typePrefix)
    : EffectPanel (tree, typePrefix, { "Convolution Reverb", yellow.darker (3.0f), 3, yellow }, "_Rev_On"), dsp (ownReverb),
      live (liveReverb), plot (ownReverb)
{
    setupCaption (impulseLabel, "Impulse");
    addAndMakeVisible (impulseBox);
    // The kit's choice text: a long room name in a smaller font, and whole in the tooltip.
    impulseBox.setLookAndFeel (&panelLookAndFeel);
    shapeBox.setLookAndFeel (&panelLookAndFeel);
    // Kit rooms keep the id j + 1 even when a name with an empty stem is skipped.
    for (int j = 0; j < dsp.irNames.size(); ++j)
        if (const auto text = juce::File::createFileWithoutCheckingPath (dsp.irNames[j]).getFileNameWithoutExtension(); text.isNotEmpty())
            impulseBox.addItem (text, j + 1);
    // Placed after every kit id, so it never collides with a room; with 5 names, the rooms are ids
    // 1 to 5 and External is 6.
    externalItemId = dsp.irNames.size() + 1;
    impulseBox.addItem (juce::String::fromUTF8 ("External\xe2\x80\xa6"), externalItemId);
    // Runs after the item is added, because it renames that item.
    refreshExternalItemText();
    impulseBox.addMouseListener (&watcher, true);
    // Set before the attachment, so a selection made by the attachment also marks the plot dirty.
    impulseBox.onChange = [this] { impulseChanged(); };
    impulseAttachment = attach (impulseBox, "_Rev_IR");
    // Opening the editor never changes the state: a stored file that is missing only shows as
    // missing (the reverb plays its first room meanwhile), so the path survives an unmounted drive.

    setupSlider (lengthSlider, "Length", 0.0, 1.0, 1.0);
    attach (lengthSlider, "_Rev_Length");
    lengthSlider.onValueChange = [this] { plotted.dirty = true; };
    setupSlider (offsetSlider, "Offset", -100.0, 100.0, 0.0);
    offsetSlider.setTextValueSuffix (" ms");
    attach (offsetSlider, "_Rev_StartOffset");
    offsetSlider.onValueChange = [this] { plotted.dirty = true; };

    setupCaption (shapeLabel, "Shape");
    shapeAttachment = setupChoice (shapeBox, {}, "_Rev_Shape");
    shapeBox.onChange = [this] { plotted.dirty = true; };

    setupBarSlider (drySlider, dryLabel, "Dry", -60.0, 6.0, -60.0);
    drySlider.setTextValueSuffix (" dB");
    attach (drySlider, "_Rev_DryGain");
    setupBarSlider (wetSlider, wetLabel, "Wet", -60.0, 6.0, 0.0);
    wetSlider.setTextValueSuffix (" dB");
    attach (wetSlider, "_Rev_WetGain");

    addAndMakeVisible (plot);
    // About 24 ticks a second, both to disarm clicks and to check for a new response.
    startTimer (41);
    // While the plot has no size this leaves it empty; resized builds it again.
    plot.updateGraph();
}

ConvolReverbComponent::~ConvolReverbComponent()
{
    // Stopped first, so no tick reaches members during destruction.
    stopTimer();
    impulseBox.removeMouseListener (&watcher);
    // The chooser's callback holds a SafePointer, so a result that arrives after this point finds
    // no component and does nothing.
    chooser.reset();
}

void ConvolReverbComponent::setupSlider (qorl::QorlSlider& slider, const juce::String& caption, double minimum, double maximum,
                                         double initial)
{
    setupKnob (slider, caption, minimum, maximum, initial, yellowGreen, Scheme::b);
}

void ConvolReverbComponent::setupBarSlider (qorl::QorlSlider& slider, juce::Label& label, const juce::String& caption, double minimum,
                                            double maximum, double initial)
{
    setupCaption (label, caption);
    setupBar (slider, caption, yellowGreen, Scheme::b);
    // Interval 0 makes the bar continuous over the given range.
    slider.setRange (minimum, maximum, 0.0);
    // Only a starting value; the attachment made afterwards sets the slider from the parameter.
    slider.setValue (initial, juce::sendNotificationAsync);
}

void ConvolReverbComponent::refreshExternalItemText()
{
    // Does nothing until the constructor has assigned externalItemId.
    if (externalItemId == 0)
        return;
    const auto path = dsp.getExternalIRPath();
    juce::String text = juce::String::fromUTF8 ("External\xe2\x80\xa6");
    if (path.isNotEmpty())
    {
        const auto file = fileOf (path);
        const auto stem = file != juce::File() ? file.getFileNameWithoutExtension()
                                               : juce::File::createFileWithoutCheckingPath (path).getFileNameWithoutExtension();
        // A stored "/irs/hall.wav" that exists shows "Ext: hall". A relative path never counts as
        // existing, so it always shows "(missing)".
        text = "Ext: " + stem + (file.existsAsFile() ? "" : " (missing)");
    }
    impulseBox.changeItemText (externalItemId, text);
}

void ConvolReverbComponent::impulseChanged()
{
    plotted.dirty = true;
    // exchange clears the armed click, so one click opens at most one chooser. A change that is
    // not to the external entry also disarms it, so a click that picked a room is not left armed.
    if (impulseBox.getSelectedId() == externalItemId && boxClicked.exchange (false))
        openExternalIRChooser();
    else
        boxClicked = false;
}

void ConvolReverbComponent::openExternalIRChooser()
{
    // Counted even when dialogs are off, so each request stays visible without a window.
    ++chooserRequests;
    if (! showDialogs)
        return;

    const auto stored = fileOf (dsp.getExternalIRPath());
    const auto start =
        stored.existsAsFile() ? stored.getParentDirectory() : juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    // Held as a member, so the chooser outlives this call until its asynchronous result arrives.
    chooser = std::make_unique<juce::FileChooser> ("Select an impulse response file", start, "*.wav;*.aif;*.aiff;*.flac", true);
    juce::Component::SafePointer<ConvolReverbComponent> self (this);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [self] (const juce::FileChooser& fc) {
                              if (self != nullptr)
                                  self->externalFileChosen (fc.getResult());
                          });
}

void ConvolReverbComponent::externalFileChosen (const juce::File& file)
{
    auto* irParameter = apvts.getParameter (prefix + "_Rev_IR");
    if (file != juce::File())
    {
        const auto path = file.getFullPathName();
        // Both return at once: the files load on the load thread, and the playing reverb
        // switches when its response is ready, never stalling a block.
        dsp.setExternalIRPath (path);
        live.setExternalIRPath (path);
        refreshExternalItemText();
        plotted.dirty = true;
        // The IR parameter is moved to the external entry inside a gesture, so the host records
        // one change; the path itself is set on both reverbs directly.
        if (irParameter != nullptr)
        {
            irParameter->beginChangeGesture();
            irParameter->setValueNotifyingHost (irParameter->convertTo0to1 ((float) externalItemId));
            irParameter->endChangeGesture();
        }
        return;
    }

    // An empty result (a cancelled chooser) restores the box from the parameter.
    if (irParameter == nullptr)
        return;
    auto v = (int) irParameter->convertFrom0to1 (irParameter->getValue());
    if (v == externalItemId && dsp.getExternalIRPath().isEmpty())
        v = 1;
    // Sent synchronously, so impulseChanged runs now. The click was already disarmed, so no second
    // chooser opens.
    impulseBox.setSelectedId (v, juce::sendNotificationSync);
}

void ConvolReverbComponent::timerCallback()
{
    // A press that ends without a change must not leave the box armed, or a later move onto
    // the external entry by automation or a preset would open a dialog out of the blue. The
    // popup's selection arrives asynchronously after it closes, hence two quiet ticks.
    if (boxClicked && ! impulseBox.isPopupActive())
    {
        // At 41 ms a tick, an armed click is dropped after about 82 ms with the popup closed; an
        // open popup or an unarmed box resets the count.
        if (++idleTicksWhileArmed >= 2)
            boxClicked = false;
    }
    else
    {
        idleTicksWhileArmed = 0;
    }

    // The plot is rebuilt and repainted only when plotted reports an arrival from this reverb.
    if (plotted.arrived (dsp))
    {
        plot.updateGraph();
        plot.repaint();
    }
}

void ConvolReverbComponent::resized()
{
    using namespace layout::effectPanel;
    // The on pill and the title at 0.2 : 1.5.
    auto header = headerRow (0.2f / 1.5f);

    auto choices = columnBox();
    choices.items.add (flexItem (impulseLabel, 0.5f));
    // Labels take 0.5 and boxes 0.8 of the choices column.
    choices.items.add (flexItem (impulseBox, 0.8f, Margins::aboveBelow (gap, gap)));
    choices.items.add (flexItem (shapeLabel, 0.5f));
    choices.items.add (flexItem (shapeBox, 0.8f, Margins::aboveBelow (gap, gap)));
    auto dry = labelAbove (dryLabel, 0.2f, drySlider, 0.8f);
    auto wet = labelAbove (wetLabel, 0.2f, wetSlider, 0.8f);

    auto controls = rowBox();
    controls.items.add (flexItem (choices, 1.0f, Margins::sides (0.0f, gap)));
    controls.items.add (flexItem (lengthSlider, 1.0f));
    controls.items.add (flexItem (offsetSlider, 1.0f));
    controls.items.add (flexItem (dry, 0.25f, Margins::sides (wideGap, gap)));
    controls.items.add (flexItem (wet, 0.25f, Margins::sides (gap, wideGap)));

    layOutColumn ({ flexItem (header, 0.12f), flexItem (controls, 0.35f), flexItem (plot, 0.55f) });
    // The paths are built in the plot's pixel coordinates, so they are rebuilt once the layout
    // gives it a new size.
    plot.updateGraph();
}
