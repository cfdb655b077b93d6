#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qorl
{
// The widget kit's drawing style: knobs, the two bar styles, push-button backgrounds and
// pill toggles. It has no colours of its own; everything comes from the component's colour
// ids (set by the owner's accent) or from black and white.
class QorlLookAndFeel : public juce::LookAndFeel_V4
{
public:
    QorlLookAndFeel() = default;
    ~QorlLookAndFeel() override = default;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour, bool shouldDrawButtonAsHighlighted,
                               bool shouldDrawButtonAsDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional, float rotaryStartAngle,
                           float rotaryEndAngle, juce::Slider&) override;
    juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;
    // A choice box's text: the framework's label, but set in a smaller font where the entry
    // is too long for the box, and showing the whole entry as its tooltip.
    juce::Label* createComboBoxTextBox (juce::ComboBox&) override;

    // The font a choice box's text is drawn in: the box's own, made smaller until text fits
    // width, though never below the smallest a player reads easily (past that the framework
    // narrows the letters, then cuts).
    static juce::Font choiceTextFont (const juce::String& text, juce::Font boxFont, float width);
    static constexpr float smallestChoiceText = 11.5f; // capitals 7 px tall
    static constexpr float smallestCaption = 11.5f;    // a knob's name, likewise

    // Where a knob drawn in area puts its parts: the knob box (diameter D), the body inside
    // the arc, the disc its value text keeps to (the body less a margin), the name label under
    // the knob, and the largest font each text may use. The pointer stands on the arc's band,
    // from just outside the body to the arc's outer edge: inside the body it ran through the
    // value and read as part of it (a pointer at 9 o'clock beside "60.0" made "-60.0").
    struct KnobGeometry
    {
        juce::Rectangle<float> knobBox, body, textDisc, labelArea;
        float valueFontHeight = 0.0f, labelFontHeight = 0.0f;
        float pointerInner = 0.0f, pointerOuter = 0.0f, pointerWidth = 0.0f; // from the centre, in pixels
    };
    static KnobGeometry knobGeometry (juce::Rectangle<int> area, bool showLabel);

    // A value text set to fit a disc: the same text on one line or split at a blank onto two,
    // at the largest font up to maxFontHeight whose block lies inside the disc. A value that
    // runs over the arc, or loses its unit or phase mark to an ellipsis, reads as another value.
    // Where the text would come out smaller than comfortableValueText, its letters are first
    // narrowed (down to narrowestValueText of their width): a narrow digit reads from a
    // distance, a short one does not.
    struct FittedText
    {
        juce::StringArray lines;
        float fontHeight = 0.0f;
        float horizontalScale = 1.0f;
        juce::Rectangle<float> bounds; // the block of lines, centred on the disc

        juce::Font font() const { return juce::Font (fontHeight).withHorizontalScale (horizontalScale); }
    };
    static constexpr float comfortableValueText = 12.0f;
    static constexpr float narrowestValueText = 0.8f;
    static FittedText fitTextInDisc (const juce::String& text, juce::Rectangle<float> disc, float maxFontHeight);

    // A vertical bar's readout on one line: sign, magnitude with one decimal, unit.
    static juce::String verticalBarText (double value, const juce::String& suffix);
    // Its font: as large as a knob's name, smaller only where the bar is too narrow.
    static float verticalBarFontHeight (const juce::String& text, float barWidth, float barHeight);
    // The width at which a bar shows the widest readout of its range at that full size.
    static int verticalBarReadoutWidth (juce::Slider&);

    // The horizontal bar's value font, for a bar h high.
    static float horizontalBarFontHeight (float barHeight);

    // The colour a value is printed in over a fill: the kit's text white where it reads at
    // WCAG's minimumContrast, else plain white or black.
    static juce::Colour readableOn (juce::Colour under);
    static double relativeLuminance (juce::Colour);
    static double contrastRatio (juce::Colour, juce::Colour);
    static constexpr double minimumContrast = 4.5;
    // A thumb's or cap's least distance from the glyphs' outlines.
    static constexpr float textClearance = 3.0f;

private:
    static juce::Rectangle<float> glyphBox (const juce::String& text, const juce::Font&, juce::Rectangle<float> area);
    static void fillPart (juce::Graphics&, juce::Rectangle<float> bar, juce::Rectangle<float> part, juce::Colour);
    static void drawClearOfText (juce::Graphics&, juce::Rectangle<float> mark, juce::Colour, juce::Rectangle<float> glyphs);
    // Where a stroke of the value runs along the fill's end, the pixel across the end shows the
    // other side's ground: on a bright fill the stroke's dark reads as the black beyond it, or its
    // light as the fill, and the stroke has no edge there ("110.00" would read "ı10.00"). Those pixels,
    // found from the text's coverage, become a keyline in keylineColour.
    static juce::RectangleList<int> keylineAtFillEnd (const juce::String& text, const juce::Font&, juce::Rectangle<float> textArea,
                                                      juce::Rectangle<int> bar, juce::Rectangle<int> fill, juce::Colour fillColour);
    // The fill's hue at the luminance both text colours stand out from the most.
    static juce::Colour keylineColour (juce::Colour fillColour);
    static void drawOverFill (juce::Graphics&, const juce::String& text, const juce::Font&, juce::Rectangle<float> area,
                              juce::Rectangle<float> bar, juce::Rectangle<float> fill, juce::Colour fillColour);
    void drawHorizontalBar (juce::Graphics&, float x, float y, float w, float h, juce::Slider&);
    void drawVerticalBar (juce::Graphics&, float x, float y, float w, float h, juce::Slider&);
    static void drawPill (juce::Graphics&, juce::Component&, juce::Colour base, bool lit);
};

// The text label of a choice box drawn with QorlLookAndFeel (see createComboBoxTextBox).
class ChoiceText : public juce::Label
{
public:
    // The box's own tooltip when it has one, else the entry shown, whole.
    juce::String getTooltip() override;
    void paint (juce::Graphics&) override;
};

// A heading's label that keeps every letter's parts apart at any size. The framework's hinting
// on Linux fits the x-height to the pixel grid by stretching what lies above it, then lifts the
// coverage of light text on a dark ground; at 16 px the pixel between the dot and the stem of
// a bold "i" fills, and "Limiter" read "Llmlter". The text is filled from its outlines instead,
// lifted by less than a pixel so that its x-height lies on a whole pixel: the gap above every
// stem that stops there is a clear row.
class TitleText : public juce::Label
{
public:
    void paint (juce::Graphics&) override;
    // The glyphs as paint fills them.
    juce::GlyphArrangement arrangedGlyphs() const;
};

// The select arrow "▶" as a filled triangle pointing right, fitted into area. The default
// font has no glyph for it and would draw an empty box.
juce::Path selectArrowPath (juce::Rectangle<float> area);
void drawSelectArrow (juce::Graphics&, juce::Rectangle<float> area, juce::Colour);
} // namespace qorl
