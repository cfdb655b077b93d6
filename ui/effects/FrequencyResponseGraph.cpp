/*
 * Plots the equaliser's response from the panel's controls. Each band's biquad comes from
 * Equalizer::cookbook at a fixed plot rate and is evaluated once per pixel column on a logarithmic
 * frequency axis. The results are kept as one path per band plus the total of all bands.
 * updateCurve rebuilds the paths; paint only draws them with the grid and one square handle per
 * band. The mouse handlers map a handle's position back to frequency and gain through the inverse
 * of the two axis functions and set the sliders, wrapping each drag or wheel step in the
 * parameters' change gestures. dragBand and hoverBand are shared by the handlers and paint and set
 * how bright each handle is.
 */
#include "ui/effects/FrequencyResponseGraph.h"

#include "effects/Equalizer.h"
#include "ui/Layout.h"

#include <complex>

namespace
{
constexpr double lowestFrequency = 20.0;
// A frequency ratio, used as the base of the x axis's logarithm and power, so the axis ends at 20
// * 1000 Hz.
constexpr double decades = 1000.0; // 20 Hz to 20 kHz
constexpr double rangeDb = 24.0;
// The level given to a zero or tiny magnitude, so log10 never sees zero and paths keep finite
// points.
constexpr double floorDb = -100.0;

const juce::Colour grey (0xff808080);
juce::Colour minorGrid()
{
    return juce::Colour (0xff555555).darker (0.4f);
}

// Clamps a value worked out from the mouse to the slider's own range, so a drag past the graph's
// edges stops at the knob's limits.
double limited (const juce::Slider& slider, double value)
{
    return juce::jlimit (slider.getMinimum(), slider.getMaximum(), value);
}
} // namespace

FrequencyResponseGraph::Biquad FrequencyResponseGraph::coefficients (int type, double frequency, double q, double gainDb)
{
    return Equalizer::cookbook (type, frequency, q, gainDb, plotSampleRate);
}

double FrequencyResponseGraph::evalMagnitude (const Biquad& c, double frequency)
{
    // Evaluates the transfer function at z = e^{jw}: z1 is z^-1 and z2 is z^-2, with the
    // denominator's leading coefficient taken as 1. At the plot rate, 11025 Hz gives w = pi/2.
    const auto w = juce::MathConstants<double>::twoPi * frequency / plotSampleRate;
    const auto z1 = std::polar (1.0, -w);
    const auto z2 = z1 * z1;
    return std::abs (c.b0 + c.b1 * z1 + c.b2 * z2) / std::abs (1.0 + c.a1 * z1 + c.a2 * z2);
}

float FrequencyResponseGraph::xForFrequency (double frequency, float w)
{
    // x = w * ln(f / 20) / ln(1000). So 20 Hz maps to 0, 20 kHz maps to w, and about 632 Hz, the
    // geometric middle, maps to w / 2.
    return (float) (w * std::log (frequency / lowestFrequency) / std::log (decades));
}

float FrequencyResponseGraph::yForLevel (double db, float h)
{
    // Linear in dB: +24 dB is at the top (0), -24 dB at the bottom (h) and 0 dB in the middle.
    // With h = 200, +6 dB gives 200 - 30 * 200 / 48 = 75. Levels outside the range fall outside
    // the component.
    return (float) (h - (db + rangeDb) * h / (2.0 * rangeDb));
}

bool FrequencyResponseGraph::ready() const
{
    // Band 0's frequency slider is set only once the bands have been filled, so it marks whether
    // there is anything to plot.
    return bands[0].frequency != nullptr;
}

int FrequencyResponseGraph::typeOf (int b) const
{
    const auto* box = bands[(size_t) b].typeBox;
    // With no box, or no item selected (index -1), the band is plotted as a peak.
    const int index = box != nullptr ? box->getSelectedItemIndex() : -1;
    return index < 0 ? (int) peak : index;
}

bool FrequencyResponseGraph::usesGain (int b) const
{
    const auto type = typeOf (b);
    // Bands without a gain slider, and low or high passes, keep their handle on the 0 dB line and
    // ignore vertical drags.
    return bands[(size_t) b].gain != nullptr && type != lowPass && type != highPass;
}

void FrequencyResponseGraph::updateCurve()
{
    if (! ready())
        return;

    // One point per pixel column. At least one column, so the division by n below never divides by
    // zero while the graph has no width.
    const int n = juce::jmax (getWidth(), 1);
    const auto h = (float) getHeight();
    std::array<Biquad, numBands> filters;
    for (int b = 0; b < numBands; ++b)
    {
        const auto& band = bands[(size_t) b];
        // A missing Q knob falls back to 1 and a missing gain knob to 0 dB.
        filters[(size_t) b] = coefficients (typeOf (b), band.frequency->getValue(), band.q != nullptr ? band.q->getValue() : 1.0,
                                            band.gain != nullptr ? band.gain->getValue() : 0.0);
    }

    auto level = [] (double magnitude) {
        // Converts to dB and clamps at floorDb, which also covers a magnitude of 0.
        const auto db = magnitude > 0.0 ? 20.0 * std::log10 (magnitude) : floorDb;
        return db > floorDb ? db : floorDb;
    };

    totalPath.clear();
    for (auto& path : bandPaths)
        path.clear();
    for (int j = 0; j < n; ++j)
    {
        // f = 20 * 1000^(j / n), so column 0 is exactly 20 Hz and the last column is just under 20
        // kHz. This matches xForFrequency, so column j is drawn at x = j.
        const auto f = lowestFrequency * std::pow (decades, (double) j / n);
        double total = 1.0;
        for (int b = 0; b < numBands; ++b)
        {
            const auto magnitude = evalMagnitude (filters[(size_t) b], f);
            // The bands act in series, so the total magnitude is their product, which is the sum
            // of their dB levels.
            total *= magnitude;
            const auto y = yForLevel (level (magnitude), h);
            // Column 0 starts each path at x = 0; every later column extends it by one pixel.
            if (j == 0)
                bandPaths[(size_t) b].startNewSubPath (0.0f, y);
            else
                bandPaths[(size_t) b].lineTo ((float) j, y);
        }
        const auto y = yForLevel (level (total), h);
        if (j == 0)
            totalPath.startNewSubPath (0.0f, y);
        else
            totalPath.lineTo ((float) j, y);
    }
    repaint();
}

juce::Rectangle<float> FrequencyResponseGraph::getHandleRect (int b) const
{
    const auto& band = bands[(size_t) b];
    if (band.frequency == nullptr)
        return {};
    // The handle sits at the band's frequency on the x axis. On the y axis it sits at the band's
    // gain, or at 0 dB for a band that uses no gain.
    const auto gain = usesGain (b) ? band.gain->getValue() : 0.0;
    const juce::Point<float> centre { xForFrequency (band.frequency->getValue(), (float) getWidth()),
                                      yForLevel (gain, (float) getHeight()) };
    return juce::Rectangle<float> (layout::effectPanel::handleSize, layout::effectPanel::handleSize).withCentre (centre);
}

int FrequencyResponseGraph::findHandleAt (juce::Point<int> point) const
{
    // The hit area reaches 5 px past each handle. Where handles overlap, the lowest band index
    // wins.
    for (int b = 0; b < numBands; ++b)
        if (bands[(size_t) b].frequency != nullptr && getHandleRect (b).expanded (5.0f).contains (point.toFloat()))
            return b;
    return -1;
}

void FrequencyResponseGraph::resized()
{
    // The paths are built in pixels, so a new size needs new paths.
    updateCurve();
}

void FrequencyResponseGraph::mouseDown (const juce::MouseEvent& e)
{
    // A press that misses every handle leaves dragBand at -1, and the drags that follow do
    // nothing.
    dragBand = findHandleAt (e.getPosition());
    if (dragBand >= 0)
    {
        const auto& band = bands[(size_t) dragBand];
        dragFrequencyGesture = band.frequencyParameter;
        // The gain gesture is opened only if the band's type uses gain at the moment of the press,
        // matching what mouseDrag will set.
        dragGainGesture = usesGain (dragBand) ? band.gainParameter : nullptr;
        for (auto* p : { dragFrequencyGesture, dragGainGesture })
            if (p != nullptr)
                p->beginChangeGesture();
    }
    repaint();
}

void FrequencyResponseGraph::mouseDrag (const juce::MouseEvent& e)
{
    // Guards the divisions by width and height below.
    if (dragBand < 0 || getWidth() <= 0 || getHeight() <= 0)
        return;
    const auto& band = bands[(size_t) dragBand];
    const auto pos = e.position;
    // The inverse of xForFrequency: f = 20 * 1000^(x / w), so x = w / 2 gives about 632 Hz. The
    // synchronous notification runs the slider's callback, which redraws the curve, before the
    // next event arrives.
    band.frequency->setValue (limited (*band.frequency, lowestFrequency * std::pow (decades, pos.x / getWidth())),
                              juce::sendNotificationSync);
    if (usesGain (dragBand))
        band.gain->setValue (limited (*band.gain, rangeDb - 2.0 * rangeDb * pos.y / getHeight()), juce::sendNotificationSync);
}

void FrequencyResponseGraph::endDragGestures()
{
    for (auto* p : { dragFrequencyGesture, dragGainGesture })
        if (p != nullptr)
            p->endChangeGesture();
    // Cleared so that a release with no open drag closes nothing a second time.
    dragFrequencyGesture = dragGainGesture = nullptr;
}

void FrequencyResponseGraph::mouseUp (const juce::MouseEvent&)
{
    endDragGestures();
    dragBand = -1;
    repaint();
}

void FrequencyResponseGraph::mouseMove (const juce::MouseEvent& e)
{
    const auto h = findHandleAt (e.getPosition());
    // Repaints and changes the cursor only when the hovered handle changes, not on every move.
    if (h == hoverBand)
        return;
    hoverBand = h;
    repaint();
    setMouseCursor (h >= 0 ? juce::MouseCursor::CrosshairCursor : juce::MouseCursor::NormalCursor);
}

void FrequencyResponseGraph::mouseExit (const juce::MouseEvent&)
{
    if (hoverBand < 0)
        return;
    hoverBand = -1;
    repaint();
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

void FrequencyResponseGraph::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto b = findHandleAt (e.getPosition());
    if (b < 0)
        return;
    const auto type = typeOf (b);
    auto* q = bands[(size_t) b].q;
    // Shelves have no Q, matching their hidden Q knob, so the wheel does nothing over them.
    if (type == lowShelf || type == highShelf || q == nullptr)
        return;
    auto* parameter = bands[(size_t) b].qParameter;
    // Each wheel step is its own begin and end pair, because a wheel has no release event to close
    // a gesture.
    if (parameter != nullptr)
        parameter->beginChangeGesture();
    // Each step moves Q by 1.5 times deltaY, clamped to the knob's range; the synchronous
    // notification redraws the curve.
    q->setValue (limited (*q, q->getValue() + 1.5 * wheel.deltaY), juce::sendNotificationSync);
    if (parameter != nullptr)
        parameter->endChangeGesture();
}

void FrequencyResponseGraph::paint (juce::Graphics& g)
{
    namespace metrics = layout::effectPanel;
    const auto bounds = getLocalBounds().toFloat();
    const auto w = bounds.getWidth(), h = bounds.getHeight();

    g.setColour (juce::Colours::black.withAlpha (0.3f));
    g.fillRoundedRectangle (bounds, metrics::graphCorner);
    {
        // Everything inside this block is clipped to the rounded background. The saved state is
        // restored before the border is drawn.
        juce::Graphics::ScopedSaveState state (g);
        juce::Path clip;
        clip.addRoundedRectangle (bounds, metrics::graphCorner);
        g.reduceClipRegion (clip);

        for (double f : { 20.0,  30.0,  40.0,   50.0,   60.0,   70.0,   80.0,   90.0,   200.0,  300.0,  400.0, 500.0,  600.0,  700.0,
                          800.0, 900.0, 2000.0, 3000.0, 4000.0, 5000.0, 6000.0, 7000.0, 8000.0, 9000.0, 100.0, 1000.0, 10000.0 })
        {
            const bool major = f == 100.0 || f == 1000.0 || f == 10000.0;
            g.setColour (major ? grey : minorGrid());
            // Truncated to a whole pixel, so each 1 px line is sharp instead of spread across two
            // columns.
            g.fillRect ((float) (int) xForFrequency (f, w), 0.0f, 1.0f, h);
        }
        for (double db : { -18.0, -12.0, -6.0, 6.0, 12.0, 18.0, 0.0 })
        {
            g.setColour (db == 0.0 ? grey : minorGrid());
            g.fillRect (0.0f, (float) (int) yForLevel (db, h), w, 1.0f);
        }

        g.setFont (juce::Font (metrics::axisLabelFontHeight));
        g.setColour (juce::Colour (0xffd3d3d3).withAlpha (0.75f));
        const std::pair<double, const char*> labels[] = { { 100.0, "100" }, { 1000.0, "1k" }, { 10000.0, "10k" } };
        for (auto [f, text] : labels)
            g.drawText (text,
                        juce::Rectangle<int> { (int) xForFrequency (f, w) + metrics::axisLabelOffset, (int) h - metrics::axisLabelBottom,
                                               metrics::axisLabelWidth, metrics::axisLabelHeight },
                        juce::Justification::centredLeft, true);

        // Without an on button the graph counts as on; while it is off, every curve is drawn grey.
        const bool on = onButton == nullptr || onButton->getToggleState();
        {
            // The curves pass the handles by: drawn through a handle, the curve crossed its letter.
            juce::Graphics::ScopedSaveState curves (g);
            // Done under its own saved state, so the handles drawn after it are not clipped away.
            for (int b = 0; b < numBands; ++b)
                if (bands[(size_t) b].frequency != nullptr)
                    g.excludeClipRegion (getHandleRect (b).getSmallestIntegerContainer());
            for (int b = 0; b < numBands; ++b)
            {
                g.setColour ((on ? bands[(size_t) b].colour : grey).withAlpha (0.5f));
                g.strokePath (bandPaths[(size_t) b], juce::PathStrokeType (1.0f));
            }
            g.setColour (on ? juce::Colour (0xff00ffff) : grey);
            g.strokePath (totalPath, juce::PathStrokeType (2.0f));
        }

        for (int b = 0; b < numBands; ++b)
        {
            if (bands[(size_t) b].frequency == nullptr)
                continue;
            // Full brightness for the dragged handle, 0.9 for the hovered one, 0.65 for the rest.
            const auto alpha = b == dragBand ? 1.0f : b == hoverBand ? 0.9f : 0.65f;
            const auto r = getHandleRect (b);
            g.setColour (bands[(size_t) b].colour.withAlpha (alpha));
            g.fillRect (r);
            g.setColour (juce::Colours::white.withAlpha (alpha));
            g.drawRect (r, 1.5f);
            g.setColour (juce::Colours::black);
            g.setFont (juce::Font (metrics::handleFontHeight, juce::Font::bold));
            g.drawFittedText (bands[(size_t) b].label, r.toNearestInt(), juce::Justification::centred, 1);
        }
    }

    g.setColour (grey);
    // Inset by half a pixel so the 1 px border lies on whole pixels. jmax keeps the size from
    // going negative on a tiny component.
    g.drawRoundedRectangle (bounds.getX() + 0.5f, bounds.getY() + 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f),
                            metrics::graphCorner, 1.0f);
}
