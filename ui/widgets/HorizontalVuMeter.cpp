/*
 * Draws two dB levels as bars; a 33 ms timer compares fresh readings with those the last paint
 * stored and repaints only on a change, and paint maps each level linearly from minDb..maxDb onto
 * the inner width, the fast bar over the slow.
 */
#include "ui/widgets/HorizontalVuMeter.h"

#include <cmath>

namespace qorl
{
namespace
{
bool sameReading (float a, float b)
{
    // NaN never equals itself, so without this a NaN reading would repaint on every tick.
    return a == b || (std::isnan (a) && std::isnan (b));
}
} // namespace

HorizontalVuMeter::HorizontalVuMeter (std::function<float()> fast, std::function<float()> slow)
    : fastLevel (std::move (fast)), slowLevel (std::move (slow))
{
    startTimer (33);
}

HorizontalVuMeter::~HorizontalVuMeter()
{
    stopTimer();
}

void HorizontalVuMeter::timerCallback()
{
    // The first tick always repaints, since no paint has stored readings yet.
    if (! painted || ! sameReading (fastLevel(), paintedFast) || ! sameReading (slowLevel(), paintedSlow))
        repaint();
}

void HorizontalVuMeter::paint (juce::Graphics& g)
{
    const auto fast = fastLevel();
    const auto slow = slowLevel();
    paintedFast = fast;
    paintedSlow = slow;
    painted = true;

    const auto w = (float) juce::jmax (0, getWidth() - 4);
    const auto h = (float) juce::jmax (0, getHeight() - 4);
    const juce::Rectangle<float> inner (2.0f, 2.0f, w, h);
    // With -60..6 dB and w = 200, a level of -27 dB ends at 33 * 200 / 66 = 100 px.
    const auto span = maxDb - minDb;
    // A level that is not a number draws as the minimum: no bar.
    const auto position = [&] (float level) { return std::isnan (level) || ! (span > 0.0f) ? -1.0f : (level - minDb) * w / span; };

    g.setColour (juce::Colours::black.brighter (0.2f));
    g.fillRect (inner);

    if (span > 0.0f)
    {
        // The strip above 0 dB: 6 * 200 / 66 ≈ 18 px at the right edge.
        const auto zone = maxDb * w / span;
        if (zone > 0.0f)
        {
            g.setColour (hotColour.darker (1.5f));
            g.fillRect (2.0f + w - zone, 2.0f, zone, h);
        }
    }

    const auto drawBar = [&] (float level, juce::Colour colour) {
        const auto end = position (level);
        if (end < 0.0f)
            return;
        // Above the top of the scale the bar runs on to the component's edge, no further.
        g.setColour (colour);
        g.fillRect (2.0f, 2.0f, juce::jmin (end, (float) getWidth()), h);
    };
    // A slow level of 1 dB or more draws in the hot colour.
    drawBar (slow, slow >= 1.0f ? hotColour : slowColour);
    drawBar (fast, fastColour);

    g.setColour (juce::Colours::darkgrey);
    g.drawRect (inner, 1.0f);
}
} // namespace qorl
