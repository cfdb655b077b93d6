/*
 * Supplies the editor's fixed colours, per-slot accent lookups clamped to four entries, a
 * recursive pass that tints descendant controls from one accent, and painters for slot frames and
 * the window gradient.
 */
#include "ui/BrisquellTheme.h"

#include "ui/Layout.h"

#include <array>

const juce::Colour BrisquellTheme::tabButton { 0xff262633 };
const juce::Colour BrisquellTheme::modulation { 0xff8aa0b8 };

juce::Colour BrisquellTheme::sourceColour (int i)
{
    static const std::array<juce::Colour, 4> colours { juce::Colour (0xffe8833a), juce::Colour (0xffd9b13a), juce::Colour (0xffe0586f),
                                                       juce::Colour (0xffd06fd0) };
    // Out-of-range indices are clamped: -1 gives the first colour, 7 the fourth.
    return colours[(size_t) juce::jlimit (0, 3, i)];
}

juce::Colour BrisquellTheme::resonatorColour (int i)
{
    static const std::array<juce::Colour, 4> colours { juce::Colour (0xff35c0c0), juce::Colour (0xff4a90e0), juce::Colour (0xff8fc73e),
                                                       juce::Colour (0xffb164d6) };
    // Clamped the same way as sourceColour.
    return colours[(size_t) juce::jlimit (0, 3, i)];
}

void BrisquellTheme::applyAccent (juce::Component& root, juce::Colour accent)
{
    for (auto* child : root.getChildren())
    {
        // A child matching none of the three types keeps its colours, but its own children are
        // still visited.
        if (auto* slider = dynamic_cast<juce::Slider*> (child))
        {
            slider->setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (0xff2b2b2b));
            slider->setColour (juce::Slider::rotarySliderOutlineColourId, accent.darker (1.6f));
            slider->setColour (juce::Slider::trackColourId, accent);
            slider->setColour (juce::Slider::thumbColourId, accent.brighter (0.4f));
        }
        else if (auto* box = dynamic_cast<juce::ComboBox*> (child))
        {
            box->setColour (juce::ComboBox::outlineColourId, accent.darker (0.4f));
            box->setColour (juce::ComboBox::arrowColourId, accent.brighter (0.3f));
        }
        else if (auto* toggle = dynamic_cast<juce::ToggleButton*> (child))
        {
            toggle->setColour (juce::ToggleButton::tickColourId, accent);
            toggle->setColour (juce::ToggleButton::tickDisabledColourId, accent.withAlpha (0.4f));
        }
        // Recursion runs for every child, matched or not, so controls nested in sub-panels are
        // reached; root itself is never tinted.
        applyAccent (*child, accent);
    }
}

void BrisquellTheme::paintFrame (juce::Graphics& g, juce::Rectangle<int> bounds, float outlineAlpha)
{
    // The frame sits frameInset (2 px) inside bounds on every side: a 100 × 40 area yields a 96 ×
    // 36 frame at (2, 2).
    const auto frame = bounds.reduced (layout::frameInset).toFloat();
    g.setColour (juce::Colours::black.withAlpha (0.25f));
    g.fillRoundedRectangle (frame, layout::frameCorner);
    g.setColour (juce::Colours::white.withAlpha (outlineAlpha));
    g.drawRoundedRectangle (frame, layout::frameCorner, 1.0f);
}

void BrisquellTheme::paintBackground (juce::Graphics& g, int width, int height)
{
    const juce::Colour base (0xff262640);
    // Three darkenings by 0.4 give the bottom-left end of the gradient; the top-right end is base
    // itself.
    const auto dark = base.darker (0.4f).darker (0.4f).darker (0.4f);
    g.setGradientFill (juce::ColourGradient (dark, 0.0f, (float) height, base, (float) width, 0.0f, false));
    g.fillRect (0, 0, width, height);
}
