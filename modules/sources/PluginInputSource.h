/*
 * Copies one channel of the host's input into a voice's source buffer. The voice hands both
 * channel pointers in through setInputPointers, and the constructor's channel picks between them.
 */
#pragma once

#include "modules/sources/Source.h"

// One channel of the live host input, fed into the voice like any other source.
class PluginInputSource : public Source
{
public:
    explicit PluginInputSource (int inputChannel) : channel (inputChannel) {}

    void addParametersToLayout (ParameterList& params, const juce::String& prefix) override { addCommonParameters (params, prefix); }
    void assignParameters (ParamSource& source, const juce::String& prefix) override { assignCommonParameters (source, prefix); }
    void checkParameters() override { checkCommonParameters(); }
    void setInputPointers (const float* left, const float* right) override;
    void renderSource (juce::AudioBuffer<float>& buffer, int start, int num) override;

    // 0 reads inputLeft; any other value reads inputRight.
    int channel = 0;
    const float* inputLeft = nullptr;
    const float* inputRight = nullptr;
};
