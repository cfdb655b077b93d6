#pragma once

#include "ui/ModuleSlotComponent.h"

// One source slot of the Sources tab: its prefix, the type box and the panel of the selected
// type; choice 0 is "Off" and shows none, row k of SourceFactory::types() shows for choice k + 1.
class SourceSlotComponent : public ModuleSlotComponent
{
public:
    SourceSlotComponent (juce::AudioProcessorValueTreeState& state, const juce::String& prefix);

    void resized() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SourceSlotComponent)
};
