#include "ui/sources/SourceSlotComponent.h"

#include "modules/sources/SourceFactory.h"
#include "ui/sources/SourcePanelFactory.h"
#include "ui/sources/WavetableOscSourceComponent.h"

SourceSlotComponent::SourceSlotComponent (juce::AudioProcessorValueTreeState& stateToUse, const juce::String& slotPrefix)
    : ModuleSlotComponent (stateToUse, slotPrefix, SourceFactory::typeChoices(), 1)
{
    for (const auto& row : SourceFactory::types())
        addTypePanel (SourcePanelFactory::makeEditor (row.name, state, prefix + "_" + row.name));
    followTypeBox();
}

void SourceSlotComponent::resized()
{
    const auto a = juce::jmax (0, getWidth() - 12);
    const auto e = juce::jmax (0, getHeight() - 12);
    const auto b = juce::jmin (a, 90);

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
