/*
 * Builds one source slot. The type box is filled from SourceFactory::typeChoices and bound to the
 * prefix's _type parameter. One panel is made for each SourceFactory::types row on the prefix
 * joined to the row name, and all of them start hidden. The box's onChange and the constructor's
 * last step show the panel for choice k + 1, and resized gives the wavetable panel the whole slot
 * but gives the others the area right of the type column.
 */
#include "ui/SourceSlotComponent.h"

#include "modules/sources/SourceFactory.h"
#include "ui/ControlBinding.h"
#include "ui/SourcePanelFactory.h"
#include "ui/WavetableOscSourceComponent.h"

SourceSlotComponent::SourceSlotComponent (juce::AudioProcessorValueTreeState& stateToUse, const juce::String& slotPrefix)
    : state (stateToUse), prefix (slotPrefix)
{
    title.setText (prefix, juce::dontSendNotification);
    title.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (title);

    // Item ids start at 1, since a combo box id of 0 means no selection; the choice index still
    // starts at 0.
    typeBox.addItemList (SourceFactory::typeChoices(), 1);
    typeBox.setLookAndFeel (&lookAndFeel);
    addAndMakeVisible (typeBox);
    // Bound after the items exist, so the stored choice has an entry to select.
    typeAttachment = bindComboBox (state, prefix + "_type", typeBox);

    for (const auto& row : SourceFactory::types())
    {
        // For a slot prefix "S1" and the row "Noise", the panel's prefix is "S1_Noise".
        auto panel = SourcePanelFactory::makeEditor (row.name, state, prefix + "_" + row.name);
        addChildComponent (*panel);
        panels.push_back (std::move (panel));
    }

    // The attachment changes the box on the message thread whenever the parameter moves
    // (editing, automation, programs, preset files), so the panel follows all of them.
    typeBox.onChange = [this] {
        showSelectedPanel();
        resized();
    };
    showSelectedPanel();
}

SourceSlotComponent::~SourceSlotComponent()
{
    typeBox.setLookAndFeel (nullptr);
}

void SourceSlotComponent::showSelectedPanel()
{
    // Choice 0 has no panel: it gives -1, and every panel hides.
    const auto selected = typeBox.getSelectedItemIndex() - 1;
    for (size_t k = 0; k < panels.size(); ++k)
        panels[k]->setVisible ((int) k == selected);
}

void SourceSlotComponent::paint (juce::Graphics& g)
{
    // Inset 2 px on each side and clamped at zero, so a slot narrower than 4 px draws an empty
    // rectangle instead of a negative one.
    const juce::Rectangle<float> area (2.0f, 2.0f, (float) juce::jmax (0, getWidth() - 4), (float) juce::jmax (0, getHeight() - 4));
    g.setColour (juce::Colours::black.withAlpha (0.25f));
    g.fillRoundedRectangle (area, 4.0f);
    g.setColour (juce::Colours::white.withAlpha (0.15f));
    g.drawRoundedRectangle (area, 4.0f, 1.0f);
}

void SourceSlotComponent::resized()
{
    // a and e are the inner width and height within a 6 px margin; b is the type column, at most
    // 90 px wide.
    const auto a = juce::jmax (0, getWidth() - 12);
    const auto e = juce::jmax (0, getHeight() - 12);
    const auto b = juce::jmin (a, 90);

    // In a 300 by 120 slot, a = 288, e = 108, b = 90 and th = 20; the type box is 24 high, and the
    // other panels start at x 96 and are 198 wide.
    const auto th = juce::jmin (e, 20);
    title.setBounds (6, 6, b, th);
    typeBox.setBounds (6, 6 + th, b, juce::jmin (e - th, 24));

    for (auto& panel : panels)
    {
        // The wavetable panel puts its own boxes under the type box, so it takes the whole slot.
        if (dynamic_cast<WavetableOscSourceComponent*> (panel.get()) != nullptr)
            panel->setBounds (6, 6, a, e);
        else
            panel->setBounds (6 + b, 6, a - b, e);
    }
}
