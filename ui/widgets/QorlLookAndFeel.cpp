#include "ui/widgets/QorlLookAndFeel.h"

#include <optional>

namespace qorl
{
namespace
{
constexpr float cornerSize = 4.0f;

juce::Colour textWhite (float alpha)
{
    return juce::Colours::white.withAlpha (alpha);
}

// A pixel of a value stands out from its ground by textContrast or more, and keeps an edge
// against a pixel beside it by edgeContrast or more.
constexpr double textContrast = 3.0;
constexpr double edgeContrast = 1.5;

// WCAG's contrast ratio of two relative luminances.
double luminanceRatio (double a, double b)
{
    return (juce::jmax (a, b) + 0.05) / (juce::jmin (a, b) + 0.05);
}
} // namespace

//==============================================================================
QorlLookAndFeel::KnobGeometry QorlLookAndFeel::knobGeometry (juce::Rectangle<int> area, bool showLabel)
{
    KnobGeometry geometry;
    const auto width = (float) area.getWidth(), height = (float) area.getHeight();
    const auto diameter = 0.7f * juce::jmin (width, height);
    if (diameter <= 0.0f)
        return geometry;
    // The name never below the smallest a player reads easily: a small knob in a long row keeps
    // a name as large as a wide one's would be at that size.
    const auto labelHeight = showLabel ? juce::jmin (height - diameter, juce::jmax (0.32f * diameter, smallestCaption / 0.9f)) : 0.0f;
    const auto unit = diameter / 12.0f;
    const auto radius = diameter / 2.0f;
    const auto centreX = (float) area.getX() + width / 2.0f;
    const auto centreY = (float) area.getY() + (height - (labelHeight + diameter)) / 2.0f + radius;

    geometry.knobBox = { centreX - radius, centreY - radius, diameter, diameter };
    geometry.body = geometry.knobBox.reduced (unit);
    // The text keeps 1.5 px inside the body and the pointer starts 1.5 px outside it: each
    // lights pixels up to about one beyond its outline, so their pixels stay 1.5 px apart.
    const auto bodyRadius = radius - unit;
    geometry.pointerInner = bodyRadius + 1.5f;
    geometry.pointerOuter = radius + 0.5f * unit; // the arc's outer edge
    geometry.pointerWidth = juce::jmax (0.6f * unit, 1.5f);
    geometry.textDisc = geometry.body.reduced (0.5f); // fitTextInDisc keeps another pixel off its edge
    geometry.labelArea = { (float) area.getX(), centreY + radius, width, labelHeight };
    geometry.valueFontHeight = juce::jmin (0.3f * diameter, 15.0f);
    geometry.labelFontHeight = juce::jmin (16.0f, juce::jmax (0.25f * diameter, smallestCaption), 0.9f * labelHeight);
    return geometry;
}

QorlLookAndFeel::FittedText QorlLookAndFeel::fitTextInDisc (const juce::String& text, juce::Rectangle<float> disc, float maxFontHeight)
{
    FittedText best;
    // A pixel short of the disc's edge, so that anti-aliased glyph edges stay off the arc too.
    const auto radius = juce::jmax (0.0f, juce::jmin (disc.getWidth(), disc.getHeight()) / 2.0f - 1.0f);
    if (text.isEmpty() || radius <= 0.0f || maxFontHeight <= 0.0f)
        return best;

    const auto words = juce::StringArray::fromTokens (text, " ", "");
    std::vector<juce::StringArray> layouts { { text } };
    for (int split = 1; split < words.size(); ++split)
    {
        juce::StringArray first, second;
        for (int i = 0; i < words.size(); ++i)
            (i < split ? first : second).add (words[i]);
        layouts.push_back ({ first.joinIntoString (" "), second.joinIntoString (" ") });
    }

    const auto blockWidth = [] (const juce::StringArray& lines, const juce::Font& font) {
        auto widest = 0.0f;
        for (const auto& line : lines)
            widest = juce::jmax (widest, font.getStringWidthFloat (line));
        return widest;
    };
    const auto fits = [radius] (float w, float h) { return juce::square (w / 2.0f) + juce::square (h / 2.0f) <= juce::square (radius); };

    // The largest font for lines at a width scale. Widths grow in proportion to the font
    // height, so one measurement gives it; a hinted font may run a little wider, which the
    // loop corrects.
    const auto largestFont = [&] (const juce::StringArray& lines, float scale) {
        const auto perHeight = blockWidth (lines, juce::Font (100.0f).withHorizontalScale (scale)) / 100.0f;
        const auto count = (float) lines.size();
        auto height = juce::jmin (maxFontHeight, 2.0f * radius / std::sqrt (perHeight * perHeight + count * count));
        while (height > 1.0f && ! fits (blockWidth (lines, juce::Font (height).withHorizontalScale (scale)), count * height))
            height -= 0.25f;
        return height;
    };

    const auto comfortable = juce::jmin (maxFontHeight, comfortableValueText);
    for (const auto& lines : layouts)
    {
        FittedText candidate;
        candidate.lines = lines;
        for (auto scale = 1.0f;; scale -= 0.05f)
        {
            candidate.horizontalScale = juce::jmax (scale, narrowestValueText);
            candidate.fontHeight = largestFont (lines, candidate.horizontalScale);
            if (candidate.fontHeight >= comfortable || candidate.horizontalScale <= narrowestValueText)
                break;
        }
        if (best.lines.isEmpty())
        {
            best = candidate;
            continue;
        }
        // Two lines only where they let the text be read clearly larger than one line does;
        // as large, the less narrowed.
        const auto margin = lines.size() > best.lines.size() ? 1.1f * best.fontHeight : best.fontHeight;
        if (candidate.fontHeight > margin
            || (candidate.fontHeight >= best.fontHeight && candidate.horizontalScale > best.horizontalScale
                && lines.size() == best.lines.size()))
            best = candidate;
    }

    const auto w = blockWidth (best.lines, best.font());
    best.bounds = juce::Rectangle<float> (w, (float) best.lines.size() * best.fontHeight).withCentre (disc.getCentre());
    return best;
}

void QorlLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float rotaryStartAngle,
                                        float rotaryEndAngle, juce::Slider& slider)
{
    const auto& properties = slider.getProperties();
    const bool showLabel = properties.getWithDefault ("showLabel", false);

    const auto geometry = knobGeometry ({ x, y, width, height }, showLabel);
    const auto& knobBox = geometry.knobBox;
    const auto diameter = knobBox.getWidth();
    if (diameter <= 0.0f)
        return;
    const auto unit = diameter / 12.0f;
    const auto centre = knobBox.getCentre();
    const auto angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);

    const auto body = slider.findColour (juce::Slider::rotarySliderFillColourId);
    const auto bodySize = geometry.body.getWidth();

    // The rim sits a little higher than the body, so only a thin crescent shows at the top.
    g.setColour (body.brighter (2.0f));
    g.drawEllipse (geometry.body.getX(), geometry.body.getY() - 0.12f * unit, bodySize, bodySize, 0.36f * unit);
    g.setColour (body);
    g.fillEllipse (geometry.body);

    const juce::PathStrokeType stroke (unit, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    juce::Path track;
    track.addArc (knobBox.getX(), knobBox.getY(), diameter, diameter, rotaryStartAngle, rotaryEndAngle, true);
    g.setColour (slider.findColour (juce::Slider::rotarySliderOutlineColourId));
    g.strokePath (track, stroke);

    double anchor = 0.0;
    if (properties.contains ("centralValue"))
        anchor = slider.valueToProportionOfLength ((double) properties["centralValue"]);
    else if ((bool) properties.getWithDefault ("drawFromCentre", false))
        anchor = 0.5;
    const auto anchorAngle = rotaryStartAngle + (float) anchor * (rotaryEndAngle - rotaryStartAngle);

    juce::Path value;
    value.addArc (knobBox.getX(), knobBox.getY(), diameter, diameter, juce::jmin (angle, anchorAngle), juce::jmax (angle, anchorAngle),
                  true);
    g.setColour (slider.findColour (juce::Slider::trackColourId));
    g.strokePath (value, stroke);

    // The pointer across the arc, edged in the body's colour so that it shows on a value arc
    // of its own colour too.
    juce::Path pointer;
    const auto pointerLength = geometry.pointerOuter - geometry.pointerInner;
    pointer.addRectangle (-0.5f * geometry.pointerWidth, -geometry.pointerOuter, geometry.pointerWidth, pointerLength);
    const auto turn = juce::AffineTransform::rotation (angle).translated (centre.x, centre.y);
    g.setColour (body);
    g.strokePath (pointer, juce::PathStrokeType (2.0f), turn);
    g.setColour (slider.findColour (juce::Slider::thumbColourId));
    g.fillPath (pointer, turn);

    const auto text = fitTextInDisc (slider.getTextFromValue (slider.getValue()), geometry.textDisc, geometry.valueFontHeight);
    g.setColour (textWhite (0.7f));
    g.setFont (text.font());
    for (int i = 0; i < text.lines.size(); ++i)
    {
        const auto line = text.bounds.withY (text.bounds.getY() + (float) i * text.fontHeight).withHeight (text.fontHeight);
        // One pixel of slack each side: the block was measured, so nothing can be cut.
        g.drawText (text.lines[i], line.expanded (1.0f, 0.0f), juce::Justification::centred, false);
    }

    if (showLabel)
    {
        g.setColour (textWhite (0.85f));
        g.setFont (juce::Font (geometry.labelFontHeight));
        g.drawText (slider.getName(), geometry.labelArea.toNearestInt(), juce::Justification::centred, true);
    }
}

//==============================================================================
void QorlLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                                        float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider)
{
    if (style == juce::Slider::LinearHorizontal)
        drawHorizontalBar (g, (float) x, (float) y, (float) width, (float) height, slider);
    else if (style == juce::Slider::LinearBarVertical)
        drawVerticalBar (g, (float) x, (float) y, (float) width, (float) height, slider);
    else
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
}

void QorlLookAndFeel::drawHorizontalBar (juce::Graphics& g, float x, float y, float w, float h, juce::Slider& slider)
{
    const juce::Rectangle<float> area (x, y, w, h);
    g.setColour (juce::Colours::black);
    g.fillRoundedRectangle (area, cornerSize);

    const auto p = (float) slider.valueToProportionOfLength (slider.getValue());
    const auto track = slider.findColour (juce::Slider::trackColourId);

    // The fill's moving end falls on a whole pixel, so that every pixel under the value is
    // either fill or background, never a blend the text colour was not chosen for.
    std::optional<juce::Rectangle<float>> fill;
    std::optional<float> thumbX;
    if ((bool) slider.getProperties().getWithDefault ("drawFromCentre", false))
    {
        const auto half = w / 2.0f;
        if (p > 0.5f)
        {
            const auto end = std::round (x + p * w);
            fill = juce::Rectangle<float> (x + half, y, juce::jmax (0.0f, end - (x + half)), h);
            thumbX = end - 3.0f;
        }
        else
        {
            const auto start = std::round (x + juce::jmin (half, p * w));
            fill = juce::Rectangle<float> (start, y, juce::jmax (0.0f, x + half - start), h);
            thumbX = start;
        }
    }
    else if (p > 0.0f)
    {
        const auto end = std::round (x + w - juce::jmin (w, (1.0f - p) * w));
        fill = juce::Rectangle<float> (x, y, end - x, h);
        thumbX = end - 3.0f;
    }

    const auto text = juce::String (slider.getValue(), 2);
    const juce::Font font (horizontalBarFontHeight (h));
    const auto glyphs = glyphBox (text, font, area);

    if (fill)
        fillPart (g, area, *fill, track);
    if (thumbX)
        drawClearOfText (g, { *thumbX, y, 3.0f, h }, track.brighter (0.4f), glyphs);

    drawOverFill (g, text, font, area, area, fill.value_or (juce::Rectangle<float>()), track);
    g.setColour (textWhite (0.7f));
    g.drawRoundedRectangle (area, cornerSize, 1.0f);
}

float QorlLookAndFeel::horizontalBarFontHeight (float barHeight)
{
    return juce::jmin (0.6f * barHeight, 18.0f);
}

juce::Rectangle<float> QorlLookAndFeel::glyphBox (const juce::String& text, const juce::Font& font, juce::Rectangle<float> area)
{
    // Laid out as drawText lays it out.
    juce::GlyphArrangement glyphs;
    glyphs.addCurtailedLineOfText (font, text, 0.0f, 0.0f, area.getWidth(), false);
    glyphs.justifyGlyphs (0, glyphs.getNumGlyphs(), area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                          juce::Justification::centred);
    // The ink, not the line: a thumb may pass above and below the digits.
    juce::Path outlines;
    glyphs.createPath (outlines);
    return outlines.getBounds();
}

void QorlLookAndFeel::fillPart (juce::Graphics& g, juce::Rectangle<float> bar, juce::Rectangle<float> part, juce::Colour colour)
{
    // The bar's own rounded shape cut square at the fill's moving end: a rounded end there left
    // pixels beside the value that were neither fill nor background, half-way between the two
    // colours its text was chosen for.
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (part.getSmallestIntegerContainer());
    g.setColour (colour);
    g.fillRoundedRectangle (bar, cornerSize);
}

void QorlLookAndFeel::drawClearOfText (juce::Graphics& g, juce::Rectangle<float> mark, juce::Colour colour, juce::Rectangle<float> glyphs)
{
    // A thumb or cap through the value's glyphs turns "0.50" into other marks, and the pieces
    // of one cut around them stand level with the digits as marks of their own (a cap at 0 dB
    // left a stub either side of "0.0 dB"). So a mark that meets the text keeps only what lies
    // above and below the text's rows, far enough that no pixel of the one touches the other.
    juce::Graphics::ScopedSaveState state (g);
    if (! glyphs.isEmpty())
    {
        const auto keepOff = glyphs.expanded (textClearance).getSmallestIntegerContainer();
        if (mark.intersects (keepOff.toFloat()))
            g.excludeClipRegion (keepOff.withX (mark.getSmallestIntegerContainer().getX() - 1)
                                     .withWidth (mark.getSmallestIntegerContainer().getWidth() + 2));
    }
    g.setColour (colour);
    g.fillRect (mark);
}

void QorlLookAndFeel::drawOverFill (juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Rectangle<float> area,
                                    juce::Rectangle<float> bar, juce::Rectangle<float> fill, juce::Colour fillColour)
{
    // The value in white where the black background lies under it and, where the fill does, in
    // the colour that reads on the fill (a bright accent under white reads at about 2:1). A
    // keyline pixel carries no text: the stroke beside it is whole without it.
    g.setFont (font);
    const auto fillPixels = fill.getSmallestIntegerContainer();
    const auto keyline = keylineAtFillEnd (text, font, area, bar.getSmallestIntegerContainer(), fillPixels, fillColour);
    if (! keyline.isEmpty())
    {
        g.setColour (keylineColour (fillColour));
        g.fillRectList (keyline);
    }
    const auto drawValue = [&] (juce::Colour colour) {
        for (const auto& pixel : keyline)
            g.excludeClipRegion (pixel);
        g.setColour (colour);
        g.drawText (text, area, juce::Justification::centred, false);
    };
    {
        juce::Graphics::ScopedSaveState state (g);
        g.excludeClipRegion (fillPixels);
        drawValue (textWhite (0.7f));
    }
    if (fillPixels.isEmpty())
        return;
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (fillPixels);
    drawValue (readableOn (fillColour));
}

juce::RectangleList<int> QorlLookAndFeel::keylineAtFillEnd (const juce::String& text, const juce::Font& font,
                                                            juce::Rectangle<float> textArea, juce::Rectangle<int> bar,
                                                            juce::Rectangle<int> fill, juce::Colour fillColour)
{
    // Where each side's text colour stands out from the other side's ground (a dark fill under
    // light text), every stroke keeps its edges as it is.
    juce::RectangleList<int> keyline;
    const auto onFill = readableOn (fillColour), onGround = textWhite (0.7f);
    if (bar.isEmpty() || fill.isEmpty() || text.isEmpty()
        || (contrastRatio (fillColour.overlaidWith (onFill), juce::Colours::black) >= textContrast
            && contrastRatio (juce::Colours::black.overlaidWith (onGround), fillColour) >= textContrast))
        return keyline;

    // The text's coverage of each pixel, laid out and rasterised as drawText does it. On a
    // scaled display the pixels are the component's, each a few of the screen's: the keyline is
    // then as wide as one of them, a little more than it needs.
    juce::Image coverage (juce::Image::SingleChannel, bar.getWidth(), bar.getHeight(), true);
    {
        juce::Graphics g (coverage);
        g.setOrigin (-bar.getPosition());
        g.setFont (font);
        g.setColour (juce::Colours::white);
        g.drawText (text, textArea, juce::Justification::centred, false);
    }
    const auto shown = [&] (juce::Point<int> pixel, bool inFill) {
        const auto share = coverage.getPixelAt (pixel.x - bar.getX(), pixel.y - bar.getY()).getFloatAlpha();
        const auto ground = inFill ? fillColour : juce::Colours::black;
        const auto colour = ground.overlaidWith ((inFill ? onFill : onGround).withMultipliedAlpha (share));
        return std::pair (colour, contrastRatio (colour, ground));
    };
    // A text pixel beside a pixel across the end that shows its ground (the text barely touches
    // it) and that it does not stand apart from: the latter becomes keyline, where the keyline
    // stands further apart. A pixel a stroke's edge partly covers belongs to the stroke and stays.
    const auto line = keylineColour (fillColour);
    const auto judge = [&] (juce::Point<int> inFill, juce::Point<int> beyond) {
        const auto [fillShown, fillAgainstGround] = shown (inFill, true);
        const auto [groundShown, groundAgainstBlack] = shown (beyond, false);
        const auto apart = contrastRatio (fillShown, groundShown);
        if (apart >= edgeContrast)
            return;
        if (fillAgainstGround >= textContrast && groundAgainstBlack < edgeContrast && contrastRatio (fillShown, line) > apart)
            keyline.add ({ beyond.x, beyond.y, 1, 1 });
        else if (groundAgainstBlack >= textContrast && fillAgainstGround < edgeContrast && contrastRatio (groundShown, line) > apart)
            keyline.add ({ inFill.x, inFill.y, 1, 1 });
    };

    const auto span = fill.getIntersection (bar);
    for (int y = span.getY(); y < span.getBottom(); ++y)
    {
        if (fill.getX() > bar.getX())
            judge ({ fill.getX(), y }, { fill.getX() - 1, y });
        if (fill.getRight() < bar.getRight())
            judge ({ fill.getRight() - 1, y }, { fill.getRight(), y });
    }
    for (int x = span.getX(); x < span.getRight(); ++x)
    {
        if (fill.getY() > bar.getY())
            judge ({ x, fill.getY() }, { x, fill.getY() - 1 });
        if (fill.getBottom() < bar.getBottom())
            judge ({ x, fill.getBottom() - 1 }, { x, fill.getBottom() });
    }
    return keyline;
}

juce::Colour QorlLookAndFeel::keylineColour (juce::Colour fillColour)
{
    // The luminance both text colours stand out from the most: between them, where they differ
    // (dark on a bright fill, light on the black), each by the same ratio; else black or white.
    const auto a = relativeLuminance (fillColour.overlaidWith (readableOn (fillColour)));
    const auto b = relativeLuminance (juce::Colours::black.overlaidWith (textWhite (0.7f)));
    const auto least = [a, b] (double l) { return juce::jmin (luminanceRatio (l, a), luminanceRatio (l, b)); };
    auto wanted = std::sqrt ((a + 0.05) * (b + 0.05)) - 0.05;
    for (const auto end : { 0.0, 1.0 })
        if (least (end) > least (wanted))
            wanted = end;

    // In the fill's hue.
    const auto darker = wanted < relativeLuminance (fillColour);
    const auto shade = [&] (float t) {
        return darker ? juce::Colours::black.interpolatedWith (fillColour, t) : fillColour.interpolatedWith (juce::Colours::white, t);
    };
    auto low = 0.0f, high = 1.0f;
    for (int i = 0; i < 16; ++i)
    {
        const auto mid = 0.5f * (low + high);
        (relativeLuminance (shade (mid)) < wanted ? low : high) = mid;
    }
    return shade (0.5f * (low + high));
}

double QorlLookAndFeel::relativeLuminance (juce::Colour c)
{
    const auto linear = [] (juce::uint8 channel) {
        const auto v = channel / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow ((v + 0.055) / 1.055, 2.4);
    };
    const auto opaque = juce::Colours::black.overlaidWith (c);
    return 0.2126 * linear (opaque.getRed()) + 0.7152 * linear (opaque.getGreen()) + 0.0722 * linear (opaque.getBlue());
}

double QorlLookAndFeel::contrastRatio (juce::Colour first, juce::Colour second)
{
    return luminanceRatio (relativeLuminance (first), relativeLuminance (second));
}

juce::Colour QorlLookAndFeel::readableOn (juce::Colour under)
{
    const auto ratio = [under] (juce::Colour text) { return contrastRatio (under.overlaidWith (text), under); };
    // The kit's text white while it reads; else the plain white or black that reads better
    // (one of them always reaches 4.5:1).
    for (auto text : { textWhite (0.7f), juce::Colours::white })
        if (ratio (text) >= minimumContrast)
            return text;
    return ratio (juce::Colours::white) >= ratio (juce::Colours::black) ? juce::Colours::white : juce::Colours::black;
}

juce::String QorlLookAndFeel::verticalBarText (double value, const juce::String& suffix)
{
    const juce::String sign = value > 0.001 ? "+" : (value < -0.001 ? "-" : "");
    const auto unit = suffix.trim();
    return sign + juce::String (std::abs (value), 1) + (unit.isEmpty() ? juce::String() : " " + unit);
}

namespace
{
// A bar's readout is as large as a knob's name, so it reads as well as the captions beside it.
constexpr auto largestReadout = 16.0f;
// The readout keeps this far from the bar's sides.
constexpr auto readoutPadding = 4.0f;
} // namespace

int QorlLookAndFeel::verticalBarReadoutWidth (juce::Slider& slider)
{
    const juce::Font font (largestReadout);
    auto widest = 0.0f;
    for (int i = 0; i <= 100; ++i)
        widest = juce::jmax (
            widest, font.getStringWidthFloat (verticalBarText (slider.proportionOfLengthToValue (i / 100.0), slider.getTextValueSuffix())));
    return (int) std::ceil (widest + readoutPadding) + 1;
}

float QorlLookAndFeel::verticalBarFontHeight (const juce::String& text, float barWidth, float barHeight)
{
    constexpr auto largest = largestReadout;
    const auto space = juce::jmax (0.0f, barWidth - readoutPadding);
    const auto perHeight = juce::Font (100.0f).getStringWidthFloat (text) / 100.0f;
    auto height = juce::jmin (largest, juce::jmax (0.0f, barHeight - 2.0f), perHeight > 0.0f ? space / perHeight : largest);
    while (height > 1.0f && juce::Font (height).getStringWidthFloat (text) > space)
        height -= 0.25f;
    return juce::jmax (0.0f, height);
}

void QorlLookAndFeel::drawVerticalBar (juce::Graphics& g, float x, float y, float w, float h, juce::Slider& slider)
{
    const juce::Rectangle<float> area (x, y, w, h);
    g.setColour (juce::Colours::black);
    g.fillRoundedRectangle (area, cornerSize);

    const auto text = verticalBarText (slider.getValue(), slider.getTextValueSuffix());
    const juce::Font font (verticalBarFontHeight (text, w, h));
    const auto textArea = area.withSizeKeepingCentre (w, font.getHeight());
    const auto glyphs = glyphBox (text, font, textArea);

    const auto p = (float) slider.valueToProportionOfLength (slider.getValue());
    const auto track = slider.findColour (juce::Slider::trackColourId);
    juce::Rectangle<float> fill;
    if (p > 0.0f)
    {
        // The fill's top on a whole pixel: under the value lies fill or background, no blend.
        const auto top = std::round (y + juce::jmin (h, (1.0f - p) * h));
        fill = { x, top, w, y + h - top };
        fillPart (g, area, fill, track.darker (0.4f));
        drawClearOfText (g, { x, top, w, 3.0f }, track.brighter (0.4f), glyphs);
    }

    drawOverFill (g, text, font, textArea, area, fill, track.darker (0.4f));
    g.setColour (textWhite (0.7f));
    g.drawRoundedRectangle (area, cornerSize, 1.0f);
}

juce::Slider::SliderLayout QorlLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    const auto style = slider.getSliderStyle();
    if (style == juce::Slider::LinearHorizontal || style == juce::Slider::LinearBarVertical)
        return { slider.getLocalBounds(), {} };
    return juce::LookAndFeel_V4::getSliderLayout (slider);
}

//==============================================================================
juce::Label* QorlLookAndFeel::createComboBoxTextBox (juce::ComboBox&)
{
    return new ChoiceText();
}

juce::Font QorlLookAndFeel::choiceTextFont (const juce::String& text, juce::Font boxFont, float width)
{
    auto font = boxFont;
    const auto wanted = font.getStringWidthFloat (text);
    if (wanted > width && wanted > 0.0f)
        font.setHeight (juce::jmax (juce::jmin (smallestChoiceText, font.getHeight()), font.getHeight() * width / wanted));
    while (font.getHeight() > smallestChoiceText && font.getStringWidthFloat (text) > width)
        font.setHeight (font.getHeight() - 0.25f);
    return font;
}

juce::String ChoiceText::getTooltip()
{
    const auto own = juce::Label::getTooltip();
    return own.isNotEmpty() ? own : getText();
}

void ChoiceText::paint (juce::Graphics& g)
{
    if (isBeingEdited())
        return;
    const auto area = getBorderSize().subtractedFrom (getLocalBounds());
    const auto alpha = isEnabled() ? 1.0f : 0.5f;
    g.setColour (findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
    g.setFont (QorlLookAndFeel::choiceTextFont (getText(), getFont(), (float) area.getWidth()));
    g.drawFittedText (getText(), area, getJustificationType(), 1, getMinimumHorizontalScale() > 0.0f ? getMinimumHorizontalScale() : 0.7f);
}

juce::GlyphArrangement TitleText::arrangedGlyphs() const
{
    const auto area = getBorderSize().subtractedFrom (getLocalBounds()).toFloat();
    const auto titleFont = getFont();
    juce::GlyphArrangement glyphs;
    glyphs.addFittedText (titleFont, getText(), area.getX(), area.getY(), area.getWidth(), area.getHeight(), getJustificationType(), 1,
                          getMinimumHorizontalScale() > 0.0f ? getMinimumHorizontalScale() : 0.7f);
    if (glyphs.getNumGlyphs() == 0)
        return glyphs;

    juce::GlyphArrangement x;
    x.addLineOfText (titleFont, "x", 0.0f, 0.0f);
    juce::Path xOutline;
    x.createPath (xOutline);
    const auto xTop = glyphs.getGlyph (0).getBaselineY() + xOutline.getBounds().getY();
    glyphs.moveRangeOfGlyphs (0, -1, 0.0f, std::round (xTop) - xTop);
    return glyphs;
}

void TitleText::paint (juce::Graphics& g)
{
    if (isBeingEdited())
        return;
    juce::Path outlines;
    arrangedGlyphs().createPath (outlines);
    g.setColour (findColour (juce::Label::textColourId).withMultipliedAlpha (isEnabled() ? 1.0f : 0.5f));
    g.fillPath (outlines);
}

//==============================================================================
void QorlLookAndFeel::drawPill (juce::Graphics& g, juce::Component& button, juce::Colour base, bool lit)
{
    const auto width = button.getWidth();
    const auto height = button.getHeight();
    const auto margin = 0.1f * (float) juce::jmin (width, height);
    const auto inset = (int) (2.0f * margin);
    const juce::Rectangle<int> r (inset, inset, juce::jmax (0, width - 2 * inset), juce::jmax (0, height - 2 * inset));

    g.setColour (lit ? base.brighter (1.5f) : base);
    g.drawRoundedRectangle (r.toFloat(), 2.0f * margin, 0.5f * margin);
    g.setColour (lit ? base.brighter (0.7f) : base.darker (0.7f));
    g.fillRoundedRectangle (r.toFloat().translated (0.1f * margin, 0.1f * margin), 2.0f * margin);
}

void QorlLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool, bool isDown)
{
    drawPill (g, button, button.findColour (juce::TextButton::buttonColourId), isDown);
}

void QorlLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    const auto base = button.findColour (juce::ToggleButton::tickColourId);
    const auto on = button.getToggleState();
    drawPill (g, button, base, on);

    const auto margin = 0.1f * (float) juce::jmin (button.getWidth(), button.getHeight());
    const auto inset = (int) (2.0f * margin);
    const juce::Rectangle<int> r (inset, inset, juce::jmax (0, button.getWidth() - 2 * inset),
                                  juce::jmax (0, button.getHeight() - 2 * inset));
    g.setColour (on ? base.darker (1.0f) : base.brighter (1.0f));
    g.drawText (button.getButtonText(), r, juce::Justification::centred, true);
}

//==============================================================================
juce::Path selectArrowPath (juce::Rectangle<float> area)
{
    // An equilateral-looking triangle as tall as the area allows, centred in it.
    const auto size = juce::jmin (area.getWidth(), area.getHeight());
    const auto box = area.withSizeKeepingCentre (size * 0.8660254f, size);
    juce::Path arrow;
    if (size > 0.0f)
        arrow.addTriangle (box.getX(), box.getY(), box.getRight(), box.getCentreY(), box.getX(), box.getBottom());
    return arrow;
}

void drawSelectArrow (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour)
{
    g.setColour (colour);
    g.fillPath (selectArrowPath (area));
}
} // namespace qorl
