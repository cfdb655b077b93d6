#pragma once

#include "modules/sources/Source.h"

// White noise, uniform in [-0.5, 0.5).
class NoiseSource : public Source
{
public:
    void addParametersToLayout (ParameterList& params, const juce::String& prefix) override { addCommonParameters (params, prefix); }
    void assignParameters (ParamSource& source, const juce::String& prefix) override { assignCommonParameters (source, prefix); }
    void checkParameters() override { checkCommonParameters(); }
    void renderSource (juce::AudioBuffer<float>& buffer, int start, int num) override;

    juce::Random random;
};
