/*
 * Draws a level bar and an optional white marker on black, from fields the owner sets. A 33 ms
 * timer compares a snapshot of those fields with the one taken at the last paint, and repaints
 * only when they differ.
 */
#include "ui/widgets/VuMeterComponent.h"

#include <cmath>

namespace qorl
{
VuMeterComponent::VuMeterComponent()
{
    startTimer (33);
}

VuMeterComponent::~VuMeterComponent()
{
    stopTimer();
}

float VuMeterComponent::proportion (float level, float low, float high)
{
    // An empty or inverted range, or NaN, gives an empty bar, and out-of-range levels are clamped;
    // for example, -30 dB on -60..0 gives 0.5.
    if (! (high > low) || std::isnan (level))
        return 0.0f;
    return (juce::jlimit (low, high, level) - low) / (high - low);
}

void VuMeterComponent::timerCallback()
{
    // An idle meter costs nothing: only a changed reading is drawn again.
    if (lastPainted != current())
        repaint();
}

void VuMeterComponent::paint (juce::Graphics& g)
{
    lastPainted = current();
    const auto width = getWidth();
    const auto height = getHeight();
    g.fillAll (juce::Colours::black);

    const auto p = proportion (levelDb, minDb, maxDb);
    g.setColour (colour);
    if (horizontal)
    {
        g.fillRect (0, 0, juce::roundToInt ((float) width * p), height);
    }
    else
    {
        const auto bar = juce::roundToInt ((float) height * p);
        g.fillRect (0, height - bar, width, bar);
    }

    // A marker at or beyond either end is not drawn, so the default of -100 dB starts hidden.
    if (minDb < markerDb && markerDb < maxDb)
    {
        const auto q = (markerDb - minDb) / (maxDb - minDb);
        // One whole pixel row or column, not a line straddling two.
        g.setColour (juce::Colours::white);
        if (horizontal)
            g.fillRect (juce::roundToInt (q * (float) width), 0, 1, height);
        else
            g.fillRect (0, juce::roundToInt ((1.0f - q) * (float) height), width, 1);
    }
}
} // namespace qorl
