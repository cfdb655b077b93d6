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

    // The three text lines of a vertical bar: sign, magnitude with one decimal, suffix.
    static juce::StringArray verticalBarLines (double value, const juce::String& suffix);

private:
    void drawHorizontalBar (juce::Graphics&, float x, float y, float w, float h, juce::Slider&);
    void drawVerticalBar (juce::Graphics&, float x, float y, float w, float h, juce::Slider&);
    static void drawPill (juce::Graphics&, juce::Component&, juce::Colour base, bool lit);
};

// The select arrow "▶" as a filled triangle pointing right, fitted into area. The default
// font has no glyph for it and would draw an empty box.
juce::Path selectArrowPath (juce::Rectangle<float> area);
void drawSelectArrow (juce::Graphics&, juce::Rectangle<float> area, juce::Colour);
} // namespace qorl
