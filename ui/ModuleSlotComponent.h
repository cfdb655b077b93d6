#pragma once

#include "ui/widgets/QorlLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

// What a source slot and a resonator slot share: the prefix as title, the type box bound to
// the slot's type parameter, and one panel per type of the module's factory. Every panel
// exists at once; the type parameter decides which one shows.
class ModuleSlotComponent : public juce::Component
{
public:
    // firstPanelChoice: the type box's choice index that shows panel 0 (1 when choice 0 is "Off").
    ModuleSlotComponent (juce::AudioProcessorValueTreeState& state, const juce::String& prefix, const juce::String& typeParameterId,
                         int firstPanelChoice);
    ~ModuleSlotComponent() override;

    void paint (juce::Graphics&) override;

    juce::AudioProcessorValueTreeState& state;
    const juce::String prefix;

protected:
    // Built before and destroyed after every control of a derived slot.
    qorl::QorlLookAndFeel lookAndFeel;

public:
    juce::Label title;
    juce::ComboBox typeBox;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> typeAttachment;
    // One per row of the module's factory, in row order.
    std::vector<std::unique_ptr<juce::Component>> panels;

protected:
    // The panel of the next factory row, hidden until its type is chosen.
    void addTypePanel (std::unique_ptr<juce::Component> panel);
    // Shows the chosen type's panel now and whenever the type changes; after the last panel.
    void followTypeBox();

private:
    void showSelectedPanel();

    const int firstPanelChoice;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModuleSlotComponent)
};
