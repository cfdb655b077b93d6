#include "engine/SynthSound.h"
