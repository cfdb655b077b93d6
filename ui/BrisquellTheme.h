#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The editor's colours and the accent that colours a panel's controls from one colour.
struct BrisquellTheme
{
    static const juce::Colour tabButton;
    static const juce::Colour modulation;

    // Accent of source slot i (0 to 3), also matrix column i.
    static juce::Colour sourceColour (int i);
    // Accent and meter colour of resonator slot i (0 to 3), also matrix row i.
    static juce::Colour resonatorColour (int i);

    // Colours every slider, combo box and toggle below root (not root itself).
    static void applyAccent (juce::Component& root, juce::Colour accent);

    // The dark rounded frame of a slot or the bottom bar, inside bounds, its outline white at outlineAlpha.
    static void paintFrame (juce::Graphics&, juce::Rectangle<int> bounds, float outlineAlpha);

    // The editor's background: a diagonal gradient, darkest at the bottom left.
    static void paintBackground (juce::Graphics&, int width, int height);
};
