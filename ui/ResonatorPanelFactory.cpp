/*
 * Lists the editor panel of each resonator type in one function-local table, built once on the
 * first call to types(). Knob panels come from a component class constructed on the tree and the
 * type prefix, and the types without parameters get a centred text label instead. makeEditor
 * builds the panel of the first row whose id matches.
 */
#include "ui/ResonatorPanelFactory.h"

#include "ui/BeamStringComponent.h"
#include "ui/ModalResonatorComponent.h"
#include "ui/WaveguideComponent.h"

namespace
{
// The factory lambda captures nothing, so each row builds a fresh Panel every time it is called.
template <typename Panel>
ResonatorPanelType makeRow (const char* id)
{
    return { id, [] (juce::AudioProcessorValueTreeState& state, const juce::String& typePrefix) {
                return std::unique_ptr<juce::Component> (std::make_unique<Panel> (state, typePrefix));
            } };
}

// Captures the pointer to the text, which holds only because every caller passes a string literal.
ResonatorPanelType makeInfoRow (const char* id, const char* text)
{
    return { id, [text] (juce::AudioProcessorValueTreeState&, const juce::String&) { return makeInfoComponent (text); } };
}
} // namespace

std::unique_ptr<juce::Component> makeInfoComponent (const juce::String& text)
{
    auto label = std::make_unique<juce::Label>();
    label->setText (text, juce::dontSendNotification);
    label->setJustificationType (juce::Justification::centred);
    return label;
}

const std::vector<ResonatorPanelType>& ResonatorPanelFactory::types()
{
    // Plate and Membrane share ModalResonatorComponent; their different type prefixes keep their
    // parameters apart.
    static const std::vector<ResonatorPanelType> registry {
        makeInfoRow ("Passthrough", "Passthrough (transparent)"),
        makeInfoRow ("Block", "Block (silent)"),
        makeRow<WaveguideComponent> ("Waveguide"),
        makeRow<ModalResonatorComponent> ("Plate"),
        makeRow<ModalResonatorComponent> ("Membrane"),
        makeRow<BeamStringComponent> ("BeamString"),
    };
    return registry;
}

std::unique_ptr<juce::Component> ResonatorPanelFactory::makeEditor (const juce::String& id,
                                                                    juce::AudioProcessorValueTreeState& state,
                                                                    const juce::String& typePrefix)
{
    for (const auto& row : types())
        if (row.id == id)
            return row.makeEditor (state, typePrefix);
    // An unknown id still yields one panel, so the panel list stays in step with the type list.
    return std::make_unique<juce::Component>();
}
