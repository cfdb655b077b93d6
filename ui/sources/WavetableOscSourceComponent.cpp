#include "ui/sources/WavetableOscSourceComponent.h"

#include "ui/ControlBinding.h"
#include "ui/Layout.h"

WavetableOscSourceComponent::WavetableOscSourceComponent (juce::AudioProcessorValueTreeState& stateToUse, const juce::String& typePrefix)
    : state (stateToUse), prefix (typePrefix), common (stateToUse, typePrefix)
{
    // Lies over the slot's title and type box, which must stay clickable.
    setInterceptsMouseClicks (false, true);

    waveAttachment = addChoice (waveLabel, "Wave", waveBox, "_wave");
    modeAttachment = addChoice (modeLabel, "Mode", modeBox, "_mode");

    // Its value arc starts at 0 semitones.
    tune = makeNamedKnob (state, prefix + "_tune", "Tune", lookAndFeel, true);
    addAndMakeVisible (*tune);

    addAndMakeVisible (common);
}

std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment>
WavetableOscSourceComponent::addChoice (juce::Label& label, const juce::String& text, juce::ComboBox& box, const juce::String& suffix)
{
    label.setText (text, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (label);
    box.setLookAndFeel (&lookAndFeel);
    addAndMakeVisible (box);
    return attachChoices (state, prefix + suffix, box);
}

WavetableOscSourceComponent::~WavetableOscSourceComponent()
{
    waveBox.setLookAndFeel (nullptr);
    modeBox.setLookAndFeel (nullptr);
    tune->setLookAndFeel (nullptr);
}

void WavetableOscSourceComponent::resized()
{
    layout::Carver area (getLocalBounds());
    layout::Carver column (area.left (layout::slot::sourceColumn));
    // The slot's title and type box lie above in the same column.
    column.skipTop (layout::slot::sourceTitleHeight + layout::comboHeight);

    const auto placeChoice = [] (juce::Rectangle<int> half, juce::Label& label, juce::ComboBox& box) {
        layout::Carver pair (half);
        label.setBounds (pair.top (layout::captionHeight));
        box.setBounds (pair.top (layout::comboHeight));
    };
    // Stacked from the top, one under the other as the resonator column's pieces are: split into
    // halves, a tall slot opened an empty band above "Mode".
    const auto pair = juce::jmin (layout::captionHeight + layout::comboHeight, column.rest().getHeight() / 2);
    placeChoice (column.top (pair), waveLabel, waveBox);
    placeChoice (column.top (pair), modeLabel, modeBox);

    tune->setBounds (area.left (area.rest().getWidth() / layout::leadingKnobShare).reduced (layout::controlInset));
    common.setBounds (area.rest());
}
