/*
 * Builds the cabinet panel: two impulse-response pickers, an output gain bar and a plot of both
 * selected responses. CabIRPlot splits its inset area into a left lane above a right lane and
 * draws each response as a min/max column outline scaled to that response's own peak. The boxes
 * mark plotted dirty. A 41 ms timer asks plotted.arrived about the cabinet and, whenever it says
 * yes, has the plot rebuild its outlines from cab.getSideResponse and repaint. Resizing the plot
 * also rebuilds them, since the outlines are built in its pixel coordinates.
 */
#include "ui/effects/CabComponent.h"

#include "ui/Layout.h"

CabIRPlot::CabIRPlot (Cab& c) : cab (c)
{
}

juce::Rectangle<float> CabIRPlot::lane (int side) const
{
    const auto area = getLocalBounds().toFloat().reduced (layout::effectPanel::plotInset);
    // Width and height are clamped at zero, so an inset larger than the plot gives empty lanes.
    const auto area0 =
        juce::Rectangle<float> (area.getX(), area.getY(), juce::jmax (0.0f, area.getWidth()), juce::jmax (0.0f, area.getHeight()));
    auto top = area0.withHeight (area0.getHeight() / 2.0f);
    // For an inset area 200 by 80, side 0 gets the top 200 by 40 and any other side the 40 below.
    return side == 0 ? top : area0.withTrimmedTop (top.getHeight());
}

juce::Path CabIRPlot::outline (const juce::AudioBuffer<float>& response, juce::Rectangle<float> lane)
{
    juce::Path path;
    const int n = response.getNumSamples();
    if (n <= 0 || response.getNumChannels() == 0 || lane.getWidth() <= 0.0f)
        return path;

    const auto* samples = response.getReadPointer (0);
    // Starts just above zero, so a silent response divides by a tiny number instead of zero and
    // draws flat on the centre.
    float reference = 1.0e-9f;
    for (int i = 0; i < n; ++i)
        reference = juce::jmax (reference, std::abs (samples[i]));

    const int columns = (int) lane.getWidth();
    // With 1000 samples over 300 px, block = 3 and the columns cover samples 0 to 899. With 100
    // samples over 300 px, block = 1, and columns 100 to 299 find no samples and sit on the
    // centre.
    const int block = juce::jmax (1, n / juce::jmax (1, columns));
    const auto centre = lane.getY() + 0.5f * lane.getHeight();
    // The peak reaches 45% of the lane height off centre, leaving a margin at top and bottom.
    const auto scale = 0.45f * lane.getHeight();

    path.startNewSubPath (lane.getX(), centre);
    for (int j = 0; j < columns; ++j)
    {
        // Both extremes start at zero, so every column's stroke passes through the centre line.
        float hi = 0.0f, lo = 0.0f;
        for (int i = j * block, end = juce::jmin (n, (j + 1) * block); i < end; ++i)
        {
            hi = juce::jmax (hi, samples[i]);
            lo = juce::jmin (lo, samples[i]);
        }
        const auto x = lane.getX() + (float) j;
        path.lineTo (x, centre - hi / reference * scale);
        // Two points per column draw one vertical stroke from its maximum to its minimum, joined
        // to the next column's stroke.
        path.lineTo (x, centre - lo / reference * scale);
    }
    return path;
}

void CabIRPlot::update()
{
    leftPath = outline (*cab.getSideResponse (0), lane (0));
    rightPath = outline (*cab.getSideResponse (1), lane (1));
    repaint();
}

void CabIRPlot::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
    // Left in the tint and right brighter, each over its own lane filled in the tint at alpha
    // 0.25.
    const std::pair<juce::Path*, juce::Colour> sides[] = { { &leftPath, cabTint }, { &rightPath, cabTint.brighter (0.4f) } };
    for (int side = 0; side < 2; ++side)
    {
        g.setColour (sides[side].second.withAlpha (0.25f));
        g.fillRect (lane (side));
        g.setColour (sides[side].second);
        g.strokePath (*sides[side].first, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }
}

CabComponent::CabComponent (Cab& ownCab, Cab&, juce::AudioProcessorValueTreeState& tree, const juce::String& typePrefix)
    : EffectPanel (tree, typePrefix, { "Cab", cabTint.darker (4.0f), 2, cabTint }, "_Cab_On"), dsp (ownCab), plot (ownCab)
{
    // Each side's box lists every IR name with a non-empty file stem under the id j + 1, so an id
    // keeps pointing at its irNames entry even when an earlier name is skipped.
    auto setupSide = [this] (juce::Label& label, const char* caption, juce::ComboBox& box, const char* suffix) {
        setupCaption (label, caption);
        addAndMakeVisible (box);
        // The kit's choice text: a long name in a smaller font, and whole in the tooltip.
        box.setLookAndFeel (&panelLookAndFeel);
        for (int j = 0; j < dsp.irNames.size(); ++j)
            if (const auto text = juce::File::createFileWithoutCheckingPath (dsp.irNames[j]).getFileNameWithoutExtension();
                text.isNotEmpty())
                box.addItem (text, j + 1);
        // Only the choice of response changes the plot, so only the boxes mark it dirty.
        box.onChange = [this] { plotted.dirty = true; };
        // The attachment is made after the items are added, so it has entries to select.
        return attach (box, suffix);
    };
    leftAttachment = setupSide (leftLabel, "Left IR", leftBox, "_Cab_IRL");
    rightAttachment = setupSide (rightLabel, "Right IR", rightBox, "_Cab_IRR");

    setupBar (gainSlider, "Output Gain", -24.0, 24.0, 0.0, " dB", cabTint, Scheme::a);
    attach (gainSlider, "_Cab_Gain");
    setupCaption (gainLabel, "Gain");
    addAndMakeVisible (plot);
    // About 24 checks a second for a newly arrived response.
    startTimer (41);
}

CabComponent::~CabComponent()
{
    // Stopped first, so no tick reaches members that are being destroyed.
    stopTimer();
}

void CabComponent::timerCallback()
{
    // The plot is rebuilt only when plotted reports an arrival for this cabinet, not on every
    // tick.
    if (plotted.arrived (dsp))
        plot.update();
}

void CabComponent::resized()
{
    using namespace layout::effectPanel;
    auto header = headerRow (0.2f);
    auto left = labelAbove (leftLabel, 0.4f, leftBox, 0.6f, Margins::aboveBelow (tightGap, tightGap));
    auto right = labelAbove (rightLabel, 0.4f, rightBox, 0.6f, Margins::aboveBelow (tightGap, tightGap));
    auto selectors = rowBox();
    selectors.items.add (flexItem (left, 1.0f, Margins::sides (0.0f, gap)));
    selectors.items.add (flexItem (right, 1.0f, Margins::sides (gap, 0.0f)));

    auto gain = labelAbove (gainLabel, 0.15f, gainSlider, 0.85f);
    auto bottom = rowBox();
    bottom.items.add (flexItem (plot, 1.0f, Margins::sides (0.0f, looseGap)));
    // The plot takes the row and the gain bar 0.18 of it beside it.
    bottom.items.add (flexItem (gain, 0.18f));

    layOutColumn ({ flexItem (header, 0.12f, shortHeaderMargins), flexItem (selectors, 0.25f),
                    flexItem (bottom, 1.0f, Margins::aboveBelow (looseGap, 0.0f)) });
}
