#include "modules/resonators/PlateResonator.h"

int PlateResonator::collectCandidates (float f0, Candidate* out, int max) const
{
    return collectRectangleCandidates (f0, out, max, [] (int m, float s, float f, float a) { return frequencyFrom (m, s, f, a); });
}

// Bending waves: frequency grows with the square of the mode number. Numerator and
// denominator share their form so that mode (1, 1) is f0 exactly.
float PlateResonator::modeFrequency (int m, int n, float f0, float a) const
{
    const auto column = (float) n / a;
    return frequencyFrom (m, column * column, f0, a);
}

float PlateResonator::frequencyFrom (int m, float columnSquare, float f0, float a) noexcept
{
    const auto unit = 1.0f / a;
    return f0 * (((float) (m * m) + columnSquare) / (1.0f + unit * unit));
}
