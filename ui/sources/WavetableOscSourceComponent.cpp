#include "ui/sources/WavetableOscSourceComponent.h"

#include "modules/sources/WavetableLibrary.h"
#include "ui/ControlBinding.h"

WavetableOscSourceComponent::WavetableOscSourceComponent (juce::AudioProcessorValueTreeState& stateToUse, const juce::String& typePrefix)
    : state (stateToUse), prefix (typePrefix), common (stateToUse, typePrefix)
{
    // Lies over the slot's title and type box, which must stay clickable.
    setInterceptsMouseClicks (false, true);

    waveLabel.setText ("Wave", juce::dontSendNotification);
    waveLabel.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (waveLabel);
    waveBox.addItemList (WavetableLibrary::names(), 1);
    waveBox.setLookAndFeel (&lookAndFeel);
    addAndMakeVisible (waveBox);
    waveAttachment = bindComboBox (state, prefix + "_wave", waveBox);

    modeLabel.setText ("Mode", juce::dontSendNotification);
    modeLabel.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (modeLabel);
    modeBox.addItemList ({ "One-shot", "Loop" }, 1);
    modeBox.setLookAndFeel (&lookAndFeel);
    addAndMakeVisible (modeBox);
    modeAttachment = bindComboBox (state, prefix + "_mode", modeBox);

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
    const auto w = getWidth(), h = getHeight();
    // The slot's title and type box take the top 44 px of the left column.
    const auto top = juce::jmin (h, 44);
    const auto col = juce::jmin (w, 90);

    const auto rest = h - top;
    const auto half = juce::jmin (rest, rest / 2);
    const auto l = juce::jmin (half, 14);
    waveLabel.setBounds (0, top, col, l);
    waveBox.setBounds (0, top + l, col, juce::jmin (half - l, 24));

    const auto rest2 = rest - half;
    const auto m = juce::jmin (rest2, 14);
    modeLabel.setBounds (0, top + half, col, m);
    modeBox.setBounds (0, top + half + m, col, juce::jmin (rest2 - m, 24));

    const auto right = w - col;
    const auto t = juce::jmin (right, right / 10);
    tune->setBounds (col + 2, 2, juce::jmax (0, t - 4), juce::jmax (0, h - 4));
    common.setBounds (col + t, 0, right - t, h);
}
