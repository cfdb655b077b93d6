/*
 * Holds one row per source type name, each making that type's editor panel. Input L and Input R
 * share one panel class, told apart by their prefix. makeEditor looks up the name in the one
 * static registry.
 */
#include "ui/sources/SourcePanelFactory.h"

#include "ui/sources/CracksSourceComponent.h"
#include "ui/sources/InputSourceComponent.h"
#include "ui/sources/NoiseSourceComponent.h"
#include "ui/sources/WavetableOscSourceComponent.h"

const std::vector<ModulePanelRow>& SourcePanelFactory::types()
{
    // Built once on first use and shared by all calls. Lookup goes by name, so each name must be
    // unique here.
    static const std::vector<ModulePanelRow> registry {
        modulePanelRow<WavetableOscSourceComponent> ("Wavetable"), modulePanelRow<NoiseSourceComponent> ("Noise"),
        modulePanelRow<CracksSourceComponent> ("Cracks"),          modulePanelRow<InputSourceComponent> ("Input L"),
        modulePanelRow<InputSourceComponent> ("Input R"),
    };
    return registry;
}

std::unique_ptr<juce::Component> SourcePanelFactory::makeEditor (const juce::String& name, juce::AudioProcessorValueTreeState& state,
                                                                 const juce::String& typePrefix)
{
    return makeModulePanel (types(), name, state, typePrefix);
}
