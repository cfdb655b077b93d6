/*
 * Registers, binds and checks the three geometry parameters of the string-beam blend, and lists
 * the blend's candidate modes for the modal resonator, each a frequency and a weight for where the
 * mode is excited and picked up.
 */
#include "modules/resonators/BeamStringResonator.h"

#include "core/EngineMath.h"
#include "core/ParameterTable.h"

#include <algorithm>
#include <cmath>

namespace
{
using namespace brisquell;

using B = BeamStringResonator::BeamParams;

constexpr std::array<ParameterSpec, B::count> geometryTable { {
    continuous (B::mix, "mix", " Str/Beam", { 0.0f, 1.0f, 0.001f, 1.0f }, 0.0f),
    continuous (B::inPos, "inPos", " In Pos", { 0.02f, 0.98f, 0.001f, 1.0f }, 0.12f),
    continuous (B::outPos, "outPos", " Out Pos", { 0.02f, 0.98f, 0.001f, 1.0f }, 0.85f),
} };
static_assert (keysInOrder (geometryTable));
} // namespace

void BeamStringResonator::addGeometryParameters (ParameterList& params, const juce::String& prefix)
{
    brisquell::addParameters (params, geometryTable, prefix, 0);
}

void BeamStringResonator::assignGeometryParameters (ParamSource& source, const juce::String& prefix)
{
    brisquell::bindParameters (beamParameters, geometryTable, source, prefix);
}

bool BeamStringResonator::checkGeometryParameters()
{
    bool changed = false;
    for (auto [parameter, field] : { std::pair { B::mix, &mix }, std::pair { B::inPos, &inPos }, std::pair { B::outPos, &outPos } })
        changed |= beamParameters[(size_t) parameter].changed (*field);
    return changed;
}

// String modes at k f0, beam modes at k^2 f0, blended under one square root. The list
// runs one candidate past the top of the band so that the rebuild sees where it ends.
int BeamStringResonator::collectCandidates (float f0, Candidate* out, int max) const
{
    constexpr float pi = 3.1415927f;
    // Candidates stop just under Nyquist, for example at 23520 Hz for a 48 kHz sample rate.
    const auto limit = 0.49f * (float) spec.sampleRate;
    const auto mu = std::clamp (mix, 0.0f, 1.0f);

    int written = 0;
    for (int k = 1; k <= max; ++k)
    {
        const auto kf = (float) k;
        // mix 0 gives k f0 and mix 1 gives k^2 f0; at mix 0.5 the second mode sits at 2 sqrt(2.5)
        // f0, about 3.16 f0.
        const auto frequency = f0 * kf * std::sqrt ((1.0f - mu) + mu * kf * kf);
        // Each position weights the mode by sqrt(2) sin(pi k x): with inPos 0.5 every even mode
        // gets a weight of 0.
        out[written++] = { frequency, (1.4142135f * std::sin (pi * kf * inPos)) * (1.4142135f * std::sin (pi * kf * outPos)) };
        if (frequency > limit)
            break;
    }
    return written;
}
