/*
 * Holds one instance of each factory type and runs the one the 1-based type value selects, so 0
 * runs none. Each instance that runs gets its bit set, so resetSounded resets only those that
 * played.
 */
#include "engine/EffectSlot.h"

#include "effects/EffectFactory.h"

EffectSlot::EffectSlot()
{
    for (const auto& row : EffectFactory::types())
        effects.push_back (row.create());
    // The sounded mask has 32 bits, one per instance.
    jassert (effects.size() <= 32);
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

void EffectSlot::process (juce::AudioBuffer<float>& buffer)
{
    if (auto* effect = selected())
    {
        effect->process (buffer);
        soundedSinceReset |= 1u << (index - 1);
    }
}

void EffectSlot::resetSounded()
{
    for (size_t k = 0; k < effects.size(); ++k)
        if ((soundedSinceReset >> k) & 1u)
            effects[k]->reset();
    soundedSinceReset = 0;
}
