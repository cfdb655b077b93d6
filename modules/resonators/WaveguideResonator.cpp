#include "modules/resonators/WaveguideResonator.h"

namespace
{
void addFloat (ParameterList& params, const juce::String& prefix, const char* name, const char* suffix,
               juce::NormalisableRange<float> range, float defaultValue)
{
    params.push_back (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { Resonator::makeId (prefix, name), 0 },
                                                                   prefix + suffix, range, defaultValue));
}
} // namespace

void WaveguideResonator::addParametersToLayout (ParameterList& params, const juce::String& prefix)
{
    addCommonParameters (params, prefix);
    addGateParameters (params, prefix);
    addFloat (params, prefix, "fbGainOn", " Feedback On", { 0.0f, 1.0f, 0.0001f, 3.0f }, 0.995f);
    addFloat (params, prefix, "fbGainOff", " Feedback Off", { 0.0f, 1.0f, 0.0001f, 3.0f }, 0.9f);
    addFloat (params, prefix, "fbCutoffOn", " FB Cutoff On", { 200.0f, 20000.0f, 0.1f, 0.25f }, 8000.0f);
    addFloat (params, prefix, "fbCutoffOff", " FB Cutoff Off", { 200.0f, 20000.0f, 0.1f, 0.25f }, 2000.0f);
    addFloat (params, prefix, "inPos", " In Pos", { 0.02f, 0.98f, 0.001f, 1.0f }, 0.12f);
    addFloat (params, prefix, "outPos", " Out Pos", { 0.02f, 0.98f, 0.001f, 1.0f }, 0.85f);
    addFloat (params, prefix, "dispersion", " Dispersion", { 0.0f, 1.0f, 0.001f, 1.0f }, 0.0f);
}

void WaveguideResonator::assignParameters (ParamSource& source, const juce::String& prefix)
{
    assignCommonParameters (source, prefix);
    noteRelValue = source.getRawParameterValue (makeId (prefix, "noteRel"));
    fbGainOnValue = source.getRawParameterValue (makeId (prefix, "fbGainOn"));
    fbGainOffValue = source.getRawParameterValue (makeId (prefix, "fbGainOff"));
    fbCutoffOnValue = source.getRawParameterValue (makeId (prefix, "fbCutoffOn"));
    fbCutoffOffValue = source.getRawParameterValue (makeId (prefix, "fbCutoffOff"));
    inPosValue = source.getRawParameterValue (makeId (prefix, "inPos"));
    outPosValue = source.getRawParameterValue (makeId (prefix, "outPos"));
    dispersionValue = source.getRawParameterValue (makeId (prefix, "dispersion"));
}

void WaveguideResonator::checkParameters() { checkCommonParameters(); } // TODO(resonators)
void WaveguideResonator::prepareImpl (const juce::dsp::ProcessSpec&) {}  // TODO(resonators)
void WaveguideResonator::resetImpl() {}                                   // TODO(resonators)
void WaveguideResonator::updateGeometry() {}                              // TODO(resonators)
float WaveguideResonator::processSample (float) { return 0.0f; }          // TODO(resonators)
