#include "ui/SourcePanelFactory.h"

#include "ui/CracksSourceComponent.h"
#include "ui/InputSourceComponent.h"
#include "ui/NoiseSourceComponent.h"
#include "ui/WavetableOscSourceComponent.h"

namespace
{
template <typename Panel>
SourcePanelType makeRow (const char* name)
{
    return { name, [] (juce::AudioProcessorValueTreeState& state, const juce::String& typePrefix) {
                return std::unique_ptr<juce::Component> (std::make_unique<Panel> (state, typePrefix));
            } };
}
} // namespace

const std::vector<SourcePanelType>& SourcePanelFactory::types()
{
    static const std::vector<SourcePanelType> registry {
        makeRow<WavetableOscSourceComponent> ("Wavetable"),
        makeRow<NoiseSourceComponent> ("Noise"),
        makeRow<CracksSourceComponent> ("Cracks"),
        makeRow<InputSourceComponent> ("Input L"),
        makeRow<InputSourceComponent> ("Input R"),
    };
    return registry;
}

std::unique_ptr<juce::Component> SourcePanelFactory::makeEditor (const juce::String& name,
                                                                 juce::AudioProcessorValueTreeState& state,
                                                                 const juce::String& typePrefix)
{
    for (const auto& row : types())
        if (row.name == name)
            return row.makeEditor (state, typePrefix);
    return std::make_unique<juce::Component>();
}
