/*
 * A modal resonator whose mode (m, n) rings at f0 (m^2 + (n/a)^2) / (1 + 1/a^2).
 */
#pragma once

#include "modules/resonators/ModalResonator.h"

class PlateResonator : public ModalResonator
{
public:
    int collectCandidates (float f0, Candidate* out, int max) const override;
    float modeFrequency (int m, int n, float f0, float aspect) const override;
};
