/*
 * Keeps the table of source panels in SourceFactory's order and builds the panel of a named source
 * type through makeModulePanel.
 */
#include "ui/SourcePanelFactory.h"

#include "ui/CracksSourceComponent.h"
#include "ui/InputSourceComponent.h"
#include "ui/NoiseSourceComponent.h"
#include "ui/WavetableOscSourceComponent.h"

const std::vector<ModulePanelRow>& SourcePanelFactory::types()
{
    // Input L and Input R share InputSourceComponent; each is built on its own type prefix, so
    // each binds its own parameters.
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
    // An unknown name yields an empty component rather than nothing.
    return makeModulePanel (types(), name, state, typePrefix);
}
