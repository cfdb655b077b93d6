/*
 * Measures painted text from pixels. A component is painted through a software renderer subclass
 * that records each glyph's number, font, effective colour, bounds in the picture and clip. When
 * given an image, it also rasterises the glyph's own coverage into that image. TextPaint paints
 * the component once with text, filling glyphs and cover, and once without. coverage() compares
 * the two pictures against the change the glyph's colour would make at full cover. textPixels,
 * inkRows, smallestGlyphHeight and distanceToText all build on that per-pixel value. The free
 * functions give WCAG luminance and contrast from sRGB channels.
 */
#include "TextPaint.h"

#include <cmath>
#include <limits>

namespace test
{
namespace
{
// The framework's software renderer, keeping track of where each glyph goes and in what
// colour, and drawing glyphs only when asked to.
class GlyphRecorder : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    // Glyphs are appended to out by reference, so the list must outlive the recorder. A null cover
    // skips rasterising.
    GlyphRecorder (const juce::Image& image, bool drawText, std::vector<TextPaint::Glyph>& out, juce::Image* coverToFill = nullptr)
        : juce::LowLevelGraphicsSoftwareRenderer (image), drawsText (drawText), glyphs (out), cover (coverToFill)
    {
    }

    void setOrigin (juce::Point<int> o) override
    {
        // The recorder keeps its own transform stack beside the base renderer's, so that glyph
        // bounds and clips can be mapped into image pixels. The new translation applies before the
        // existing transform.
        top().transform = juce::AffineTransform::translation (o.toFloat()).followedBy (top().transform);
        LowLevelGraphicsSoftwareRenderer::setOrigin (o);
    }
    void addTransform (const juce::AffineTransform& t) override
    {
        top().transform = t.followedBy (top().transform);
        LowLevelGraphicsSoftwareRenderer::addTransform (t);
    }
    void saveState() override
    {
        // Each save pushes a copy of the current state, so a later restore returns to it.
        states.push_back (top());
        LowLevelGraphicsSoftwareRenderer::saveState();
    }
    void restoreState() override
    {
        // The bottom state is never popped, so an unmatched restore leaves the initial state and
        // top() stays valid.
        if (states.size() > 1)
            states.pop_back();
        LowLevelGraphicsSoftwareRenderer::restoreState();
    }
    void beginTransparencyLayer (float opacity) override
    {
        states.push_back (top());
        // Nested layers multiply their opacities: a layer of 0.5 inside another of 0.5 records
        // 0.25.
        top().layerOpacity *= opacity;
        LowLevelGraphicsSoftwareRenderer::beginTransparencyLayer (opacity);
    }
    void endTransparencyLayer() override
    {
        if (states.size() > 1)
            states.pop_back();
        LowLevelGraphicsSoftwareRenderer::endTransparencyLayer();
    }
    void setFill (const juce::FillType& fill) override
    {
        // Only the fill's solid colour is kept for the glyph record.
        top().colour = fill.colour;
        LowLevelGraphicsSoftwareRenderer::setFill (fill);
    }
    void setOpacity (float opacity) override
    {
        top().opacity = opacity;
        LowLevelGraphicsSoftwareRenderer::setOpacity (opacity);
    }
    void drawGlyph (int number, const juce::AffineTransform& t) override
    {
        const auto& font = getFont();
        juce::Path outline;
        font.getTypefacePtr()->getOutlineForGlyph (number, outline);
        // The typeface outline is scaled to pixels before the glyph transform and the recorded
        // transform are applied. Height 12 with horizontal scale 0.9 scales x by 10.8 and y by 12.
        const auto toPicture = juce::AffineTransform::scale (font.getHeight() * font.getHorizontalScale(), font.getHeight())
                                   .followedBy (t)
                                   .followedBy (top().transform);
        const auto& state = top();
        // The recorded alpha carries both the current opacity and every enclosing layer's opacity.
        // The clip is the renderer's clip bounds taken into the picture and rounded outward.
        glyphs.push_back ({ number, font, state.colour.withMultipliedAlpha (state.opacity * state.layerOpacity),
                            outline.getBoundsTransformed (toPicture),
                            getClipBounds().toFloat().transformedBy (top().transform).getSmallestIntegerContainer() });
        // Cover is rasterised even when text is not drawn, and whatever the colour, so a glyph
        // invisible against its background still shows there.
        if (cover != nullptr)
            addCover (number, t, glyphs.back().clip);
        if (drawsText)
            LowLevelGraphicsSoftwareRenderer::drawGlyph (number, t);
    }

private:
    // The glyph's own pixels, whatever clip or colour it was drawn with, rasterised as the
    // renderer rasterises it (hinted, its position snapped the same way), into cover.
    void addCover (int number, const juce::AffineTransform& t, juce::Rectangle<int> clip)
    {
        const auto& font = getFont();
        const auto height = font.getHeight();
        auto typeface = font.getTypefacePtr();
        const auto whole = t.followedBy (top().transform);
        std::unique_ptr<juce::EdgeTable> table;
        // With a translation only, the glyph is rasterised at its size and then moved. x is
        // rounded for hinted typefaces (10.4 becomes 10) and y is rounded, so the pixels line up
        // with those in the drawn picture.
        if (whole.isOnlyTranslation())
        {
            table.reset (
                typeface->getEdgeTableForGlyph (number, juce::AffineTransform::scale (height * font.getHorizontalScale(), height), height));
            auto x = whole.getTranslationX();
            if (typeface->isHinted())
                x = std::floor (x + 0.5f);
            if (table != nullptr)
                table->translate (x, juce::roundToInt (whole.getTranslationY()));
        }
        else
            table.reset (typeface->getEdgeTableForGlyph (
                number, juce::AffineTransform::scale (height * font.getHorizontalScale(), height).followedBy (whole), height));
        if (table == nullptr)
            return;
        // Clipping to both the glyph's clip and the image keeps CoverWriter inside the image.
        table->clipToRectangle (clip.getIntersection (cover->getBounds()));
        CoverWriter writer { *cover };
        table->iterate (writer);
    }

    // The callback set that EdgeTable::iterate calls for each row and span, with levels from 0 to
    // 255.
    struct CoverWriter
    {
        juce::Image& image;
        int y = 0;
        void setEdgeTableYPos (int row) { y = row; }
        void put (int x, int level)
        {
            const auto now = image.getPixelAt (x, y).getAlpha();
            // Overlapping glyphs keep the larger level rather than the sum: two glyphs at 128 on
            // one pixel leave 128.
            if (level > now)
                image.setPixelAt (x, y, juce::Colours::white.withAlpha ((juce::uint8) juce::jmin (255, level)));
        }
        void handleEdgeTablePixel (int x, int level) { put (x, level); }
        void handleEdgeTablePixelFull (int x) { put (x, 255); }
        void handleEdgeTableLine (int x, int width, int level)
        {
            for (int i = 0; i < width; ++i)
                put (x + i, level);
        }
        void handleEdgeTableLineFull (int x, int width) { handleEdgeTableLine (x, width, 255); }
    };

    struct State
    {
        juce::AffineTransform transform;
        juce::Colour colour { juce::Colours::black };
        float opacity = 1.0f, layerOpacity = 1.0f;
    };
    // states starts with one entry, and both pops keep at least one, so back() always exists.
    State& top() { return states.back(); }

    bool drawsText;
    std::vector<TextPaint::Glyph>& glyphs;
    juce::Image* cover;
    std::vector<State> states { State {} };
};

juce::Image paintWith (juce::Component& component, bool drawText, std::vector<TextPaint::Glyph>& glyphs, juce::Image* cover = nullptr)
{
    // The image is at least 1 by 1, even for a component with no size.
    juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()), true);
    {
        GlyphRecorder renderer (image, drawText, glyphs, cover);
        juce::Graphics g (renderer);
        component.paintEntireComponent (g, true);
    }
    return image;
}

int largestChannelChange (juce::Colour a, juce::Colour b)
{
    // The largest difference in any one channel, alpha included, from 0 to 255.
    return juce::jmax (std::abs ((int) a.getRed() - (int) b.getRed()), std::abs ((int) a.getGreen() - (int) b.getGreen()),
                       std::abs ((int) a.getBlue() - (int) b.getBlue()), std::abs ((int) a.getAlpha() - (int) b.getAlpha()));
}

double linearChannel (juce::uint8 c)
{
    const auto v = c / 255.0;
    // This is the sRGB transfer curve: linear below 0.04045 and a 2.4 power above it. 0 gives 0
    // and 255 gives 1.
    return v <= 0.04045 ? v / 12.92 : std::pow ((v + 0.055) / 1.055, 2.4);
}
} // namespace

TextPaint::TextPaint (juce::Component& c) : component (c)
{
    std::vector<Glyph> none;
    // Cover must exist, at the size of the paintings, before the first paint writes into it.
    cover = juce::Image (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()), true);
    whole = paintWith (component, true, glyphs, &cover);
    // The textless paint needs no glyph list, so it records into a list that is thrown away.
    withoutText = paintWith (component, false, none);
}

std::vector<juce::Point<int>> TextPaint::coveredPixels (float least) const
{
    std::vector<juce::Point<int>> pixels;
    for (int y = 0; y < cover.getHeight(); ++y)
        for (int x = 0; x < cover.getWidth(); ++x)
            if (cover.getPixelAt (x, y).getAlpha() >= least * 255.0f)
                pixels.push_back ({ x, y });
    return pixels;
}

std::vector<juce::Point<int>> TextPaint::pixelsPaintedIn (int colourId) const
{
    // Whether the colour was set on the component is remembered, so that afterwards it is put back
    // or removed, and not left set on the component.
    const auto specified = component.isColourSpecified (colourId);
    const auto original = component.findColour (colourId);
    // Each colour channel is inverted and alpha made opaque: (30, 200, 255) becomes (225, 55, 0).
    // The pixels that use the colour then change against the textless picture.
    const juce::Colour swapped ((juce::uint8) (255 - original.getRed()), (juce::uint8) (255 - original.getGreen()),
                                (juce::uint8) (255 - original.getBlue()), (juce::uint8) 255);
    component.setColour (colourId, swapped);
    std::vector<Glyph> none;
    const auto other = paintWith (component, false, none);
    if (specified)
        component.setColour (colourId, original);
    else
        component.removeColour (colourId);

    std::vector<juce::Point<int>> pixels;
    for (int y = 0; y < other.getHeight(); ++y)
        for (int x = 0; x < other.getWidth(); ++x)
            if (largestChannelChange (other.getPixelAt (x, y), withoutText.getPixelAt (x, y)) > 4)
                pixels.push_back ({ x, y });
    return pixels;
}

juce::Colour TextPaint::inkAtFullCover (int x, int y) const
{
    // share is the glyph cover at the pixel, from 0 to 1. Both pictures are composited onto black
    // so that their alpha does not skew the result.
    const auto share = cover.getPixelAt (x, y).getAlpha() / 255.0f;
    const auto under = juce::Colours::black.overlaidWith (withoutText.getPixelAt (x, y));
    const auto shown = juce::Colours::black.overlaidWith (whole.getPixelAt (x, y));
    if (share <= 0.0f)
        return shown;
    // Divides the text's change by the share covered: under 0, shown 64 and share 0.5 give 128.
    // The result is clamped to 0 to 255, and zero cover returned shown above.
    const auto extend = [share] (juce::uint8 from, juce::uint8 to) {
        return (juce::uint8) juce::jlimit (0, 255, juce::roundToInt ((float) from + ((float) to - (float) from) / share));
    };
    return juce::Colour (extend (under.getRed(), shown.getRed()), extend (under.getGreen(), shown.getGreen()),
                         extend (under.getBlue(), shown.getBlue()));
}

const TextPaint::Glyph* TextPaint::glyphAt (int x, int y) const
{
    const juce::Point<float> centre ((float) x + 0.5f, (float) y + 0.5f);
    // Glyphs are searched newest first, so the last one drawn wins. The outline is widened by a
    // pixel to take in anti-aliased fringes, and the glyph's clip must also hold the pixel.
    for (auto it = glyphs.rbegin(); it != glyphs.rend(); ++it)
        if (it->clip.contains (x, y) && it->outline.expanded (1.0f).contains (centre))
            return &*it;
    return nullptr;
}

float TextPaint::coverage (int x, int y) const
{
    const auto under = withoutText.getPixelAt (x, y);
    const auto shown = whole.getPixelAt (x, y);
    const auto change = largestChannelChange (shown, under);
    // A pixel the text left unchanged returns at once, without a glyph search.
    if (change == 0)
        return 0.0f;
    const auto* glyph = glyphAt (x, y);
    if (glyph == nullptr)
        return 1.0f; // text this class cannot place: count it as text
    // The ratio of the actual change to the change the glyph's colour would make at full cover,
    // capped at 1: 40 against 160 gives 0.25. A colour that would change nothing counts as full
    // cover.
    const auto full = largestChannelChange (under.overlaidWith (glyph->colour), under);
    return full > 0 ? juce::jmin (1.0f, (float) change / (float) full) : 1.0f;
}

std::vector<juce::Point<int>> TextPaint::textPixels (float least) const
{
    std::vector<juce::Point<int>> pixels;
    for (int y = 0; y < whole.getHeight(); ++y)
        for (int x = 0; x < whole.getWidth(); ++x)
            if (isText (x, y, least))
                pixels.push_back ({ x, y });
    return pixels;
}

int TextPaint::inkRows (const Glyph& glyph) const
{
    // The glyph's box is cut to the picture, so pixels are never read outside it.
    const auto box = glyph.outline.getSmallestIntegerContainer().getIntersection (whole.getBounds());
    // A row counts when it holds at least half a pixel of the glyph's ink: a thin stem
    // spread over two columns, or a stroke's edge running along the row.
    int rows = 0;
    for (int y = box.getY(); y < box.getBottom(); ++y)
    {
        auto ink = 0.0f;
        for (int x = box.getX(); x < box.getRight(); ++x)
            ink += coverage (x, y);
        rows += ink >= 0.5f ? 1 : 0;
    }
    return rows;
}

bool TextPaint::standsFor (const Glyph& glyph, const juce::String& chars)
{
    juce::Array<int> numbers;
    juce::Array<float> offsets;
    // Characters are turned into glyph numbers in the glyph's own font, and the recorded number is
    // matched against them.
    glyph.font.getGlyphPositions (chars, numbers, offsets);
    return numbers.contains (glyph.number);
}

int TextPaint::smallestGlyphHeight (const juce::String& chars) const
{
    int smallest = 0;
    for (const auto& glyph : glyphs)
    {
        if (! standsFor (glyph, chars))
            continue;
        const auto rows = inkRows (glyph);
        // 0 marks that no glyph has been counted yet, so the first match sets smallest.
        smallest = smallest == 0 ? rows : juce::jmin (smallest, rows);
    }
    return smallest;
}

float TextPaint::distanceToText (const std::vector<juce::Point<int>>& others) const
{
    auto nearest = std::numeric_limits<float>::max();
    // Every text pixel is compared with every other point, so the cost grows with the product of
    // the two counts.
    const auto text = textPixels();
    for (const auto& t : text)
        for (const auto& o : others)
            nearest = juce::jmin (nearest, t.toFloat().getDistanceFrom (o.toFloat()));
    return nearest;
}

double relativeLuminance (juce::Colour c)
{
    // The weights of the linear red, green and blue channels.
    return 0.2126 * linearChannel (c.getRed()) + 0.7152 * linearChannel (c.getGreen()) + 0.0722 * linearChannel (c.getBlue());
}

double contrastRatio (juce::Colour a, juce::Colour b)
{
    const auto la = relativeLuminance (a), lb = relativeLuminance (b);
    // Adding 0.05 to both luminances and putting the larger one on top keep the ratio at 1 or
    // more. White against black gives 1.05 / 0.05 = 21.
    return (juce::jmax (la, lb) + 0.05) / (juce::jmin (la, lb) + 0.05);
}
} // namespace test
