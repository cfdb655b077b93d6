#include "modules/sources/SourceFactory.h"

#include "modules/sources/CracksSource.h"
#include "modules/sources/InputLeftSource.h"
#include "modules/sources/InputRightSource.h"
#include "modules/sources/NoiseSource.h"
#include "modules/sources/WavetableOscSource.h"

namespace
{
template <typename SourceType>
SourceTypeInfo makeEntry (const char* name)
{
    // Panels arrive with the editor; until then a type has no panel of its own.
    return { name,
             [] { return std::unique_ptr<Source> (std::make_unique<SourceType>()); },
             [] (juce::AudioProcessorValueTreeState&, const juce::String&) { return std::unique_ptr<juce::Component>(); } };
}
} // namespace

const std::vector<SourceTypeInfo>& SourceFactory::types()
{
    static const std::vector<SourceTypeInfo> registry {
        makeEntry<WavetableOscSource> ("Wavetable"),
        makeEntry<NoiseSource> ("Noise"),
        makeEntry<CracksSource> ("Cracks"),
        makeEntry<InputLeftSource> ("Input L"),
        makeEntry<InputRightSource> ("Input R"),
    };
    return registry;
}

juce::StringArray SourceFactory::typeChoices()
{
    juce::StringArray choices { "Off" };
    for (const auto& row : types())
        choices.add (row.name);
    return choices;
}
