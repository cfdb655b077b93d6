#pragma once

#include "modules/resonators/ModalResonator.h"

// A blend between an ideal string (harmonic modes) and a stiff beam (modes at k squared).
class BeamStringResonator : public ModalResonator
{
public:
    struct BeamParams
    {
        enum : int { mix, inPos, outPos, count };
    };

    int collectCandidates (float f0, Candidate* out, int max) const override;
    void addGeometryParameters (ParameterList& params, const juce::String& prefix) override;
    void assignGeometryParameters (ParamSource& source, const juce::String& prefix) override;
    bool checkGeometryParameters() override;
    float frequencyShape() const noexcept override { return mix; }

    float mix = 0.0f;
    float inPos = 0.12f;
    float outPos = 0.85f;
    std::array<WatchedParameter, BeamParams::count> beamParameters;
};
