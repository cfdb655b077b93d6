/*
 * Keeps one instance of each source type per slot and picks the playing one from a type choice
 * where 0 is Off and choice k plays the factory's k-th type, stored at index k-1. Each type's
 * parameters are named under the slot prefix joined to that type's name, in the factory's order.
 */
#include "engine/SourceSlot.h"

#include "core/ParameterTable.h"
#include "modules/sources/SourceFactory.h"

namespace
{
// "Off" then the type names: choice 0 plays nothing.
constexpr auto typeSpec = brisquell::choice (0, "type", " Type", &SourceFactory::typeChoices, 0);
} // namespace

SourceSlot::SourceSlot()
{
    for (const auto& row : SourceFactory::types())
        sources.push_back (row.create());
}

juce::String SourceSlot::typeId (const juce::String& slotPrefix)
{
    return brisquell::makeId (slotPrefix, typeSpec.name);
}

void SourceSlot::addParameters (ParameterList& params, const juce::String& slotPrefix)
{
    params.push_back (brisquell::createParameter (typeSpec, slotPrefix, slotPrefix, 0));
    for (const auto& row : SourceFactory::types())
        row.create()->addParametersToLayout (params, brisquell::makeId (slotPrefix, row.name));
}

void SourceSlot::assignParameters (ParamSource& source, const juce::String& slotPrefix)
{
    typeValue = brisquell::rawValue (source, typeSpec, slotPrefix);
    const auto& rows = SourceFactory::types();
    for (size_t k = 0; k < sources.size(); ++k)
        sources[k]->assignParameters (source, brisquell::makeId (slotPrefix, rows[k].name));
}

void SourceSlot::checkParameters()
{
    // Not clamped here: selected returns null for any value outside 1 to sources.size().
    if (typeValue != nullptr)
        index = (int) typeValue->load();
    if (auto* source = selected())
        source->checkParameters();
}

Source* SourceSlot::selected() const noexcept
{
    // Example: with three types, index 2 plays sources[1], while 0 or 4 plays nothing.
    return index >= 1 && index <= (int) sources.size() ? sources[(size_t) index - 1].get() : nullptr;
}
