#pragma once

#include "modules/resonators/Resonator.h"

// A string as a digital waveguide: two travelling waves in a loop of delay lines,
// excited at one point and heard at another.
class WaveguideResonator : public Resonator
{
public:
    using Line = juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd>;

    float processSample (float input) override;
    void addParametersToLayout (ParameterList& params, const juce::String& prefix) override;
    void assignParameters (ParamSource& source, const juce::String& prefix) override;
    void checkParameters() override;
    void prepareImpl (const juce::dsp::ProcessSpec& spec) override;
    void resetImpl() override;

    void updateGeometry();
    float loopFilterDelay (float coefficient) const noexcept;
    static float readTap (Line& line, float delay) noexcept;

    // The shortest half loop: it sets the highest pitch the loop can reach in tune.
    static constexpr float minimumHalfLength = 8.0f;

    Line lineARight, lineBRight, lineBLeft, lineALeft;
    float loopFilterState = 0.0f;
    float loopFilterCoefficient = 1.0f;
    float allpassStates[8] {};
    float allpassCoefficient = 0.0f;
    float allpassTarget = 0.0f;
    float halfLength = 100.0f;
    float halfLengthTarget = 100.0f;
    float inPos = 0.12f;
    float outPos = 0.85f;
    float smoothingCoefficient = 1.0f;
    bool geometryPending = true;
    float fbGainOn = 0.995f, fbGainOff = 0.9f, fbCutoffOn = 8000.0f, fbCutoffOff = 2000.0f;
    float loopGainOn = 0.995f, loopGainOff = 0.9f, loopCutoffOn = 8000.0f, loopCutoffOff = 2000.0f;
    float rawInPos = 0.12f, rawOutPos = 0.85f, dispersion = 0.0f;
    float lastCutoff = -1.0f;
    float filterDelay = 0.0f; // loop filter's phase delay at the note frequency, samples
    float loopOmega = 1.0f, loopSin = 0.0f, loopCos = 1.0f;
    float segmentA = 2.0f, segmentB = 2.0f; // segment lengths of the last sample
    std::atomic<float>* fbGainOnValue = nullptr;
    std::atomic<float>* fbGainOffValue = nullptr;
    std::atomic<float>* fbCutoffOnValue = nullptr;
    std::atomic<float>* fbCutoffOffValue = nullptr;
    std::atomic<float>* inPosValue = nullptr;
    std::atomic<float>* outPosValue = nullptr;
    std::atomic<float>* dispersionValue = nullptr;
};
