#include "modules/resonators/MembraneResonator.h"

#include <algorithm>
#include <cmath>

int MembraneResonator::collectCandidates (float f0, Candidate* out, int max) const
{
    return collectRectangleCandidates (f0, out, max, [] (int m, float s, float f, float a) { return frequencyFrom (m, s, f, a); });
}

// Waves under tension: frequency grows with the mode number itself. Numerator and
// denominator share their form so that mode (1, 1) is f0 exactly.
float MembraneResonator::modeFrequency (int m, int n, float f0, float a) const
{
    const auto column = (float) n / a;
    return frequencyFrom (m, column * column, f0, a);
}

float MembraneResonator::frequencyFrom (int m, float columnSquare, float f0, float a) noexcept
{
    const auto unit = 1.0f / a;
    return f0 * (std::sqrt ((float) (m * m) + columnSquare) / std::sqrt (1.0f + unit * unit));
}
