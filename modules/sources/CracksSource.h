#pragma once

#include "modules/sources/Source.h"

// Sparse single-sample impulses at an average rate of "density" per minute, in [-1, 1) at
// 48 kHz. A one-sample click carries less of the audible band the higher the rate: other rates
// scale it by rate / 48 kHz, so a click excites a body alike at every rate.
class CracksSource : public Source
{
public:
    void addParametersToLayout (ParameterList& params, const juce::String& prefix) override;
    void assignParameters (ParamSource& source, const juce::String& prefix) override;
    void checkParameters() override;
    void prepareImpl (const juce::dsp::ProcessSpec& spec) override;
    void renderSource (juce::AudioBuffer<float>& buffer, int start, int num) override;

    juce::Random random;
    int density = 0;
    int samplesPerMinute = 0;
    float level = 1.0f;
    std::atomic<float>* densityValue = nullptr;
};
