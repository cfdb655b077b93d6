#pragma once

#include "effects/Effect.h"

// One effect slot: one instance of every effect type; the type parameter picks the one
// that runs, and an instance switched away keeps its state until it is picked again.
class EffectSlot
{
public:
    EffectSlot();

    void refreshSelection() noexcept;
    Effect* selected() const noexcept;

    std::vector<std::unique_ptr<Effect>> effects;
    std::atomic<float>* typeValue = nullptr;
    int index = 0;
};
