#include "modules/resonators/PlateResonator.h"

int PlateResonator::collectCandidates (float, Candidate*, int) const { return 0; } // TODO(resonators)

float PlateResonator::modeFrequency (int, int, float f0, float) const { return f0; } // TODO(resonators)

