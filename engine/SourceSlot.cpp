#include "engine/SourceSlot.h"

#include "modules/sources/SourceFactory.h"

SourceSlot::SourceSlot()
{
    for (const auto& row : SourceFactory::types())
        sources.push_back (row.create());
}

void SourceSlot::assignParameters (ParamSource& source, const juce::String& slotPrefix)
{
    typeValue = source.getRawParameterValue (slotPrefix + "_type");
    const auto& rows = SourceFactory::types();
    for (size_t k = 0; k < sources.size(); ++k)
        sources[k]->assignParameters (source, brisquell::makeId (slotPrefix, rows[k].name));
}

void SourceSlot::checkParameters()
{
    if (typeValue != nullptr)
        index = (int) typeValue->load();
    if (auto* source = selected())
        source->checkParameters();
}

Source* SourceSlot::selected() const noexcept
{
    return index >= 1 && index <= (int) sources.size() ? sources[(size_t) index - 1].get() : nullptr;
}
