#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

// Small numeric rules the whole engine shares, kept in one place so that every
// change test and every dB conversion agrees.
namespace brisquell
{
// JUCE 7's approximatelyEqual calls -1 and -1.0000001 unequal; the engine's change
// tests need a relative tolerance so that a value read back from the tree does not
// trigger a rebuild.
inline bool approximatelyEqual (float a, float b) noexcept
{
    if (! (std::isfinite (a) && std::isfinite (b)))
        return a == b;

    const auto diff = std::abs (a - b);
    return diff <= std::numeric_limits<float>::min()
           || diff <= std::numeric_limits<float>::epsilon() * std::max (std::abs (a), std::abs (b));
}

// The floor below which a level control means silence (slot and mix levels, whose
// sliders end at -60 dB), and the floor of the effects, whose gain stages and detectors
// reach down to -100 dB.
inline constexpr float levelFloorDb = -60.0f;
inline constexpr float effectFloorDb = -100.0f;

// A ramp (a juce::SmoothedValue) moved on n samples exactly as n calls of getNextValue
// would move it, for a part that skips its work: the framework's skip rounds differently.
template <typename Ramp>
void stepRamp (Ramp& ramp, int n) noexcept
{
    for (int i = 0; i < n && ramp.isSmoothing(); ++i)
        ramp.getNextValue();
}

// Levels in dB become gains above the floor and silence at or below it.
inline float decibelsToGain (float dB, float floorDb = levelFloorDb) noexcept
{
    return dB > floorDb ? std::pow (10.0f, dB / 20.0f) : 0.0f;
}

// Gains become levels in dB, never below the floor; silence and anything not a
// number read as the floor.
inline float gainToDecibels (float gain, float floorDb = effectFloorDb) noexcept
{
    const auto dB = gain > 0.0f ? 20.0f * std::log10 (gain) : floorDb;
    return dB > floorDb ? dB : floorDb;
}
} // namespace brisquell
