/*
 * Implements the static Lfo arithmetic, none of which keeps state.
 */
#include "engine/Lfo.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qorl
{
double Lfo::syncRateBeats (int index) noexcept
{
    return syncRates[std::clamp (index, 0, numSyncRates - 1)].beats;
}

float Lfo::wrapPhase (double phase) noexcept
{
    if (! std::isfinite (phase))
        return 0.0f;

    // Using floor rather than a remainder keeps the result non-negative: -0.25 - floor(-0.25) =
    // -0.25 + 1 = 0.75.
    const auto wrapped = (float) (phase - std::floor (phase));
    // A value just below a whole number rounds up to 1 in float.
    return wrapped < 1.0f ? wrapped : 0.0f;
}

float Lfo::shapeValue (int shape, float p) noexcept
{
    switch (shape)
    {
        // Rises from -1 at p = 0 to 1 at p = 0.5 and falls back to -1 at p = 1.
        case triangle: return p < 0.5f ? 4.0f * p - 1.0f : 3.0f - 4.0f * p;
        case square: return p < 0.5f ? 1.0f : -1.0f;
        case sawUp: return 2.0f * p - 1.0f;
        case sawDown: return 1.0f - 2.0f * p;
        default: return std::sin (2.0f * std::numbers::pi_v<float> * p);
    }
}
} // namespace qorl
