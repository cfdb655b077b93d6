#include "ui/effects/EffectPanel.h"

#include "ui/ControlBinding.h"

namespace
{
float readoutWidth (juce::Component* component)
{
    auto* bar = dynamic_cast<juce::Slider*> (component);
    if (bar == nullptr || bar->getSliderStyle() != juce::Slider::LinearBarVertical)
        return 0.0f;
    return (float) qorl::QorlLookAndFeel::verticalBarReadoutWidth (*bar);
}

// The width an item of a row needs for the vertical bars it holds: a bar's own readout, or for a
// column of a caption over a bar, the bar's with its margins.
float readoutWidth (const juce::FlexItem& item)
{
    auto least = readoutWidth (item.associatedComponent);
    if (auto* column = item.associatedFlexBox; column != nullptr && column->flexDirection == juce::FlexBox::Direction::column)
        for (const auto& inner : column->items)
            least = juce::jmax (least, readoutWidth (inner.associatedComponent) + inner.margin.left + inner.margin.right);
    return least;
}

// After a layout: fixes every item of a row that came out narrower than its bars' readouts at
// that width, so a second layout gives it exactly that and the rest to the others by their
// weights. Returns whether anything was fixed.
bool widenBars (juce::FlexBox& box)
{
    auto widened = false;
    for (auto& item : box.items)
    {
        if (box.flexDirection == juce::FlexBox::Direction::row)
            if (const auto least = readoutWidth (item); least > 0.0f && item.currentBounds.getWidth() < least - 0.5f)
            {
                item.flexGrow = 0.0f;
                item.minWidth = least;
                widened = true;
            }
        if (item.associatedFlexBox != nullptr)
            widened = widenBars (*item.associatedFlexBox) || widened;
    }
    return widened;
}
} // namespace

EffectPanel::EffectPanel (juce::AudioProcessorValueTreeState& tree, const juce::String& typePrefix, const Style& panelStyle,
                          const juce::String& onSuffix)
    : apvts (tree), prefix (typePrefix), style (panelStyle)
{
    addAndMakeVisible (titleLabel);
    titleLabel.setText (style.title, juce::dontSendNotification);
    titleLabel.setJustificationType (juce::Justification::centred);
    titleLabel.setFont (juce::Font (16.0f, juce::Font::bold));

    addAndMakeVisible (onButton);
    onButton.setLookAndFeel (&panelLookAndFeel);
    onButton.setColour (juce::ToggleButton::tickColourId, style.tick);
    onAttachment = attachIfPresent (apvts, prefix + onSuffix, onButton);
}

EffectPanel::~EffectPanel()
{
    releaseLookAndFeel (*this);
}

void EffectPanel::releaseLookAndFeel (juce::Component& component)
{
    for (auto* child : component.getChildren())
    {
        if (&child->getLookAndFeel() == &panelLookAndFeel)
            child->setLookAndFeel (nullptr);
        releaseLookAndFeel (*child);
    }
}

juce::Colour EffectPanel::darkenedTint (juce::Colour tint, int darkeningSteps)
{
    for (int i = 0; i < darkeningSteps; ++i)
        tint = tint.darker (0.4f);
    return tint;
}

juce::ColourGradient EffectPanel::backgroundGradient (float w, float h, juce::Colour tint, int darkeningSteps)
{
    // The two ends are the feet of the perpendiculars from the bottom-left and top-right
    // corners onto the line through the origin across the main diagonal, so those corners
    // get exactly the two colours and every line parallel to the diagonal is one colour.
    const auto d2 = juce::jmax (w * w + h * h, 1.0e-6f);
    const juce::Point<float> p1 { -w * h * h / d2, w * w * h / d2 };
    const juce::Point<float> p2 { w * h * h / d2, -w * w * h / d2 };
    return juce::ColourGradient (darkenedTint (tint, darkeningSteps), p1, tint, p2, false);
}

void EffectPanel::paint (juce::Graphics& g)
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return;
    g.setGradientFill (backgroundGradient ((float) getWidth(), (float) getHeight(), style.tint, style.darkeningSteps));
    g.fillRect (getLocalBounds());
}

void EffectPanel::setSliderColours (juce::Slider& slider, juce::Colour colour)
{
    slider.setColour (juce::Slider::trackColourId, colour.darker (0.4f));
    slider.setColour (juce::Slider::thumbColourId, colour);
    slider.setColour (juce::Slider::rotarySliderOutlineColourId, colour.darker (2.0f));
}

void EffectPanel::setSliderColoursSchemeB (juce::Slider& slider, juce::Colour colour)
{
    slider.setColour (juce::Slider::trackColourId, colour);
    slider.setColour (juce::Slider::thumbColourId, colour);
    slider.setColour (juce::Slider::rotarySliderOutlineColourId, colour.darker (1.0f));
}

void EffectPanel::setSliderColours (juce::Slider& slider, juce::Colour colour, Scheme scheme)
{
    if (scheme == Scheme::a)
        setSliderColours (slider, colour);
    else
        setSliderColoursSchemeB (slider, colour);
}

void EffectPanel::setupKnob (qorl::QorlSlider& slider, const juce::String& caption, double minimum, double maximum, double initial,
                             juce::Colour colour, Scheme scheme)
{
    setupKnob (slider, caption, colour, scheme);
    slider.setRange (minimum, maximum, 0.0);
    slider.setValue (initial, juce::sendNotificationAsync);
}

void EffectPanel::setupKnob (qorl::QorlSlider& slider, const juce::String& caption, juce::Colour colour, Scheme scheme)
{
    addAndMakeVisible (slider);
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setTooltip (caption);
    slider.setName (caption);
    slider.setShowLabel (true);
    slider.setLookAndFeel (&panelLookAndFeel);
    setSliderColours (slider, colour, scheme);
}

void EffectPanel::setupBar (qorl::QorlSlider& slider, const juce::String& caption, double minimum, double maximum, double initial,
                            const juce::String& suffix, juce::Colour colour, Scheme scheme)
{
    setupBar (slider, caption, colour, scheme);
    slider.setRange (minimum, maximum, 0.0);
    slider.setValue (initial, juce::sendNotificationAsync);
    slider.setTextValueSuffix (suffix);
}

void EffectPanel::setupBar (qorl::QorlSlider& slider, const juce::String& caption, juce::Colour colour, Scheme scheme)
{
    addAndMakeVisible (slider);
    slider.setSliderStyle (juce::Slider::LinearBarVertical);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 50, 15);
    slider.setTooltip (caption);
    slider.setLookAndFeel (&panelLookAndFeel);
    setSliderColours (slider, colour, scheme);
}

void EffectPanel::setupCaption (juce::Label& label, const juce::String& caption)
{
    addAndMakeVisible (label);
    label.setText (caption, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
}

void EffectPanel::attach (qorl::QorlSlider& slider, const juce::String& suffix)
{
    slider.attachment = attachIfPresent (apvts, prefix + suffix, slider);
}

std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> EffectPanel::attach (juce::ComboBox& box,
                                                                                             const juce::String& suffix)
{
    return attachIfPresent (apvts, prefix + suffix, box);
}

std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment>
EffectPanel::setupChoice (juce::ComboBox& box, const juce::String& tooltip, const juce::String& suffix)
{
    addAndMakeVisible (box);
    box.setTooltip (tooltip);
    return attachChoices (apvts, prefix + suffix, box);
}

juce::Rectangle<float> EffectPanel::layoutArea() const
{
    return getLocalBounds().reduced (layout::effectPanel::inset).toFloat();
}

juce::FlexBox EffectPanel::headerRow (float onWeight, juce::Component* right, float rightWeight, Margins rightMargins)
{
    auto row = rowBox();
    row.items.add (flexItem (onButton, onWeight));
    row.items.add (flexItem (titleLabel, 1.0f));
    if (right != nullptr)
        row.items.add (flexItem (*right, rightWeight, rightMargins));
    return row;
}

void EffectPanel::layOutColumn (std::initializer_list<juce::FlexItem> rows)
{
    auto outer = columnBox();
    for (const auto& row : rows)
        outer.items.add (row);
    outer.performLayout (layoutArea());
    // A vertical bar never ends narrower than its widest readout at the size of the knobs'
    // names: a readout squeezed smaller than the captions beside it, or broken over lines, is
    // hard to read. Where the weights leave a bar less, it gets that width and the others share
    // the rest.
    if (widenBars (outer))
        outer.performLayout (layoutArea());
}

juce::FlexBox EffectPanel::rowBox()
{
    return {};
}

juce::FlexBox EffectPanel::columnBox()
{
    juce::FlexBox box;
    box.flexDirection = juce::FlexBox::Direction::column;
    return box;
}

juce::FlexBox EffectPanel::labelAbove (juce::Component& label, float labelWeight, juce::Component& control, float controlWeight,
                                       Margins controlMargins)
{
    auto column = columnBox();
    column.items.add (flexItem (label, labelWeight));
    column.items.add (flexItem (control, controlWeight, controlMargins));
    return column;
}

juce::FlexItem EffectPanel::flexItem (juce::Component& component, float grow, Margins m)
{
    return juce::FlexItem (component).withFlex (grow, 1.0f, 0.0f).withMargin ({ m.top, m.right, m.bottom, m.left });
}

juce::FlexItem EffectPanel::flexItem (juce::FlexBox& box, float grow, Margins m)
{
    return juce::FlexItem (box).withFlex (grow, 1.0f, 0.0f).withMargin ({ m.top, m.right, m.bottom, m.left });
}
