/*
 * Holds what the source and resonator slots share. The constructor titles the slot with its prefix
 * and binds the type box to the type parameter. A derived slot then adds one panel per factory row
 * through addTypePanel and calls followTypeBox last, so that exactly the panel matching the
 * current choice is visible and the box's later changes keep it so.
 */
#include "ui/ModuleSlotComponent.h"

#include "ui/BrisquellTheme.h"
#include "ui/ControlBinding.h"

ModuleSlotComponent::ModuleSlotComponent (juce::AudioProcessorValueTreeState& stateToUse, const juce::String& slotPrefix,
                                          const juce::String& typeParameterId, int firstChoice)
    : state (stateToUse), prefix (slotPrefix), firstPanelChoice (firstChoice)
{
    title.setText (prefix, juce::dontSendNotification);
    title.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (title);

    typeBox.setLookAndFeel (&lookAndFeel);
    addAndMakeVisible (typeBox);
    // The choices and the selection come from the type parameter, so the box shows the stored type
    // before any panel exists.
    typeAttachment = attachChoices (state, typeParameterId, typeBox);
}

ModuleSlotComponent::~ModuleSlotComponent()
{
    // Detaches the box from the slot's look-and-feel, so the box never refers to it while the slot
    // is torn down.
    typeBox.setLookAndFeel (nullptr);
}

void ModuleSlotComponent::addTypePanel (std::unique_ptr<juce::Component> panel)
{
    // Added hidden; only showSelectedPanel makes a panel visible.
    addChildComponent (*panel);
    panels.push_back (std::move (panel));
}

// Must run after the last addTypePanel, or the panels added later stay hidden until the type next
// changes.
void ModuleSlotComponent::followTypeBox()
{
    // The attachment changes the box on the message thread whenever the parameter moves
    // (editing, automation, programs, preset files), so the panel follows all of them.
    typeBox.onChange = [this] {
        showSelectedPanel();
        resized();
    };
    showSelectedPanel();
}

void ModuleSlotComponent::showSelectedPanel()
{
    // Shifts the choice index onto the panel index; with firstPanelChoice 1, choice 0 gives -1 and
    // choice 3 gives panel 2. No selection (index -1) also matches no panel, so every panel hides.
    const auto selected = typeBox.getSelectedItemIndex() - firstPanelChoice;
    for (size_t k = 0; k < panels.size(); ++k)
        panels[k]->setVisible ((int) k == selected);
}

void ModuleSlotComponent::paint (juce::Graphics& g)
{
    // A frame over the whole slot at 0.15, drawn beneath the children.
    BrisquellTheme::paintFrame (g, getLocalBounds(), 0.15f);
}
