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

// Levels in dB become gains above the floor and silence at or below it.
inline float decibelsToGain (float dB, float floorDb = -60.0f) noexcept
{
    return dB > floorDb ? std::pow (10.0f, dB / 20.0f) : 0.0f;
}
} // namespace brisquell
