/*
 * A resonator slot that outputs zeros for every sample and block, reports itself silent, and has
 * no parameters, so registering, binding and checking it do nothing.
 */
#pragma once

#include "modules/resonators/Resonator.h"

#include <algorithm>

// A silent slot.
class BlockResonator : public Resonator
{
public:
    float processSample (float) override { return 0.0f; }
    void processBlock (const float*, float* output, int n) override { std::fill (output, output + n, 0.0f); }
    bool isSilent() const noexcept override { return true; }
    void addParametersToLayout (ParameterList&, const juce::String&) override {}
    void assignParameters (ParamSource&, const juce::String&) override {}
    void checkParameters() override {}
};
