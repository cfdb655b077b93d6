/*
 * Builds one source slot. The base class owns the title, the type box and the panels, and this
 * class adds one panel per SourceFactory row, bound under the slot prefix, "_" and the row name.
 * resized carves the left column for the title and type box.
 */
#include "ui/sources/SourceSlotComponent.h"

#include "engine/SourceSlot.h"
#include "modules/sources/SourceFactory.h"
#include "ui/Layout.h"
#include "ui/sources/SourcePanelFactory.h"
#include "ui/sources/WavetableOscSourceComponent.h"

SourceSlotComponent::SourceSlotComponent (juce::AudioProcessorValueTreeState& stateToUse, const juce::String& slotPrefix)
    : ModuleSlotComponent (stateToUse, slotPrefix, SourceSlot::typeId (slotPrefix), 1)
{
    for (const auto& row : SourceFactory::types())
        addTypePanel (SourcePanelFactory::makeEditor (row.name, state, prefix + "_" + row.name));
    followTypeBox();
}

void SourceSlotComponent::resized()
{
    const auto whole = getLocalBounds().reduced (layout::slot::margin);
    layout::Carver area (whole);
    layout::Carver column (area.left (layout::slot::sourceColumn));
    title.setBounds (column.top (layout::slot::sourceTitleHeight));
    typeBox.setBounds (column.top (layout::comboHeight));

    for (auto& panel : panels)
    {
        // The wavetable panel puts its own boxes under the type box, so it takes the whole slot.
        if (dynamic_cast<WavetableOscSourceComponent*> (panel.get()) != nullptr)
            panel->setBounds (whole);
        else
            panel->setBounds (area.rest());
    }
}
