#pragma once

#include "ui/widgets/VuMeterComponent.h"

#include <atomic>
#include <cmath>

// The dynamics panels' meter: the gain the live effect applied, in dB, and whether it is on.
namespace gainreadout
{
// A gain of zero, below zero, not a number or at most -100 dB shows as the floor.
inline float levelDb (float linearGain) noexcept
{
    if (linearGain > 0.0f) // false for NaN
    {
        const auto decibels = 20.0f * std::log10 (linearGain);
        if (decibels > -100.0f)
            return decibels;
    }
    return -100.0f;
}

// One atomic load each; the meter repaints on its own timer.
template <typename Dynamics>
void show (qorl::VuMeterComponent& meter, const Dynamics& live, juce::Colour onColour) noexcept
{
    meter.colour = live.enabled.load (std::memory_order_relaxed) ? onColour : juce::Colour (0xff808080);
    meter.levelDb = levelDb (live.currentGain.load (std::memory_order_relaxed));
}
} // namespace gainreadout
