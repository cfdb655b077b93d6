/*
 * Holds one row per resonator type id, each making that type's editor panel. Passthrough and Block
 * get a centred text line because they have no parameters. Plate and Membrane share
 * ModalResonatorComponent and are told apart only by the type prefix. makeEditor looks up the id
 * in the one static registry.
 */
#include "ui/resonators/ResonatorPanelFactory.h"

#include "ui/resonators/BeamStringComponent.h"
#include "ui/resonators/ModalResonatorComponent.h"
#include "ui/resonators/WaveguideComponent.h"

namespace
{
// The captured text points at a string literal, so it outlives the lambda. The state and prefix
// the row is called with go unused because an info line binds nothing.
ModulePanelRow makeInfoRow (const char* id, const char* text)
{
    return { id, [text] (juce::AudioProcessorValueTreeState&, const juce::String&) { return makeInfoComponent (text); } };
}
} // namespace

// A plain label bound to no parameter. Its text is set without notification since nothing listens
// yet.
std::unique_ptr<juce::Component> makeInfoComponent (const juce::String& text)
{
    auto label = std::make_unique<juce::Label>();
    label->setText (text, juce::dontSendNotification);
    label->setJustificationType (juce::Justification::centred);
    return label;
}

const std::vector<ModulePanelRow>& ResonatorPanelFactory::types()
{
    // Built once on first use and shared by every call. Lookup goes by id, so each id must be
    // unique here.
    static const std::vector<ModulePanelRow> registry {
        makeInfoRow ("Passthrough", "Passthrough (transparent)"), makeInfoRow ("Block", "Block (silent)"),
        modulePanelRow<WaveguideComponent> ("Waveguide"),         modulePanelRow<ModalResonatorComponent> ("Plate"),
        modulePanelRow<ModalResonatorComponent> ("Membrane"),     modulePanelRow<BeamStringComponent> ("BeamString"),
    };
    return registry;
}

std::unique_ptr<juce::Component> ResonatorPanelFactory::makeEditor (const juce::String& id, juce::AudioProcessorValueTreeState& state,
                                                                    const juce::String& typePrefix)
{
    return makeModulePanel (types(), id, state, typePrefix);
}
