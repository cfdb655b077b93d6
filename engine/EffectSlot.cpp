#include "engine/EffectSlot.h"

#include "effects/EffectFactory.h"

EffectSlot::EffectSlot()
{
    for (const auto& row : EffectFactory::types())
        effects.push_back (row.create());
}

void EffectSlot::refreshSelection() noexcept
{
    if (typeValue != nullptr)
        index = (int) typeValue->load();
}

Effect* EffectSlot::selected() const noexcept
{
    return index >= 1 && index <= (int) effects.size() ? effects[(size_t) index - 1].get() : nullptr;
}
