#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "core/ParamSource.h"
#include "core/Parameters.h"

// A resonating body, run sample by sample on its routed input and tuned to the note.
class Resonator
{
public:
    Resonator() = default;
    virtual ~Resonator() = default;

    virtual float processSample (float input) = 0;
    // A stretch of samples: output[t] is what processSample (input[t]) gives when called for
    // t = 0 .. n-1 in order. input and output may be the same array. Types whose call per
    // sample has a fixed cost run the stretch in one go.
    virtual void processBlock (const float* input, float* output, int n)
    {
        for (int t = 0; t < n; ++t)
            output[t] = processSample (input[t]);
    }
    // True for a type that gives silence whatever its input: its row can skip the work.
    virtual bool isSilent() const noexcept { return false; }
    virtual void addParametersToLayout (ParameterList& params, const juce::String& prefix) = 0;
    virtual void assignParameters (ParamSource& source, const juce::String& prefix) = 0;
    virtual void checkParameters() = 0;
    virtual void prepareImpl (const juce::dsp::ProcessSpec&) {}
    virtual void resetImpl() {}

    static juce::String makeId (const juce::String& prefix, const juce::String& name) { return brisquell::makeId (prefix, name); }

    static void addCommonParameters (ParameterList& params, const juce::String& prefix);
    static void addGateParameters (ParameterList& params, const juce::String& prefix);
    void assignCommonParameters (ParamSource& source, const juce::String& prefix);
    void assignGateParameters (ParamSource& source, const juce::String& prefix);
    // True when the tuned frequency moved since the last check.
    bool checkCommonParameters();
    void updateGateCoefficient();
    float tunedFrequency() const noexcept;

    void prepare (const juce::dsp::ProcessSpec& newSpec)
    {
        spec = newSpec;
        prepareImpl (spec);
    }

    // The gate one sample on; one expression for both, so that a look ahead steps it exactly
    // as the samples will.
    float nextGate (float from) const noexcept { return from + (gateTarget - from) * gateCoefficient; }
    void smoothGate() noexcept { gate = nextGate (gate); }

    juce::dsp::ProcessSpec spec { 44100.0, 512, 1 };
    float noteFrequency = 110.0f;
    float fine = 0.0f;
    float coarse = 0.0f;
    std::atomic<float>* fineValue = nullptr;
    std::atomic<float>* coarseValue = nullptr;
    float lastFrequency = -1.0f;
    std::atomic<float>* noteRelValue = nullptr;
    float gate = 1.0f;
    float gateTarget = 1.0f;
    float gateCoefficient = 1.0f;
    // The "noteRel" and rate behind gateCoefficient.
    float gateNoteRel = -1.0f;
    double gateRate = 0.0;

    JUCE_DECLARE_NON_COPYABLE (Resonator)
};
