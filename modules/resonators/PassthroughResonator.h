#pragma once

#include "modules/resonators/Resonator.h"

// A transparent slot: the routed input goes straight to the row's output.
class PassthroughResonator : public Resonator
{
public:
    float processSample (float input) override { return input; }
    void addParametersToLayout (ParameterList&, const juce::String&) override {}
    void assignParameters (ParamSource&, const juce::String&) override {}
    void checkParameters() override {}
};
