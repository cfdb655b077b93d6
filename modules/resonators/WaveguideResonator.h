#pragma once

#include "modules/resonators/Resonator.h"

#include <array>
#include <complex>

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
    float loopFilterCoefficientFor (float cutoff) const noexcept;
    float allpassPhaseDelay (float coefficient) const noexcept;
    float dispersionCoefficient (float frequency, float amount) noexcept;
    double lineLength (float loopFilterCoefficient, float loopGain, float allpassCoefficient, double& logRadius, double& slope,
                       int evaluations) const noexcept;
    static float readTap (Line& line, float delay) noexcept;
    float readPowerAt (float delay) const noexcept;

    // Where the loop is excited and heard, in samples along the lines from the left end.
    struct Placement
    {
        float excitation, rest, pickup;
    };
    Placement placeOn (float length, float string) const noexcept;
    void updatePlacementGain() noexcept;

    // The shortest loop, in samples: the top pitch, the same for every cutoff and dispersion
    // (sampleRate / 20: 2205 Hz at 44.1 kHz, above C7). Segments of 2 samples at least give
    // the line half a loop of 4; the eight all-passes take 8 more and the loop filter up to 3
    // at the lowest cutoff. A loop of 24 would top out at 1837.5 Hz at 44.1 kHz, and a C7 there
    // play that pitch under a source at 2093 Hz: the string would hardly ring (48 dB down).
    static constexpr float minimumLoopPeriod = 20.0f;
    static constexpr float minimumHalfLine = 4.0f;

    Line lineARight, lineBRight, lineBLeft, lineALeft;
    float loopFilterState = 0.0f;
    float loopFilterCoefficient = 1.0f;
    float allpassStates[8] {};
    float allpassCoefficient = 0.0f;
    float allpassTarget = 0.0f;
    // The coefficient voiced at 48 kHz and the pitch behind matchedDispersion, its match at this rate.
    std::array<double, 2> matchedFrom { 1.0, 0.0 };
    float matchedDispersion = 0.0f;
    float halfLength = 100.0f;
    float halfLengthTarget = 100.0f;
    float endDelay = 4.0f; // what the string's end holds of its half period, in samples
    float placementGain = 1.0f;
    float inPos = 0.12f;
    float outPos = 0.85f;
    float smoothingCoefficient = 1.0f;
    bool geometryPending = true;
    float fbGainOn = 0.995f, fbGainOff = 0.9f, fbCutoffOn = 8000.0f, fbCutoffOff = 2000.0f;
    float loopGainOn = 0.995f, loopGainOff = 0.9f, loopCutoffOn = 8000.0f, loopCutoffOff = 2000.0f;
    float rawInPos = 0.12f, rawOutPos = 0.85f, dispersion = 0.0f;
    float lastCutoff = -1.0f;
    float lastLoopGain = -1.0f;
    // Loop period, the four normalised gains and cutoffs and the all-pass coefficient behind
    // the last fresh solve of the pole.
    std::array<float, 6> lastSolveInputs {};
    // What the loop filter and the decay of the mode add to the all-passes' delay at the
    // note, in samples: half of it comes off each half loop.
    float filterDelay = 0.0f;
    double poleLogRadius = 0.0; // log of the lowest mode's pole radius, a warm start
    double poleSlope = 1.0;     // slope of the radius equation at the last solve
    float loopPeriod = 100.0f;  // samples per period of the loop, at least minimumLoopPeriod
    double loopOmega = 1.0, loopSin = 0.0, loopCos = 1.0;
    std::array<std::complex<double>, 4> loopTurns {}; // e^(-j k w) at the loop's frequency
    float loopFrequency = 440.0f, loopVersine = 0.0f; // the loop's pitch in Hz, and 1 - cos of it per sample
    std::array<float, 2> readsAt { -1.0f, -1.0f };    // the segments behind readMakeup
    float readMakeup = 1.0f;                          // gives back what the lines' reads lose at the loop's frequency
    float segmentA = 2.0f, segmentB = 2.0f;           // segment lengths of the last sample
    std::atomic<float>* fbGainOnValue = nullptr;
    std::atomic<float>* fbGainOffValue = nullptr;
    std::atomic<float>* fbCutoffOnValue = nullptr;
    std::atomic<float>* fbCutoffOffValue = nullptr;
    std::atomic<float>* inPosValue = nullptr;
    std::atomic<float>* outPosValue = nullptr;
    std::atomic<float>* dispersionValue = nullptr;
};
