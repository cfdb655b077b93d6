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
    GlyphRecorder (const juce::Image& image, bool drawText, std::vector<TextPaint::Glyph>& out)
        : juce::LowLevelGraphicsSoftwareRenderer (image), drawsText (drawText), glyphs (out)
    {
    }

    void setOrigin (juce::Point<int> o) override
    {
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
        states.push_back (top());
        LowLevelGraphicsSoftwareRenderer::saveState();
    }
    void restoreState() override
    {
        if (states.size() > 1)
            states.pop_back();
        LowLevelGraphicsSoftwareRenderer::restoreState();
    }
    void beginTransparencyLayer (float opacity) override
    {
        states.push_back (top());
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
        const auto toPicture = juce::AffineTransform::scale (font.getHeight() * font.getHorizontalScale(), font.getHeight())
                                   .followedBy (t)
                                   .followedBy (top().transform);
        const auto& state = top();
        glyphs.push_back ({ number, font, state.colour.withMultipliedAlpha (state.opacity * state.layerOpacity),
                            outline.getBoundsTransformed (toPicture),
                            getClipBounds().toFloat().transformedBy (top().transform).getSmallestIntegerContainer() });
        if (drawsText)
            LowLevelGraphicsSoftwareRenderer::drawGlyph (number, t);
    }

private:
    struct State
    {
        juce::AffineTransform transform;
        juce::Colour colour { juce::Colours::black };
        float opacity = 1.0f, layerOpacity = 1.0f;
    };
    State& top() { return states.back(); }

    bool drawsText;
    std::vector<TextPaint::Glyph>& glyphs;
    std::vector<State> states { State {} };
};

juce::Image paintWith (juce::Component& component, bool drawText, std::vector<TextPaint::Glyph>& glyphs)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()), true);
    {
        GlyphRecorder renderer (image, drawText, glyphs);
        juce::Graphics g (renderer);
        component.paintEntireComponent (g, true);
    }
    return image;
}

int largestChannelChange (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs ((int) a.getRed() - (int) b.getRed()), std::abs ((int) a.getGreen() - (int) b.getGreen()),
                       std::abs ((int) a.getBlue() - (int) b.getBlue()), std::abs ((int) a.getAlpha() - (int) b.getAlpha()));
}

double linearChannel (juce::uint8 c)
{
    const auto v = c / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow ((v + 0.055) / 1.055, 2.4);
}
} // namespace

TextPaint::TextPaint (juce::Component& c) : component (c)
{
    std::vector<Glyph> none;
    whole = paintWith (component, true, glyphs);
    withoutText = paintWith (component, false, none);
}

std::vector<juce::Point<int>> TextPaint::pixelsPaintedIn (int colourId) const
{
    const auto specified = component.isColourSpecified (colourId);
    const auto original = component.findColour (colourId);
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

const TextPaint::Glyph* TextPaint::glyphAt (int x, int y) const
{
    const juce::Point<float> centre ((float) x + 0.5f, (float) y + 0.5f);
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
    if (change == 0)
        return 0.0f;
    const auto* glyph = glyphAt (x, y);
    if (glyph == nullptr)
        return 1.0f; // text this class cannot place: count it as text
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

int TextPaint::smallestGlyphHeight (const juce::String& chars) const
{
    int smallest = 0;
    for (const auto& glyph : glyphs)
    {
        juce::Array<int> numbers;
        juce::Array<float> offsets;
        glyph.font.getGlyphPositions (chars, numbers, offsets);
        if (! numbers.contains (glyph.number))
            continue;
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
        smallest = smallest == 0 ? rows : juce::jmin (smallest, rows);
    }
    return smallest;
}

float TextPaint::distanceToText (const std::vector<juce::Point<int>>& others) const
{
    auto nearest = std::numeric_limits<float>::max();
    const auto text = textPixels();
    for (const auto& t : text)
        for (const auto& o : others)
            nearest = juce::jmin (nearest, t.toFloat().getDistanceFrom (o.toFloat()));
    return nearest;
}

double relativeLuminance (juce::Colour c)
{
    return 0.2126 * linearChannel (c.getRed()) + 0.7152 * linearChannel (c.getGreen()) + 0.0722 * linearChannel (c.getBlue());
}

double contrastRatio (juce::Colour a, juce::Colour b)
{
    const auto la = relativeLuminance (a), lb = relativeLuminance (b);
    return (juce::jmax (la, lb) + 0.05) / (juce::jmin (la, lb) + 0.05);
}
} // namespace test
