#pragma once

#include "ui/Layout.h"
#include "ui/widgets/QorlLookAndFeel.h"
#include "ui/widgets/QorlSlider.h"
#include "ui/widgets/VuMeterComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>

using PanelMargins = layout::Margins;

// What every effect panel shares: the tinted diagonal background, the bold title, the "On"
// pill bound to the effect's on parameter, the slider set-up family with its two colouring
// schemes, parameter binding that tolerates a missing id, and the flex-box helpers that lay
// out inside the bounds reduced by 5.
//
// The look-and-feel lives in this base, so it is built before and destroyed after every
// control a derived panel declares; the destructor also takes it off every control still
// using it, so no control can outlive it holding a dangling style.
class EffectPanel : public juce::Component
{
public:
    struct Style
    {
        juce::String title;
        juce::Colour tint;      // the top-right corner of the background
        int darkeningSteps = 3; // the bottom-left corner is the tint darkened by 0.4 this many times
        juce::Colour tick;      // the "On" pill
    };

    // Scheme A: track = colour darker(0.4), thumb = colour, outline = colour darker(2.0).
    // Scheme B: track = thumb = colour, outline = colour darker(1.0).
    enum class Scheme { a, b };

    using Margins = PanelMargins;

    // onSuffix is the effect's on parameter, as in "_Comp_On".
    EffectPanel (juce::AudioProcessorValueTreeState& apvts, const juce::String& prefix, const Style& style, const juce::String& onSuffix);
    ~EffectPanel() override;

    void paint (juce::Graphics&) override;

    const Style& getStyle() const noexcept { return style; }

    // The background: a linear gradient across the top-left to bottom-right diagonal, the
    // bottom-left corner in the darkened tint, the top-right corner in the tint.
    static juce::ColourGradient backgroundGradient (float width, float height, juce::Colour tint, int darkeningSteps);
    static juce::Colour darkenedTint (juce::Colour tint, int darkeningSteps);

    static void setSliderColours (juce::Slider&, juce::Colour);        // scheme A
    static void setSliderColoursSchemeB (juce::Slider&, juce::Colour); // scheme B
    static void setSliderColours (juce::Slider&, juce::Colour, Scheme);

    // A knob with its caption as name, tooltip and label. With a range, the range and the
    // initial value hold until the slider is bound; without one the parameter brings its own.
    void setupKnob (qorl::QorlSlider&, const juce::String& caption, double minimum, double maximum, double initial, juce::Colour,
                    Scheme = Scheme::a);
    void setupKnob (qorl::QorlSlider&, const juce::String& caption, juce::Colour, Scheme);
    // A vertical bar; the caption is only its tooltip.
    void setupBar (qorl::QorlSlider&, const juce::String& caption, double minimum, double maximum, double initial,
                   const juce::String& suffix, juce::Colour, Scheme = Scheme::a);
    void setupBar (qorl::QorlSlider&, const juce::String& caption, juce::Colour, Scheme);
    // A caption label above a bar, centred.
    void setupCaption (juce::Label&, const juce::String& caption);

    // Binding by suffix; an id that the tree lacks leaves the control free.
    void attach (qorl::QorlSlider&, const juce::String& suffix);
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> attach (juce::ComboBox&, const juce::String& suffix);
    // Adds a choice box holding the parameter's own choices, with its tooltip and binding.
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> setupChoice (juce::ComboBox&, const juce::String& tooltip,
                                                                                         const juce::String& suffix);

    // The area the flex boxes fill: the local bounds reduced by 5, clamped at zero.
    juce::Rectangle<float> layoutArea() const;
    // The header row: the "On" pill, the title (weight 1) and, on some panels, a control at the right.
    juce::FlexBox headerRow (float onWeight, juce::Component* right = nullptr, float rightWeight = 0.0f, Margins rightMargins = {});
    // Lays the rows out as the panel's outer column inside layoutArea().
    void layOutColumn (std::initializer_list<juce::FlexItem> rows);
    static juce::FlexBox rowBox();
    static juce::FlexBox columnBox();
    // A label over its control, the column shared by their weights.
    static juce::FlexBox labelAbove (juce::Component& label, float labelWeight, juce::Component& control, float controlWeight,
                                     Margins controlMargins = {});
    // Flex-basis 0, shrink 1, no fixed size: free space is shared by the grow weights.
    static juce::FlexItem flexItem (juce::Component&, float grow, Margins = {});
    static juce::FlexItem flexItem (juce::FlexBox&, float grow, Margins = {});

    juce::AudioProcessorValueTreeState& apvts;
    const juce::String prefix;

protected:
    // Declared before the controls, destroyed after them.
    qorl::QorlLookAndFeel panelLookAndFeel;

public:
    juce::ToggleButton onButton { "On" };
    qorl::TitleText titleLabel;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> onAttachment;

private:
    void releaseLookAndFeel (juce::Component&);

    Style style;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectPanel)
};
