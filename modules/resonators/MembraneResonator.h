#pragma once

#include "modules/resonators/ModalResonator.h"

class MembraneResonator : public ModalResonator
{
public:
    int collectCandidates (float f0, Candidate* out, int max) const override;
    // Along a row of the grid the frequency rises with the column.
    int sortedRunLength() const noexcept override { return rectangleGrid().perRow; }
    void refreshGains() noexcept override { refreshRectangleGains(); }
    float modeFrequency (int m, int n, float f0, float aspect) const override;
    // The same from the square of n / aspect.
    static float frequencyFrom (int m, float columnSquare, float f0, float aspect) noexcept;
    GainCompensation gainCompensation() const noexcept override { return { 0.02f, 64.0f }; }
};
