#pragma once

#include "modules/resonators/Resonator.h"

#include <algorithm>

// A transparent slot: the routed input goes straight to the row's output.
class PassthroughResonator : public Resonator
{
public:
    float processSample (float input) override { return input; }
    void processBlock (const float* input, float* output, int n) override
    {
        if (input != output)
            std::copy (input, input + n, output);
    }
    void addParametersToLayout (ParameterList&, const juce::String&) override {}
    void assignParameters (ParamSource&, const juce::String&) override {}
    void checkParameters() override {}
};
