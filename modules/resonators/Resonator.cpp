/*
 * Holds the settings every resonator type shares: coarse and fine tuning, and the release time of
 * the note gate. Each type adds and binds these through the helpers here. On each check it calls
 * checkCommonParameters to read the tuning, and updateGateCoefficient to turn the release time
 * into the one-pole coefficient that nextGate uses.
 */
#include "modules/resonators/Resonator.h"

#include "core/EngineMath.h"
#include "core/ParameterTable.h"

namespace
{
using namespace brisquell;

enum CommonKey : int { coarse, fine, commonCount };

constexpr std::array<ParameterSpec, commonCount> commonTable { {
    continuous (coarse, "coarse", " Coarse", { -12.0f, 12.0f, 1.0f, 1.0f }, 0.0f),
    continuous (fine, "fine", " Fine", { -1.0f, 1.0f, 0.001f, 1.0f }, 0.0f),
} };
static_assert (keysInOrder (commonTable));

constexpr auto noteRelSpec = continuous (0, "noteRel", " Note Rel", { 1.0f, 10000.0f, 0.1f, 0.3f }, 300.0f);
} // namespace

void Resonator::addCommonParameters (ParameterList& params, const juce::String& prefix)
{
    brisquell::addParameters (params, commonTable, prefix, 0);
}

void Resonator::addGateParameters (ParameterList& params, const juce::String& prefix)
{
    brisquell::addParameters (params, std::span (&noteRelSpec, 1), prefix, 0);
}

void Resonator::assignCommonParameters (ParamSource& source, const juce::String& prefix)
{
    brisquell::bindRawValues (std::array { &coarseValue, &fineValue }, commonTable, source, prefix);
}

void Resonator::assignGateParameters (ParamSource& source, const juce::String& prefix)
{
    noteRelValue = brisquell::rawValue (source, noteRelSpec, prefix);
}

float Resonator::tunedFrequency() const noexcept
{
    // Coarse and fine are both in semitones, so coarse 12 and fine 0 take a 110 Hz note to 220 Hz.
    return noteFrequency * std::pow (2.0f, (coarse + fine) / 12.0f);
}

bool Resonator::checkCommonParameters()
{
    // Until both are bound, the last tuning stays in use, so an unbound resonator still plays at
    // its note.
    if (fineValue != nullptr && coarseValue != nullptr)
    {
        fine = fineValue->load();
        coarse = coarseValue->load();
    }

    const auto f0 = tunedFrequency();
    // lastFrequency starts at -1, so the first check always reports a move.
    if (brisquell::approximatelyEqual (f0, lastFrequency))
        return false;

    lastFrequency = f0;
    return true;
}

void Resonator::updateGateCoefficient()
{
    if (noteRelValue == nullptr)
        return;
    // Checked every sub-block, moved rarely: the exponential only when it moved.
    const auto noteRel = noteRelValue->load();
    // The rate is compared as well, so a prepare at a new rate recomputes. The -1 and 0 starting
    // values make the first call always compute.
    if (noteRel == gateNoteRel && spec.sampleRate == gateRate)
        return;
    gateNoteRel = noteRel;
    gateRate = spec.sampleRate;
    // noteRel is in milliseconds, with a floor of 0.1 ms. At 300 ms and 48 kHz the coefficient is
    // 1 - exp(-1/14400), about 6.9e-5.
    const auto t = std::max (noteRel * 0.001f, 0.0001f);
    gateCoefficient = 1.0f - std::exp (-1.0f / ((float) spec.sampleRate * t));
}
