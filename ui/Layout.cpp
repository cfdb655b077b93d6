/*
 * Implements the two cell carvers declared in the layout header.
 */
#include "ui/Layout.h"

namespace layout
{
juce::Rectangle<int> equalColumn (juce::Rectangle<int> area, int index, int count)
{
    const auto width = area.getWidth();
    // Width 100, count 3: cells of 33, the last ending at 99.
    const auto cell = juce::jmax (1, width / juce::jmax (1, count));
    const auto x = juce::jmin (width, index * cell);
    return { area.getX() + x, area.getY(), juce::jmin (width - x, cell), area.getHeight() };
}

juce::Rectangle<int> stackedRow (juce::Rectangle<int> area, int index, int count, int minHeight)
{
    const auto height = area.getHeight();
    // Height 300, count 4, minHeight 110: rows at 0, 110, 220 (80 high) and 300 (empty).
    const auto share = juce::jmax (minHeight, height / juce::jmax (1, count));
    const auto y = juce::jmin (height, index * share);
    return { area.getX(), area.getY() + y, area.getWidth(), juce::jmin (height - y, share) };
}
} // namespace layout
