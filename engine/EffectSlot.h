#pragma once

#include "effects/Effect.h"

#include <cstdint>

// One effect slot: one instance of every effect type; the type parameter picks the one
// that runs, and an instance switched away keeps its state until it is picked again.
class EffectSlot
{
public:
    EffectSlot();

    void refreshSelection() noexcept;
    Effect* selected() const noexcept;

    // Runs the selected instance and remembers that it has a tail to drop.
    void process (juce::AudioBuffer<float>& buffer);
    // Drops the tail of every instance that has run since its last reset, selected or not: a
    // type switched away keeps its tail, and a later patch that picks it again must start it
    // from silence. Instances that never ran are left alone, so the cost stays with what played.
    void resetSounded();

    std::vector<std::unique_ptr<Effect>> effects;
    std::atomic<float>* typeValue = nullptr;
    int index = 0;

private:
    // A bit per instance, in table order.
    std::uint32_t soundedSinceReset = 0;
};
