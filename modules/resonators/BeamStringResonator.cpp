#include "modules/resonators/BeamStringResonator.h"

namespace
{
void addFloat (ParameterList& params, const juce::String& prefix, const char* name, const char* suffix,
               juce::NormalisableRange<float> range, float defaultValue)
{
    params.push_back (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { Resonator::makeId (prefix, name), 0 },
                                                                   prefix + suffix, range, defaultValue));
}
} // namespace

void BeamStringResonator::addGeometryParameters (ParameterList& params, const juce::String& prefix)
{
    addFloat (params, prefix, "mix", " Str/Beam", { 0.0f, 1.0f, 0.001f, 1.0f }, 0.0f);
    addFloat (params, prefix, "inPos", " In Pos", { 0.02f, 0.98f, 0.001f, 1.0f }, 0.12f);
    addFloat (params, prefix, "outPos", " Out Pos", { 0.02f, 0.98f, 0.001f, 1.0f }, 0.85f);
}

void BeamStringResonator::assignGeometryParameters (ParamSource& source, const juce::String& prefix)
{
    mixValue = source.getRawParameterValue (makeId (prefix, "mix"));
    inPosValue = source.getRawParameterValue (makeId (prefix, "inPos"));
    outPosValue = source.getRawParameterValue (makeId (prefix, "outPos"));
}

bool BeamStringResonator::checkGeometryParameters() { return false; } // TODO(resonators)

int BeamStringResonator::collectCandidates (float, Candidate*, int) const { return 0; } // TODO(resonators)
