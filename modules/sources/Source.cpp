/*
 * Defines the nine parameters every source shares and keeps the base's envelope, filter and
 * smoothers in step with them. assignCommonParameters binds each raw value, and
 * checkCommonParameters copies them in each block and retargets the smoothers. prepare sets the
 * rate-dependent parts and snaps the smoothers before handing the spec to the concrete source.
 */
#include "modules/sources/Source.h"

#include "core/EngineMath.h"
#include "core/ParameterTable.h"

namespace
{
using namespace brisquell;

// The keys double as indices into commonTable and into targets below, so their order must match
// both, and commonCount is their count.
enum CommonKey : int { attack, decay, sustain, release, cutoff, resonance, level, velLevel, velCutoff, commonCount };

constexpr std::array<ParameterSpec, commonCount> commonTable { {
    continuous (attack, "attack", " Attack", { 0.0f, 10.0f, 0.001f, 0.4f }, 0.01f),
    continuous (decay, "decay", " Decay", { 0.0f, 10.0f, 0.001f, 0.4f }, 0.1f),
    continuous (sustain, "sustain", " Sustain", { 0.0f, 1.0f, 0.001f, 1.0f }, 1.0f),
    continuous (release, "release", " Release", { 0.0f, 10.0f, 0.001f, 0.4f }, 0.2f),
    continuous (cutoff, "cutoff", " Cutoff", { 20.0f, 20000.0f, 0.1f, 0.25f }, 20000.0f),
    continuous (resonance, "resonance", " Resonance", { 0.1f, 10.0f, 0.001f, 0.3f }, 0.70710677f),
    continuous (level, "level", " Level", { -60.0f, 6.0f, 0.01f, 1.0f }, 0.0f),
    continuous (velLevel, "velLevel", " Vel>Level", { 0.0f, 1.0f, 0.001f, 1.0f }, 0.0f),
    continuous (velCutoff, "velCutoff", " Vel>Cutoff", { 0.0f, 1.0f, 0.001f, 1.0f }, 0.0f),
} };
static_assert (keysInOrder (commonTable));
} // namespace

void Source::addCommonParameters (ParameterList& params, const juce::String& prefix)
{
    brisquell::addParameters (params, commonTable, prefix, 0);
}

void Source::assignCommonParameters (ParamSource& source, const juce::String& prefix)
{
    // Listed in CommonKey order: the i-th pointer receives the value of row i of commonTable.
    const std::array<std::atomic<float>**, commonCount> targets { &attackValue,  &decayValue,    &sustainValue,
                                                                  &releaseValue, &cutoffValue,   &resonanceValue,
                                                                  &levelValue,   &velLevelValue, &velCutoffValue };
    brisquell::bindRawValues (targets, commonTable, source, prefix);
}

float Source::velocityScaledLevel() const noexcept
{
    // Velocity 1 leaves the level unchanged. With velLevel 0.5 and velocity 0.2 the factor is 0.5
    // × -0.8 + 1 = 0.6 of levelLinear.
    return (velLevel * (velocity - 1.0f) + 1.0f) * levelLinear;
}

float Source::velocityScaledCutoff() const noexcept
{
    // Worked in double: with velCutoff 1 and velocity 0.5, a 20 000 Hz cutoff becomes 10 000 Hz,
    // then is held between 20 Hz and 0.49 × rate.
    const auto x = ((double) velCutoff * ((double) velocity - 1.0) + 1.0) * (double) cutoff;
    // The lower bound wins: a rate so low that 0.49 x rate < 20 Hz still gets 20 Hz.
    return (float) (x < 20.0 ? 20.0 : std::min (x, 0.49 * spec.sampleRate));
}

void Source::checkCommonParameters()
{
    // While unbound, every field keeps its previous value.
    if (attackValue == nullptr)
        return;

    envelopeParameters = { attackValue->load(), decayValue->load(), sustainValue->load(), releaseValue->load() };
    cutoff = cutoffValue->load();
    resonance = resonanceValue->load();
    // Checked every sub-block, moved seldom: the power only when the level moved.
    if (const auto level = levelValue->load(); ! (level == levelSeen))
    {
        levelSeen = level;
        levelLinear = brisquell::decibelsToGain (level);
    }
    velLevel = velLevelValue->load();
    velCutoff = velCutoffValue->load();

    // Only the targets move here; the smoothers glide toward them over the 10 ms set in prepare.
    smoothedLevel.setTargetValue (velocityScaledLevel());
    smoothedCutoff.setTargetValue (velocityScaledCutoff());
    smoothedResonance.setTargetValue (resonance);
}

void Source::prepare (const juce::dsp::ProcessSpec& newSpec)
{
    spec = newSpec;
    envelope.setSampleRate (spec.sampleRate);
    envelope.setParameters (envelopeParameters);

    filter.prepare (spec);
    filter.setCutoffFrequency (juce::jlimit (20.0f, (float) (0.49 * spec.sampleRate), cutoff));
    filter.setResonance (resonance);
    filter.reset();

    renderBuffer.setSize (1, (int) spec.maximumBlockSize, false, true, false);

    // reset sets both the rate and a 10 ms ramp. The setCurrentAndTargetValue calls after it
    // remove any glide, so a fresh prepare starts exactly on target.
    for (auto* smoother : { &smoothedLevel, &smoothedCutoff, &smoothedResonance })
        smoother->reset (spec.sampleRate, 0.01);
    smoothedLevel.setCurrentAndTargetValue (velocityScaledLevel());
    smoothedCutoff.setCurrentAndTargetValue (velocityScaledCutoff());
    smoothedResonance.setCurrentAndTargetValue (resonance);

    prepareImpl (spec);
}
