/*
 * Builds, once, the list of source types on offer, each a name with a function that creates a
 * fresh instance. It also derives the choice list, whose first entry is no source.
 */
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
    // A type's panel belongs to the editor, in a table of its own kept in this order.
    return { name, [] { return std::unique_ptr<Source> (std::make_unique<SourceType>()); } };
}
} // namespace

const std::vector<SourceTypeInfo>& SourceFactory::types()
{
    // Row order fixes each name's choice index in typeChoices, one more than its position here.
    static const std::vector<SourceTypeInfo> registry {
        makeEntry<WavetableOscSource> ("Wavetable"), makeEntry<NoiseSource> ("Noise"),        makeEntry<CracksSource> ("Cracks"),
        makeEntry<InputLeftSource> ("Input L"),      makeEntry<InputRightSource> ("Input R"),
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
