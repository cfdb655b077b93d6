#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace test
{
// A component painted twice, with and without its text, and every glyph it drew: which
// pixels are text, what lies under them, how tall the digits and capitals came out and how
// far the text keeps from other marks, all read from pixels rather than from font sizes.
class TextPaint
{
public:
    struct Glyph
    {
        int number = 0;
        juce::Font font;
        juce::Colour colour;            // the fill it was drawn with, opacity applied
        juce::Rectangle<float> outline; // its outline's bounds, in the picture
        juce::Rectangle<int> clip;      // what it could paint, in the picture
    };

    explicit TextPaint (juce::Component&);
    // The component painted a third time without text, with one colour id swapped: the pixels
    // that differ from the textless picture are the ones painted in that colour.
    std::vector<juce::Point<int>> pixelsPaintedIn (int colourId) const;

    juce::Image whole, withoutText;
    // Where the glyphs' outlines lie, as alpha, whatever colour or clip each was drawn with: a
    // glyph drawn in the colour of what lies under it leaves no change in whole, yet covers
    // its pixels here.
    juce::Image cover;
    // The pixels glyphs cover by at least that share, 0 to 1.
    std::vector<juce::Point<int>> coveredPixels (float least) const;
    // The colour the text paints at a pixel it covers in part, taken on to the whole pixel: what
    // lies under it moved by the text's change there over the share covered (capped at the
    // channels' ends, so the framework's thickening of light text only brightens it).
    juce::Colour inkAtFullCover (int x, int y) const;
    std::vector<Glyph> glyphs;

    // How much of the pixel the text covers, 0 to 1: the change the text made there against
    // the change its own colour would make at full cover.
    float coverage (int x, int y) const;
    bool isText (int x, int y, float least = 0.02f) const { return coverage (x, y) >= least; }
    std::vector<juce::Point<int>> textPixels (float least = 0.02f) const;
    // The glyph whose colour shows at a text pixel: the last one drawn over it.
    const Glyph* glyphAt (int x, int y) const;

    // Pixel rows (holding half a pixel of ink or more) of each drawn glyph standing for one of chars, the
    // smallest of them; 0 when none was drawn.
    int smallestGlyphHeight (const juce::String& chars) const;
    // Those rows of one glyph (0 where something drawn later hides it).
    int inkRows (const Glyph&) const;
    // Whether the glyph is one of chars in its font.
    static bool standsFor (const Glyph&, const juce::String& chars);
    int smallestDigitHeight() const { return smallestGlyphHeight ("0123456789"); }

    // The least distance between the centre of a text pixel and of one of others; a large
    // number when either is empty.
    float distanceToText (const std::vector<juce::Point<int>>& others) const;

private:
    juce::Component& component;
};

// WCAG's relative luminance of an opaque colour and the contrast ratio of two, 1 to 21.
double relativeLuminance (juce::Colour);
double contrastRatio (juce::Colour, juce::Colour);
} // namespace test
