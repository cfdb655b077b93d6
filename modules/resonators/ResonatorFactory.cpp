/*
 * Keeps the one list of resonator types, built on first use, with each row pairing an id, a
 * factory for a fresh instance and an optional display label. The type choices and indexOf both
 * walk this list, so a row's position is the index a choice parameter stores and the order the
 * editor's panel table follows.
 */
#include "modules/resonators/ResonatorFactory.h"

#include "modules/resonators/BeamStringResonator.h"
#include "modules/resonators/BlockResonator.h"
#include "modules/resonators/MembraneResonator.h"
#include "modules/resonators/PassthroughResonator.h"
#include "modules/resonators/PlateResonator.h"
#include "modules/resonators/WaveguideResonator.h"

namespace
{
// The lambda upcasts to unique_ptr<Resonator>, so every row's create has the same signature.
template <typename ResonatorType>
ResonatorTypeInfo makeEntry (const char* id, const char* label)
{
    // A type's panel belongs to the editor, in a table of its own kept in this order.
    return { id, [] { return std::unique_ptr<Resonator> (std::make_unique<ResonatorType>()); }, label };
}
} // namespace

const std::vector<ResonatorTypeInfo>& ResonatorFactory::types()
{
    static const std::vector<ResonatorTypeInfo> registry {
        makeEntry<PassthroughResonator> ("Passthrough", ""),
        makeEntry<BlockResonator> ("Block", ""),
        makeEntry<WaveguideResonator> ("Waveguide", ""),
        makeEntry<PlateResonator> ("Plate", "Plate rect."),
        makeEntry<MembraneResonator> ("Membrane", "Membrane rect."),
        makeEntry<BeamStringResonator> ("BeamString", "Beam / String"),
    };
    return registry;
}

juce::StringArray ResonatorFactory::typeChoices()
{
    juce::StringArray choices;
    // Rows with an empty label show their id, as Passthrough, Block and Waveguide do.
    for (const auto& row : types())
        choices.add (row.label.isNotEmpty() ? row.label : row.id);
    return choices;
}

int ResonatorFactory::indexOf (const juce::String& id)
{
    const auto& rows = types();
    // A linear scan where the first match wins. An unknown id gives -1, which the caller must
    // handle.
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].id == id)
            return (int) i;
    return -1;
}
