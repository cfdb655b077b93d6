#include "modules/sources/Source.h"

#include "core/EngineMath.h"

namespace
{
struct CommonParameter
{
    const char* name;
    const char* suffix;
    float minimum, maximum, step, skew, defaultValue;
};

constexpr CommonParameter commonParameters[] = {
    { "attack", " Attack", 0.0f, 10.0f, 0.001f, 0.4f, 0.01f },
    { "decay", " Decay", 0.0f, 10.0f, 0.001f, 0.4f, 0.1f },
    { "sustain", " Sustain", 0.0f, 1.0f, 0.001f, 1.0f, 1.0f },
    { "release", " Release", 0.0f, 10.0f, 0.001f, 0.4f, 0.2f },
    { "cutoff", " Cutoff", 20.0f, 20000.0f, 0.1f, 0.25f, 20000.0f },
    { "resonance", " Resonance", 0.1f, 10.0f, 0.001f, 0.3f, 0.70710677f },
    { "level", " Level", -60.0f, 6.0f, 0.01f, 1.0f, 0.0f },
    { "velLevel", " Vel>Level", 0.0f, 1.0f, 0.001f, 1.0f, 0.0f },
    { "velCutoff", " Vel>Cutoff", 0.0f, 1.0f, 0.001f, 1.0f, 0.0f },
};
} // namespace

void Source::addCommonParameters (ParameterList& params, const juce::String& prefix)
{
    for (const auto& p : commonParameters)
        params.push_back (std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID { makeId (prefix, p.name), 0 },
            prefix + p.suffix,
            juce::NormalisableRange<float> (p.minimum, p.maximum, p.step, p.skew),
            p.defaultValue));
}

void Source::assignCommonParameters (ParamSource& source, const juce::String& prefix)
{
    std::atomic<float>** targets[] = { &attackValue, &decayValue, &sustainValue, &releaseValue, &cutoffValue,
                                       &resonanceValue, &levelValue, &velLevelValue, &velCutoffValue };
    for (size_t i = 0; i < std::size (commonParameters); ++i)
        *targets[i] = source.getRawParameterValue (makeId (prefix, commonParameters[i].name));
}

float Source::velocityScaledLevel() const noexcept
{
    return (velLevel * (velocity - 1.0f) + 1.0f) * levelLinear;
}

float Source::velocityScaledCutoff() const noexcept
{
    const auto x = ((double) velCutoff * ((double) velocity - 1.0) + 1.0) * (double) cutoff;
    // The lower bound wins: a rate so low that 0.49 x rate < 20 Hz still gets 20 Hz.
    return (float) (x < 20.0 ? 20.0 : std::min (x, 0.49 * spec.sampleRate));
}

void Source::checkCommonParameters()
{
    if (attackValue == nullptr)
        return;

    envelopeParameters = { attackValue->load(), decayValue->load(), sustainValue->load(), releaseValue->load() };
    cutoff = cutoffValue->load();
    resonance = resonanceValue->load();
    levelLinear = brisquell::decibelsToGain (levelValue->load());
    velLevel = velLevelValue->load();
    velCutoff = velCutoffValue->load();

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
    filter.setType (juce::dsp::StateVariableTPTFilterType::lowpass);
    filter.setCutoffFrequency (juce::jlimit (20.0f, (float) (0.49 * spec.sampleRate), cutoff));
    filter.setResonance (resonance);
    filter.reset();

    renderBuffer.setSize (1, (int) spec.maximumBlockSize, false, true, false);

    for (auto* smoother : { &smoothedLevel, &smoothedCutoff, &smoothedResonance })
        smoother->reset (spec.sampleRate, 0.01);
    smoothedLevel.setCurrentAndTargetValue (velocityScaledLevel());
    smoothedCutoff.setCurrentAndTargetValue (velocityScaledCutoff());
    smoothedResonance.setCurrentAndTargetValue (resonance);

    prepareImpl (spec);
}
