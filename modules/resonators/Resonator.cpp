#include "modules/resonators/Resonator.h"

#include "core/EngineMath.h"

void Resonator::addFloatParameter (ParameterList& params, const juce::String& prefix, const char* name, const char* suffix,
                                   juce::NormalisableRange<float> range, float defaultValue)
{
    params.push_back (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { makeId (prefix, name), 0 },
                                                                   prefix + suffix, range, defaultValue));
}

void Resonator::addCommonParameters (ParameterList& params, const juce::String& prefix)
{
    addFloatParameter (params, prefix, "coarse", " Coarse", { -12.0f, 12.0f, 1.0f, 1.0f }, 0.0f);
    addFloatParameter (params, prefix, "fine", " Fine", { -1.0f, 1.0f, 0.001f, 1.0f }, 0.0f);
}

void Resonator::addGateParameters (ParameterList& params, const juce::String& prefix)
{
    addFloatParameter (params, prefix, "noteRel", " Note Rel", { 1.0f, 10000.0f, 0.1f, 0.3f }, 300.0f);
}

void Resonator::assignCommonParameters (ParamSource& source, const juce::String& prefix)
{
    fineValue = source.getRawParameterValue (makeId (prefix, "fine"));
    coarseValue = source.getRawParameterValue (makeId (prefix, "coarse"));
}

float Resonator::tunedFrequency() const noexcept
{
    return noteFrequency * std::pow (2.0f, (coarse + fine) / 12.0f);
}

bool Resonator::checkCommonParameters()
{
    if (fineValue != nullptr && coarseValue != nullptr)
    {
        fine = fineValue->load();
        coarse = coarseValue->load();
    }

    const auto f0 = tunedFrequency();
    if (brisquell::approximatelyEqual (f0, lastFrequency))
        return false;

    lastFrequency = f0;
    return true;
}

void Resonator::updateGateCoefficient()
{
    if (noteRelValue == nullptr)
        return;
    const auto t = std::max (noteRelValue->load() * 0.001f, 0.0001f);
    gateCoefficient = 1.0f - std::exp (-1.0f / ((float) spec.sampleRate * t));
}
