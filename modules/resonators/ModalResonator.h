#pragma once

#include "modules/resonators/Resonator.h"

// A bank of up to 128 two-pole band-pass modes. The three modal types differ only in
// how they list candidate modes, map mode numbers to frequencies and compensate level.
class ModalResonator : public Resonator
{
public:
    static constexpr int maxModes = 128;
    static constexpr int maxCandidates = 1024;

    struct ModeFilter
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f, z1 = 0.0f, z2 = 0.0f;
    };

    struct Candidate
    {
        float frequency = 0.0f;
        float gain = 0.0f;
    };

    float processSample (float input) override;
    void addParametersToLayout (ParameterList& params, const juce::String& prefix) override;
    void assignParameters (ParamSource& source, const juce::String& prefix) override;
    void checkParameters() override;
    void prepareImpl (const juce::dsp::ProcessSpec& spec) override;
    void resetImpl() override;

    virtual int collectCandidates (float f0, Candidate* out, int max) const = 0;
    virtual float modeFrequency (int m, int n, float f0, float aspect) const;
    virtual float modeGainCompensation (float damping) const;
    virtual void addGeometryParameters (ParameterList& params, const juce::String& prefix);
    virtual void assignGeometryParameters (ParamSource& source, const juce::String& prefix);
    virtual bool checkGeometryParameters();

    void addModalParameters (ParameterList& params, const juce::String& prefix);
    void recomputeModes();

    ModeFilter modeFilters[maxModes];
    float modeAmplitudes[maxModes] {};
    float modeGains[maxModes] {};
    float modeFrequencies[maxModes] {};
    Candidate candidates[maxCandidates];
    int activeModes = 0;
    int modeCount = 32;
    float aspect = 1.0f;
    float dampingOn = 0.0001f, dampingOff = 0.01f, slopeOn = 0.0001f, slopeOff = 0.001f;
    float damping = 0.0001f, slope = 0.0001f;
    float inX = 0.3f, inY = 0.3f, outX = 0.7f, outY = 0.6f;
    float gateAtRecompute = -1.0f;
    std::atomic<float>* modesValue = nullptr;
    std::atomic<float>* aspectValue = nullptr;
    std::atomic<float>* resOnValue = nullptr;
    std::atomic<float>* resOffValue = nullptr;
    std::atomic<float>* resSlopeOnValue = nullptr;
    std::atomic<float>* resSlopeOffValue = nullptr;
    std::atomic<float>* inXValue = nullptr;
    std::atomic<float>* inYValue = nullptr;
    std::atomic<float>* outXValue = nullptr;
    std::atomic<float>* outYValue = nullptr;
};
