/*
 * Checks the plugin's widget kit by painting knobs, bars, buttons, meters and the select arrow
 * into images and sampling pixels against colours derived from one accent colour. The Styled
 * fixture puts a QorlSlider with its own look-and-feel inside a parent that the theme colours,
 * then paints it at a given value and snapshots it. Geometry and text functions of the
 * look-and-feel (knob geometry, text fitting, bar readout and font) are also called directly, so
 * each test can check both the layout numbers and the pixels drawn from them. Binding and the
 * popup value box go through an EditorRig's processor state; the value box tests need a display
 * and pump the message loop until asynchronous closes have happened.
 */
#include "EditorHarness.h"
#include "ui/BrisquellTheme.h"
#include "ui/widgets/HorizontalVuMeter.h"
#include "ui/widgets/QorlLookAndFeel.h"
#include "ui/widgets/QorlSlider.h"
#include "ui/widgets/VuMeterComponent.h"

#include <gtest/gtest.h>

namespace
{
// Every expected colour in the pixel checks is this value or a brighter or darker variant of it,
// so it must match what applyAccent is given.
const juce::Colour accent (0xff35c0c0);

// A slider coloured as the theme colours every panel's sliders.
struct Styled
{
    // Fixed fonts make text widths and pixel counts independent of the machine's installed fonts.
    // The accent is applied to the parent only once the slider is its child, and the slider is
    // sized to the parent last, so it covers the whole image.
    explicit Styled (juce::Slider::SliderStyle style, int width, int height)
    {
        test::useFixedFonts();
        slider.setSliderStyle (style);
        slider.setRange (0.0, 1.0);
        slider.setLookAndFeel (&lookAndFeel);
        parent.addAndMakeVisible (slider);
        BrisquellTheme::applyAccent (parent, accent);
        parent.setSize (width, height);
        slider.setBounds (parent.getLocalBounds());
    }
    // Detaches the look-and-feel before the members are destroyed, so the slider never points at a
    // destroyed look-and-feel.
    ~Styled() { slider.setLookAndFeel (nullptr); }

    // dontSendNotification sets the value without calling any listeners, so only the painted
    // result changes; the snapshot covers the slider alone.
    juce::Image paint (double value, const juce::String& name)
    {
        slider.setValue (value, juce::dontSendNotification);
        return test::snapshot (slider, name);
    }

    // Declared before the slider, so it is destroyed after it.
    qorl::QorlLookAndFeel lookAndFeel;
    juce::Component parent;
    qorl::QorlSlider slider;
};

// Colour of the filled part of a knob arc or bar.
juce::Colour track()
{
    return accent;
}
// Colour of the unfilled track of a knob arc.
juce::Colour outline()
{
    return accent.darker (1.6f);
}
// Colour of a bar's thumb.
juce::Colour thumb()
{
    return accent.brighter (0.4f);
}
// Background of an empty bar.
juce::Colour black()
{
    return juce::Colours::black;
}
} // namespace

// The value arc runs from the anchor (minimum, centre or a given value) to the value, over
// the track arc; sampled on the stroke at 9 and 3 o'clock of a 100 x 100 knob.
TEST (WidgetKitKnob, ValueArcRunsFromItsAnchor)
{
    // left and right are the colours expected on the arc stroke at 9 and 3 o'clock.
    struct Case
    {
        const char* name;
        double value;
        bool fromCentre;
        std::optional<double> centralValue;
        juce::Colour left, right;
    };
    // With drawFromCentre the anchor is the middle of the range, so a value at the maximum fills
    // only the right side. A centralValue anchors the arc even with drawFromCentre off: from 0.3
    // to 0.9 the arc reaches 3 o'clock but not 9 o'clock, and from 1.0 down to 0.0 it covers both.
    const Case cases[] = {
        { "min", 0.0, false, {}, outline(), outline() },
        { "max", 1.0, false, {}, track(), track() },
        { "centre_at_centre", 0.5, true, {}, outline(), outline() },
        { "centre_at_max", 1.0, true, {}, outline(), track() },
        { "centre_at_min", 0.0, true, {}, track(), outline() },
        { "central_value_wins", 0.0, true, 1.0, track(), track() },
        { "central_value_above", 0.9, false, 0.3, outline(), track() },
    };
    // A fresh knob per case keeps properties set by one case from leaking into the next.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Styled knob (juce::Slider::RotaryHorizontalVerticalDrag, 100, 100);
        knob.slider.getProperties().set ("drawFromCentre", c.fromCentre);
        if (c.centralValue)
            knob.slider.getProperties().set ("centralValue", *c.centralValue);
        // x = 15 is 35 pixels left of the centre at x = 50, on the arc's stroke.
        const auto image = knob.paint (c.value, juce::String ("knob_") + c.name);
        // Diameter 70, radius 35 about (50, 50).
        EXPECT_TRUE (test::near (image.getPixelAt (15, 50), c.left, 8)) << image.getPixelAt (15, 50).toDisplayString (true);
        // x = 85 is 35 pixels right of the centre, the mirror of the left sample.
        EXPECT_TRUE (test::near (image.getPixelAt (85, 50), c.right, 8)) << image.getPixelAt (85, 50).toDisplayString (true);
        // The body sits inside the arc, the pointer of the thumb colour on it.
        EXPECT_TRUE (test::near (image.getPixelAt (50, 75), juce::Colour (0xff2b2b2b), 2));
    }
}

// A knob whose label is shown shares its height with the name below it.
TEST (WidgetKitKnob, LabelLiftsTheKnobAndPrintsTheName)
{
    Styled knob (juce::Slider::RotaryHorizontalVerticalDrag, 100, 100);
    knob.slider.setName ("Output");
    knob.slider.setShowLabel (true);
    const auto image = knob.paint (1.0, "knob_label");
    // Knob and label (22.4 high) centred together: the knob centre moves up to y = 38.8,
    // the top of the arc from y = 15 to y = 3.8.
    EXPECT_TRUE (test::near (image.getPixelAt (50, 4), track(), 8));
    // Where the top of the arc sat without a label, the moved knob's body now shows.
    EXPECT_TRUE (test::near (image.getPixelAt (50, 15), juce::Colour (0xff2b2b2b), 2));
    // Counts opaque, bright pixels in the bottom 26 rows, where the name is drawn.
    const auto labelText =
        test::countPixels (image, { 0, 74, 100, 26 }, [] (juce::Colour c) { return c.getAlpha() > 100 && c.getBrightness() > 0.6f; });
    EXPECT_GT (labelText, 20);
}

// The value text keeps every character, shrinks or takes two lines where one would not fit,
// and never leaves the knob's body for the arc. Painted with every colour but the text's
// transparent, so each lit pixel is text.
TEST (WidgetKitKnob, ValueTextStaysInsideTheBody)
{
    // smallestFont is the lowest font height the fitter may choose for the case; lines is the
    // number of lines it must use.
    struct Case
    {
        int width, height;
        bool showLabel;
        const char* text;
        float smallestFont;
        int lines;
    };
    // The last case, 30 x 40, is so small the text must shrink to 3 points and break over two
    // lines.
    const Case cases[] = {
        { 94, 116, false, "-59.9 dB \xc3\x98", 10.0f, 2 }, // a phase-inverted matrix gain
        { 94, 116, false, "-inf dB", 12.0f, 1 },
        { 140, 110, true, "20000.00 Hz", 10.0f, 2 },
        { 73, 124, true, "8000.0", 9.0f, 1 },
        { 80, 96, true, "3500.00", 9.0f, 1 },
        { 114, 124, true, "0.0 dB", 15.0f, 1 },
        { 30, 40, true, "-24.0 dB", 3.0f, 2 },
    };
    for (const auto& c : cases)
    {
        // Read as UTF-8 so any non-ASCII bytes in a case's text become the intended characters.
        const auto text = juce::String::fromUTF8 (c.text);
        SCOPED_TRACE (text + " in " + juce::String (c.width) + " x " + juce::String (c.height));
        Styled knob (juce::Slider::RotaryHorizontalVerticalDrag, c.width, c.height);
        knob.slider.setShowLabel (c.showLabel);
        knob.slider.setName ("Level");
        // Whatever the value, the knob shows exactly the case's text.
        knob.slider.textFromValueFunction = [text] (double) { return text; };
        for (auto id : { juce::Slider::rotarySliderFillColourId, juce::Slider::rotarySliderOutlineColourId, juce::Slider::trackColourId,
                         juce::Slider::thumbColourId })
            knob.slider.setColour (id, juce::Colours::transparentBlack);

        // The same geometry and fitter the look-and-feel uses, so the numbers checked here are the
        // ones the paint below draws with.
        const auto geometry = qorl::QorlLookAndFeel::knobGeometry (knob.slider.getLocalBounds(), c.showLabel);
        const auto fitted = qorl::QorlLookAndFeel::fitTextInDisc (text, geometry.textDisc, geometry.valueFontHeight);
        // Joining the lines with single blanks must give the text back, so the break may only fall
        // at a blank and nothing is dropped.
        EXPECT_EQ (fitted.lines.joinIntoString (" "), text) << "nothing cut";
        EXPECT_EQ (fitted.lines.size(), c.lines);
        EXPECT_GE (fitted.fontHeight, c.smallestFont);
        EXPECT_LE (fitted.fontHeight, geometry.valueFontHeight);

        const auto image =
            knob.paint (0.5, "knob_text_" + juce::String (c.width) + "_" + juce::String (c.height) + "_" + juce::String (c.lines));
        // The extra half pixel on the radius allows for antialiased pixels on the body's edge;
        // pixels are measured at their centres.
        const auto centre = geometry.body.getCentre();
        const auto radius = geometry.body.getWidth() / 2.0f + 0.5f;
        int inside = 0, outside = 0;
        // Only rows above the label area are scanned, so the name text never counts as outside.
        for (int y = 0; y < (int) geometry.labelArea.getY(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > 0)
                    ++(centre.getDistanceFrom ({ (float) x + 0.5f, (float) y + 0.5f }) <= radius ? inside : outside);
        EXPECT_GT (inside, 10);
        EXPECT_EQ (outside, 0);
    }
}

// A knob with zero height must paint nothing, not a degenerate arc.
TEST (WidgetKitKnob, EmptyAreaDrawsNothing)
{
    Styled knob (juce::Slider::RotaryHorizontalVerticalDrag, 100, 0);
    // The image is 10 high although the slider is drawn at height 0, so any stray drawing would
    // show.
    juce::Image image (juce::Image::ARGB, 100, 10, true);
    juce::Graphics g (image);
    knob.lookAndFeel.drawRotarySlider (g, 0, 0, 100, 0, 0.5f, 1.0f, 5.0f, knob.slider);
    EXPECT_EQ (test::countPixels (image, image.getBounds(), [] (juce::Colour c) { return c.getAlpha() > 0; }), 0);
}

// A 200 x 20 bar, sampled on a row above the value text and the thumb's clearance around it.
TEST (WidgetKitBar, HorizontalFillAndThumb)
{
    // row lists x positions on y = 1 with the colour expected there.
    struct Case
    {
        const char* name;
        double value;
        bool fromCentre;
        std::vector<std::pair<int, juce::Colour>> row;
    };
    // At 0.5 the fill runs to about x = 95, the thumb sits near 98 and black begins past 101. From
    // the centre, 0.75 fills right of the middle up to a thumb near 148, and 0.25 fills left of it
    // from a thumb near 51.
    const Case cases[] = {
        { "min", 0.0, false, { { 3, black() }, { 100, black() }, { 190, black() } } },
        { "half", 0.5, false, { { 50, track() }, { 95, track() }, { 98, thumb() }, { 101, black() }, { 150, black() } } },
        { "max", 1.0, false, { { 50, track() }, { 190, track() }, { 197, thumb() } } },
        { "centre_at_centre", 0.5, true, { { 50, black() }, { 100, thumb() }, { 102, thumb() }, { 104, black() }, { 150, black() } } },
        { "centre_above", 0.75, true, { { 50, black() }, { 98, black() }, { 125, track() }, { 148, thumb() }, { 151, black() } } },
        { "centre_below", 0.25, true, { { 25, black() }, { 51, thumb() }, { 75, track() }, { 101, black() }, { 150, black() } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Styled bar (juce::Slider::LinearHorizontal, 200, 20);
        bar.slider.getProperties().set ("drawFromCentre", c.fromCentre);
        const auto image = bar.paint (c.value, juce::String ("bar_") + c.name);
        // y = 1 lies above the value text, so only fill, thumb and background are sampled.
        for (const auto& [x, colour] : c.row)
            EXPECT_TRUE (test::near (image.getPixelAt (x, 1), colour, 6))
                << "x " << x << ": " << image.getPixelAt (x, 1).toDisplayString (true);
    }
}

// Although the slider asks for a left text box, the layout gives the whole 120 x 30 to the bar and
// none to a text box, because the bar shows its value itself.
TEST (WidgetKitBar, LayoutGivesTheBarsTheWholeComponent)
{
    qorl::QorlLookAndFeel lookAndFeel;
    for (auto style : { juce::Slider::LinearHorizontal, juce::Slider::LinearBarVertical })
    {
        juce::Slider slider (style, juce::Slider::TextBoxLeft);
        slider.setSize (120, 30);
        const auto layout = lookAndFeel.getSliderLayout (slider);
        EXPECT_EQ (layout.sliderBounds, juce::Rectangle<int> (0, 0, 120, 30));
        EXPECT_TRUE (layout.textBoxBounds.isEmpty());
    }
}

// At 0.75 of a 200-high bar the top of the fill is at y = 200 * (1 - 0.75) = 50: black above it,
// the brighter cap at 51 and the darker fill below.
TEST (WidgetKitBar, VerticalFillAndCap)
{
    Styled bar (juce::Slider::LinearBarVertical, 20, 200);
    auto image = bar.paint (0.75, "vbar_three_quarters");
    EXPECT_TRUE (test::near (image.getPixelAt (10, 20), black(), 2));
    EXPECT_TRUE (test::near (image.getPixelAt (10, 51), accent.brighter (0.4f), 4)) << "cap";
    EXPECT_TRUE (test::near (image.getPixelAt (10, 170), accent.darker (0.4f), 4)) << "fill";

    // At 0 there is no fill, neither in the middle nor at the bottom edge.
    image = bar.paint (0.0, "vbar_min");
    EXPECT_TRUE (test::near (image.getPixelAt (10, 170), black(), 2));
    EXPECT_TRUE (test::near (image.getPixelAt (10, 197), black(), 2));
}

// The readout is one line: sign, one decimal, then the unit after a blank.
TEST (WidgetKitBar, VerticalReadoutText)
{
    // value is formatted with suffix; text is the exact readout expected.
    struct Case
    {
        double value;
        const char* suffix;
        const char* text;
    };
    // Values that round to zero print as 0.0 without a minus, and 5.06 and -12.34 round to one
    // decimal. A suffix with or without a leading blank gets exactly one blank before it.
    const Case cases[] = {
        { -0.0004, "", "0.0" },   { 0.0009, " dB", "0.0 dB" }, { -12.34, " dB", "-12.3 dB" },
        { 0.002, "%", "+0.0 %" }, { 5.06, "dB", "+5.1 dB" },   { -24.0, "dB", "-24.0 dB" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (qorl::QorlLookAndFeel::verticalBarText (c.value, c.suffix), c.text) << c.value;
}

// A bar wide enough shows its readout at the size of a knob's name; a narrow one shrinks it
// rather than breaking it over lines or cutting the unit. Pixels of the text lie in one band.
TEST (WidgetKitBar, VerticalReadoutOnOneLine)
{
    // At 80 wide the readout keeps the full 16-point size; at 30 it must shrink.
    for (int width : { 80, 30 })
    {
        SCOPED_TRACE (width);
        Styled bar (juce::Slider::LinearBarVertical, width, 200);
        bar.slider.setRange (-24.0, 24.0);
        bar.slider.setTextValueSuffix ("dB");
        // Black fill and cap: only the text and the outline are light.
        bar.slider.setColour (juce::Slider::trackColourId, juce::Colours::black);
        const auto image = bar.paint (-24.0, "vbar_readout_" + juce::String (width));
        const auto text = qorl::QorlLookAndFeel::verticalBarText (-24.0, "dB");
        const auto font = qorl::QorlLookAndFeel::verticalBarFontHeight (text, (float) width, 200.0f);
        if (width == 80)
        {
            EXPECT_EQ (font, 16.0f);
        }
        // Two pixels of clearance on each side of the text.
        EXPECT_LE (juce::Font (font).getStringWidthFloat (text), (float) width - 4.0f);

        const auto light = [] (juce::Colour c) { return c.getBrightness() > 0.3f; };
        // Rows are scanned inside a 2-pixel inset so the light outline is not taken for text.
        const auto inner = image.getBounds().reduced (2);
        int top = image.getHeight(), bottom = 0;
        for (int y = inner.getY(); y < inner.getBottom(); ++y)
            if (test::countPixels (image, { inner.getX(), y, inner.getWidth(), 1 }, light) > 0)
            {
                top = juce::jmin (top, y);
                bottom = juce::jmax (bottom, y);
            }
        // All light rows must fit in the height of one line of the chosen font.
        EXPECT_LE (bottom - top + 1, (int) std::ceil (font) + 1) << "one line of text";
        // The text band is centred on y = 100, half of the bar's 200.
        EXPECT_NEAR ((top + bottom) / 2.0, 100.0, font / 2.0) << "centred in the bar";
    }
}

// Push buttons light up while down; toggles while on, and their down and highlight
// states change nothing.
TEST (WidgetKitButtons, FaceFollowsDownOrToggleState)
{
    // face samples the middle of the button.
    qorl::QorlLookAndFeel lookAndFeel;
    const auto face = [] (const juce::Image& image) { return image.getPixelAt (30, 15); };
    const auto render = [] (auto&& draw) {
        juce::Image image (juce::Image::ARGB, 100, 30, true);
        juce::Graphics g (image);
        draw (g);
        return image;
    };

    juce::TextButton push;
    push.setSize (100, 30);
    push.setColour (juce::TextButton::buttonColourId, accent);
    for (bool down : { false, true })
    {
        // The background colour argument is red, yet the expected face is accent-derived, so the
        // button's own buttonColourId decides the colour.
        const auto image = render ([&] (juce::Graphics& g) { lookAndFeel.drawButtonBackground (g, push, juce::Colours::red, true, down); });
        EXPECT_TRUE (test::near (face (image), down ? accent.brighter (0.7f) : accent.darker (0.7f), 3)) << down;
        EXPECT_TRUE (test::near (image.getPixelAt (2, 2), juce::Colours::transparentBlack, 0)) << "margin of 2 m";
    }

    // A toggle takes its face from tickColourId: darker when off, brighter when on.
    juce::ToggleButton toggle;
    toggle.setSize (100, 30);
    toggle.setColour (juce::ToggleButton::tickColourId, accent);
    for (bool on : { false, true })
    {
        toggle.setToggleState (on, juce::dontSendNotification);
        const auto idle = render ([&] (juce::Graphics& g) { lookAndFeel.drawToggleButton (g, toggle, false, false); });
        const auto pressed = render ([&] (juce::Graphics& g) { lookAndFeel.drawToggleButton (g, toggle, true, true); });
        EXPECT_TRUE (test::near (face (idle), on ? accent.brighter (0.7f) : accent.darker (0.7f), 3)) << on;
        // Drawing with highlight and down set must give the same face as idle.
        EXPECT_EQ (face (idle), face (pressed));
    }
}

TEST (WidgetKitSlider, BindsToItsParameterOrStaysPlain)
{
    // The rig's processor supplies the parameter state the sliders bind to.
    test::EditorRig rig;
    auto& state = rig.processor.apvts;

    // Name comes from the third argument; range and value come from the parameter, here -60 to 6.
    qorl::QorlSlider bound (state, "outputVolume", "Output");
    EXPECT_EQ (bound.getName(), "Output");
    EXPECT_EQ (bound.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_NE (bound.attachment, nullptr);
    EXPECT_EQ (bound.getMinimum(), -60.0);
    EXPECT_EQ (bound.getMaximum(), 6.0);
    // A synchronous notification writes the slider's value straight into the parameter.
    bound.setValue (-12.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (state.getRawParameterValue ("outputVolume")->load(), -12.0f);
    auto* parameter = state.getParameter ("outputVolume");
    // setValueNotifyingHost takes a normalised value, hence the conversion of -24.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (-24.0f));
    EXPECT_NEAR (bound.getValue(), -24.0, 1.0e-4) << "a change on the message thread moves the slider at once";

    // No assertion (assertions fail tests where they are logged), no binding, its own range.
    qorl::QorlSlider unbound (state, "noSuchParameter", "Ghost");
    // With no such parameter there is no attachment, and the slider keeps juce::Slider's default 0
    // to 10 range.
    EXPECT_EQ (unbound.attachment, nullptr);
    EXPECT_EQ (unbound.getName(), "Ghost");
    EXPECT_EQ (unbound.getMaximum(), 10.0);
    unbound.setValue (3.0);
    EXPECT_EQ (unbound.getValue(), 3.0);
}

// The value box is a desktop window: these need a display (scripts/test runs them under Xvfb).
TEST (WidgetKitSlider, ValueBoxSetsTheParameter)
{
    // Skipped rather than failed where no display exists.
    if (! test::haveDisplay())
        GTEST_SKIP() << "no display";
    test::EditorRig rig;
    auto& state = rig.processor.apvts;
    juce::Component window;
    window.setSize (200, 200);
    // On the desktop, so the value box opened from the slider can be a desktop window.
    window.addToDesktop (0);
    auto slider = std::make_unique<qorl::QorlSlider> (state, "outputVolume", "Output");
    slider->setBounds (10, 10, 60, 60);
    window.addAndMakeVisible (*slider);

    // A right press opens the box and drags nothing, also after a left drag.
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    // Builds a mouse event at (x, 30) in slider coordinates, pressed at (30, 30), with one click.
    const auto event = [&] (float x, juce::ModifierKeys mods, bool dragged) {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (source, { x, 30.0f }, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, slider.get(), slider.get(), now,
                                 { 30.0f, 30.0f }, now, 1, dragged);
    };
    const auto left = juce::ModifierKeys::leftButtonModifier, right = juce::ModifierKeys::rightButtonModifier;
    // A left drag comes first so the right press is checked after a real drag has happened.
    slider->mouseDown (event (30.0f, left, false));
    slider->mouseDrag (event (50.0f, left, true));
    slider->mouseUp (event (50.0f, {}, true));
    const auto before = slider->getValue();
    slider->mouseDown (event (30.0f, right, false));
    slider->mouseDrag (event (5.0f, right, true));
    slider->mouseUp (event (5.0f, {}, true));
    EXPECT_EQ (slider->getValue(), before);
    // The right press opened the value box: as wide as the 60-pixel slider, 20 high, centred on it
    // and showing the slider's own text for the value.
    auto* box = slider->getValueEditor();
    ASSERT_NE (box, nullptr);
    EXPECT_TRUE (box->isOnDesktop());
    EXPECT_EQ (box->getWidth(), 60) << "no wider than the slider";
    EXPECT_EQ (box->getHeight(), 20);
    EXPECT_EQ (box->getScreenBounds().getCentre(), slider->getScreenBounds().getCentre());
    EXPECT_EQ (box->getText(), slider->getTextFromValue (before));
    ASSERT_NE (box->getCurrentTextEditor(), nullptr);

    // Typing past the range sets the clamped value.
    box->getCurrentTextEditor()->setText ("9 dB");
    box->hideEditor (false);
    // Closing the box is waited for on the message loop.
    test::pumpUntil ([&] { return slider->getValueEditor() == nullptr; });
    EXPECT_FLOAT_EQ (state.getRawParameterValue ("outputVolume")->load(), 6.0f);
    EXPECT_EQ (slider->getValueEditor(), nullptr) << "closed after the edit";

    // Escape changes nothing.
    slider->showValueEditor();
    slider->getValueEditor()->getCurrentTextEditor()->setText ("-30");
    slider->getValueEditor()->hideEditor (true);
    test::pumpUntil ([&] { return slider->getValueEditor() == nullptr; });
    EXPECT_FLOAT_EQ (state.getRawParameterValue ("outputVolume")->load(), 6.0f);

    // On a named knob the box sits on the body, above the name, and is as wide as a
    // phase-inverted gain's text however narrow the knob.
    qorl::QorlSlider gain (state, "mtx_g_0_1", "Gain");
    gain.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    gain.setShowLabel (true);
    gain.setBounds (100, 10, 44, 90);
    window.addAndMakeVisible (gain);
    gain.setValue (-0.8, juce::sendNotificationSync);
    gain.showValueEditor();
    auto* gainBox = gain.getValueEditor();
    ASSERT_NE (gainBox, nullptr);
    const auto body = qorl::QorlLookAndFeel::knobGeometry (gain.getLocalBounds(), true).body;
    // Centred on the knob body's centre in screen coordinates, which lies above the knob's centre
    // because the name sits below.
    EXPECT_EQ (gainBox->getScreenBounds().getCentre(), gain.getScreenPosition() + body.getCentre().roundToInt());
    EXPECT_LT (gainBox->getScreenBounds().getCentreY(), gain.getScreenBounds().getCentreY());
    EXPECT_TRUE (gainBox->getText().endsWith (juce::String::fromUTF8 ("\xc3\x98")));
    // At least 10 pixels wider than its text, though the knob is only 44 wide.
    EXPECT_GE ((float) gainBox->getWidth(), gainBox->getFont().getStringWidthFloat (gainBox->getText()) + 10.0f);
    gainBox->hideEditor (true);
    test::pumpUntil ([&] { return gain.getValueEditor() == nullptr; });

    // The box goes with its slider.
    slider->showValueEditor();
    // SafePointer becomes null when the box is deleted, proving it is destroyed with the slider.
    juce::Component::SafePointer<juce::Label> open (slider->getValueEditor());
    ASSERT_NE (open.getComponent(), nullptr);
    slider.reset();
    EXPECT_EQ (open.getComponent(), nullptr);
    // Lets pending messages run while the window still exists.
    test::pumpMessages (50);
}

// A 40 x 100 vertical meter at -60..0 dB and the same meter lying down (100 x 40).
TEST (WidgetKitMeter, BarFollowsTheLevel)
{
    // filled counts accent pixels along the middle line of the meter.
    struct Case
    {
        float levelDb;
        int filled; // pixels of bar along the meter
    };
    // -30 dB is half of the -60..0 range, so 50 of 100 pixels; +3 dB clamps to all 100; below -60
    // dB and NaN fill nothing.
    const Case cases[] = { { -100.0f, 0 }, { -30.0f, 50 }, { 3.0f, 100 }, { std::numeric_limits<float>::quiet_NaN(), 0 } };
    for (bool horizontal : { false, true })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.levelDb) + (horizontal ? " horizontal" : " vertical"));
            qorl::VuMeterComponent meter;
            meter.horizontal = horizontal;
            meter.colour = accent;
            meter.levelDb = c.levelDb;
            meter.setSize (horizontal ? 100 : 40, horizontal ? 40 : 100);
            const auto image = test::snapshot (meter);
            // The middle column of the vertical meter or the middle row of the lying one.
            const auto along = horizontal ? juce::Rectangle<int> (0, 20, 100, 1) : juce::Rectangle<int> (20, 0, 1, 100);
            EXPECT_EQ (test::countPixels (image, along, accent, 0), c.filled);
            // Every pixel on the line that is not bar must be black.
            EXPECT_EQ (test::countPixels (image, along, juce::Colours::black, 0), 100 - c.filled);
        }
}

// A marker at -30 dB draws one white 40-pixel row at y = 50; markers at the ends of the range draw
// none.
TEST (WidgetKitMeter, MarkerOnlyInsideTheRange)
{
    for (float marker : { -60.0f, -30.0f, 0.0f })
    {
        qorl::VuMeterComponent meter;
        meter.markerDb = marker;
        meter.setSize (40, 100);
        const auto image = test::snapshot (meter);
        const auto white = test::countPixels (image, image.getBounds(), juce::Colours::white, 60);
        if (marker == -30.0f)
        {
            EXPECT_EQ (white, 40);
            EXPECT_EQ (test::countPixels (image, { 0, 50, 40, 1 }, juce::Colours::white, 60), 40) << "at y = 50";
        }
        else
        {
            EXPECT_EQ (white, 0) << marker;
        }
    }
}

// A 224 x 24 output meter: inner area (2, 2, 220, 20), -60..+6 dB, hot zone the last 20 px.
TEST (WidgetKitMeter, HorizontalFastSlowAndHotZone)
{
    // Captured by reference, so changing them before each snapshot changes what the meter reads.
    float fast = -100.0f, slow = -100.0f;
    qorl::HorizontalVuMeter meter ([&] { return fast; }, [&] { return slow; });
    meter.setSize (224, 24);
    const auto background = juce::Colours::black.brighter (0.2f);
    // The hot zone shows in this dimmed colour where no bar covers it.
    const auto zone = meter.hotColour.darker (1.5f);

    struct Case
    {
        float fast, slow;
        std::vector<std::pair<int, juce::Colour>> row;
    };
    // Over 220 pixels for 66 dB, -30 dB is 30 / 66 * 220 = 100 pixels, so the fast bar ends near x
    // = 102, between the checks at 101 and 104. 0 dB falls 200 pixels in, so the zone begins near
    // x = 202. At +1 dB the whole slow bar turns hot; at +0.5 dB it keeps its own colour. NaN
    // shows no fast bar, and +20 dB fills to the end.
    const Case cases[] = {
        { -100.0f, -100.0f, { { 3, background }, { 150, background }, { 201, background }, { 204, zone }, { 220, zone } } },
        { -30.0f,
          0.5f,
          { { 50, meter.fastColour },
            { 101, meter.fastColour },
            { 104, meter.slowColour },
            { 150, meter.slowColour },
            { 201, meter.slowColour },
            { 210, zone } } },
        { -30.0f, 1.0f, { { 50, meter.fastColour }, { 150, meter.hotColour }, { 203, meter.hotColour } } },
        { std::numeric_limits<float>::quiet_NaN(), -30.0f, { { 50, meter.slowColour }, { 150, background } } },
        { 20.0f, -100.0f, { { 150, meter.fastColour }, { 222, meter.fastColour }, { 223, meter.fastColour } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.fast) + " / " + juce::String (c.slow));
        fast = c.fast;
        slow = c.slow;
        const auto image = test::snapshot (meter);
        for (const auto& [x, colour] : c.row)
            EXPECT_TRUE (test::near (image.getPixelAt (x, 12), colour, 3))
                << "x " << x << ": " << image.getPixelAt (x, 12).toDisplayString (true);
        // The frame at x = 2 is dark grey in every case.
        EXPECT_TRUE (test::near (image.getPixelAt (2, 12), juce::Colours::darkgrey, 3)) << "frame";
    }

    // No inner height: nothing of the bars or the zone shows.
    fast = 0.0f;
    slow = 3.0f;
    // Height 4 less the 2-pixel border on each side leaves no inner height.
    meter.setSize (224, 4);
    const auto flat = test::snapshot (meter);
    EXPECT_EQ (test::countPixels (flat, flat.getBounds(), meter.fastColour, 10), 0);
    EXPECT_EQ (test::countPixels (flat, flat.getBounds(), meter.hotColour, 10), 0);
    EXPECT_EQ (test::countPixels (flat, flat.getBounds(), zone, 10), 0);
}

TEST (WidgetKitArrow, SelectArrowIsATrianglePointingRight)
{
    // A 20 x 20 box gives an arrow of full height, centred across.
    const auto arrow = qorl::selectArrowPath ({ 0.0f, 0.0f, 20.0f, 20.0f });
    const auto bounds = arrow.getBounds();
    EXPECT_NEAR (bounds.getHeight(), 20.0f, 0.01f);
    EXPECT_NEAR (bounds.getCentreX(), 10.0f, 0.01f);
    EXPECT_TRUE (arrow.contains (bounds.getX() + 1.0f, 10.0f));
    EXPECT_TRUE (arrow.contains (bounds.getRight() - 1.0f, 10.0f)) << "the tip is at the right, mid-height";
    EXPECT_FALSE (arrow.contains (bounds.getRight() - 1.0f, 2.0f));
    // A box of zero width gives an empty path.
    EXPECT_TRUE (qorl::selectArrowPath ({ 0.0f, 0.0f, 0.0f, 10.0f }).isEmpty());
}
