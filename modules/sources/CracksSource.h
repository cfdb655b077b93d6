#pragma once

#include "modules/sources/Source.h"

// Sparse single-sample impulses at an average rate of "density" per minute.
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
    std::atomic<float>* densityValue = nullptr;
};
