#include "ui/sources/WavetableOscSourceComponent.h"

#include "ui/ControlBinding.h"
#include "ui/Layout.h"

WavetableOscSourceComponent::WavetableOscSourceComponent (juce::AudioProcessorValueTreeState& stateToUse, const juce::String& typePrefix)
    : state (stateToUse), prefix (typePrefix), common (stateToUse, typePrefix)
{
    // Lies over the slot's title and type box, which must stay clickable.
    setInterceptsMouseClicks (false, true);

    waveLabel.setText ("Wave", juce::dontSendNotification);
    waveLabel.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (waveLabel);
    waveBox.setLookAndFeel (&lookAndFeel);
    addAndMakeVisible (waveBox);
    waveAttachment = attachChoices (state, prefix + "_wave", waveBox);

    modeLabel.setText ("Mode", juce::dontSendNotification);
    modeLabel.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (modeLabel);
    modeBox.setLookAndFeel (&lookAndFeel);
    addAndMakeVisible (modeBox);
    modeAttachment = attachChoices (state, prefix + "_mode", modeBox);

    // Its value arc starts at 0 semitones.
    tune = makeNamedKnob (state, prefix + "_tune", "Tune", lookAndFeel, true);
    addAndMakeVisible (*tune);

    addAndMakeVisible (common);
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
    placeChoice (column.top (column.rest().getHeight() / 2), waveLabel, waveBox);
    placeChoice (column.rest(), modeLabel, modeBox);

    tune->setBounds (area.left (area.rest().getWidth() / layout::leadingKnobShare).reduced (layout::controlInset));
    common.setBounds (area.rest());
}
