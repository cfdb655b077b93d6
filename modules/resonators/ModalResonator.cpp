#include "modules/resonators/ModalResonator.h"

namespace
{
void addFloat (ParameterList& params, const juce::String& prefix, const char* name, const char* suffix,
               juce::NormalisableRange<float> range, float defaultValue)
{
    params.push_back (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { Resonator::makeId (prefix, name), 0 },
                                                                   prefix + suffix, range, defaultValue));
}

void addDampingParameter (ParameterList& params, const juce::String& prefix, const char* name, const char* suffix, float defaultValue)
{
    params.push_back (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { Resonator::makeId (prefix, name), 0 },
        prefix + suffix,
        juce::NormalisableRange<float> (0.0f, 100.0f, 0.1f, 1.0f),
        defaultValue,
        juce::AudioParameterFloatAttributes()
            .withLabel ("dB")
            .withStringFromValueFunction ([] (float v, int) { return juce::String (v, 1); })));
}
} // namespace

void ModalResonator::addParametersToLayout (ParameterList& params, const juce::String& prefix)
{
    addCommonParameters (params, prefix);
    addGateParameters (params, prefix);
    addModalParameters (params, prefix);
}

void ModalResonator::addModalParameters (ParameterList& params, const juce::String& prefix)
{
    params.push_back (std::make_unique<juce::AudioParameterInt> (juce::ParameterID { makeId (prefix, "modes"), 0 },
                                                                 prefix + " Modes", 1, 128, 32));
    addDampingParameter (params, prefix, "resOn", " Res On", 60.0f);
    addDampingParameter (params, prefix, "resOff", " Res Off", 20.0f);
    addDampingParameter (params, prefix, "resSlopeOn", " Res Slope On", 60.0f);
    addDampingParameter (params, prefix, "resSlopeOff", " Res Slope Off", 40.0f);
    addGeometryParameters (params, prefix);
}

void ModalResonator::addGeometryParameters (ParameterList& params, const juce::String& prefix)
{
    addFloat (params, prefix, "aspect", " Aspect", { 1.0f, 5.0f, 0.01f, 1.0f }, 1.0f);
    addFloat (params, prefix, "inX", " In X", { 0.0f, 1.0f, 0.001f, 1.0f }, 0.3f);
    addFloat (params, prefix, "inY", " In Y", { 0.0f, 1.0f, 0.001f, 1.0f }, 0.3f);
    addFloat (params, prefix, "outX", " Out X", { 0.0f, 1.0f, 0.001f, 1.0f }, 0.7f);
    addFloat (params, prefix, "outY", " Out Y", { 0.0f, 1.0f, 0.001f, 1.0f }, 0.6f);
}

void ModalResonator::assignParameters (ParamSource& source, const juce::String& prefix)
{
    assignCommonParameters (source, prefix);
    noteRelValue = source.getRawParameterValue (makeId (prefix, "noteRel"));
    modesValue = source.getRawParameterValue (makeId (prefix, "modes"));
    resOnValue = source.getRawParameterValue (makeId (prefix, "resOn"));
    resOffValue = source.getRawParameterValue (makeId (prefix, "resOff"));
    resSlopeOnValue = source.getRawParameterValue (makeId (prefix, "resSlopeOn"));
    resSlopeOffValue = source.getRawParameterValue (makeId (prefix, "resSlopeOff"));
    assignGeometryParameters (source, prefix);
}

void ModalResonator::assignGeometryParameters (ParamSource& source, const juce::String& prefix)
{
    aspectValue = source.getRawParameterValue (makeId (prefix, "aspect"));
    inXValue = source.getRawParameterValue (makeId (prefix, "inX"));
    inYValue = source.getRawParameterValue (makeId (prefix, "inY"));
    outXValue = source.getRawParameterValue (makeId (prefix, "outX"));
    outYValue = source.getRawParameterValue (makeId (prefix, "outY"));
}

float ModalResonator::modeFrequency (int, int, float f0, float) const { return f0; }

float ModalResonator::modeGainCompensation (float) const { return 1.0f; } // TODO(resonators)

bool ModalResonator::checkGeometryParameters() { return false; } // TODO(resonators)

void ModalResonator::checkParameters()
{
    checkCommonParameters(); // TODO(resonators): damping, geometry and the mode rebuild
}

void ModalResonator::recomputeModes() {} // TODO(resonators)

void ModalResonator::prepareImpl (const juce::dsp::ProcessSpec&) { resetImpl(); }

void ModalResonator::resetImpl()
{
    for (auto& filter : modeFilters)
        filter.z1 = filter.z2 = 0.0f;
}

float ModalResonator::processSample (float) { return 0.0f; } // TODO(resonators)
