#pragma once

#include "modules/sources/Source.h"

// White noise, uniform in [-0.5, 0.5) at 48 kHz. The same samples at twice the rate would
// spread the same power over twice the band and play 3 dB quieter in every audible band:
// other rates scale it by sqrt (rate / 48 kHz), which keeps its level per hertz.
class NoiseSource : public Source
{
public:
    void prepareImpl (const juce::dsp::ProcessSpec& spec) override;
    void addParametersToLayout (ParameterList& params, const juce::String& prefix) override { addCommonParameters (params, prefix); }
    void assignParameters (ParamSource& source, const juce::String& prefix) override { assignCommonParameters (source, prefix); }
    void checkParameters() override { checkCommonParameters(); }
    void renderSource (juce::AudioBuffer<float>& buffer, int start, int num) override;

    // The sample of one drawn integer, as the framework's nextFloat makes it, minus 0.5.
    static float noiseSample (juce::uint32 draw) noexcept;
    // The same for count integers, four per instruction.
    static void noiseSamples (const juce::uint32* draws, float* out, int count) noexcept;

    juce::Random random;
    float level = 1.0f;
};
