/*
 * Builds the panel of the first row whose name matches, on the given type prefix; an unmatched
 * name yields a bare juce::Component, so the caller always receives one panel.
 */
#include "ui/ModulePanelRow.h"

std::unique_ptr<juce::Component> makeModulePanel (const std::vector<ModulePanelRow>& rows, const juce::String& name,
                                                  juce::AudioProcessorValueTreeState& state, const juce::String& typePrefix)
{
    for (const auto& row : rows)
        if (row.name == name)
            return row.makeEditor (state, typePrefix);
    return std::make_unique<juce::Component>();
}
