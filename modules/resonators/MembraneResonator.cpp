#include "modules/resonators/MembraneResonator.h"

int MembraneResonator::collectCandidates (float, Candidate*, int) const { return 0; } // TODO(resonators)

float MembraneResonator::modeFrequency (int, int, float f0, float) const { return f0; } // TODO(resonators)

float MembraneResonator::modeGainCompensation (float) const { return 1.0f; } // TODO(resonators)
