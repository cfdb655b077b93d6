#include "modules/resonators/PlateResonator.h"

int PlateResonator::collectCandidates (float f0, Candidate* out, int max) const
{
    return collectRectangleCandidates (f0, out, max, [this] (int m, int n, float f, float a) { return PlateResonator::modeFrequency (m, n, f, a); });
}

// Bending waves: frequency grows with the square of the mode number. Numerator and
// denominator share their form so that mode (1, 1) is f0 exactly.
float PlateResonator::modeFrequency (int m, int n, float f0, float a) const
{
    const auto column = (float) n / a;
    const auto unit = 1.0f / a;
    return f0 * (((float) (m * m) + column * column) / (1.0f + unit * unit));
}
