#pragma once

#include "modules/resonators/Resonator.h"

// A silent slot.
class BlockResonator : public Resonator
{
public:
    float processSample (float) override { return 0.0f; }
    void addParametersToLayout (ParameterList&, const juce::String&) override {}
    void assignParameters (ParamSource&, const juce::String&) override {}
    void checkParameters() override {}
};
