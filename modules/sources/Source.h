/*
 * A concrete source supplies renderSource and may react to note frequency, host input or note-on;
 * this base holds the ADSR, low-pass filter, level and smoothed level, cutoff and resonance the
 * voice applies. Parameter atomics are bound by assignParameters and read into plain fields by
 * checkParameters. prepare must run before rendering so the filter, envelope and renderBuffer
 * match the spec.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "core/ParamSource.h"
#include "core/Parameters.h"
#include "modules/sources/SourceFilter.h"

#include <limits>

// A sound source of a voice. A concrete source only produces the raw signal; the
// voice applies the envelope, filter and level that live here.
class Source
{
public:
    Source() = default;
    virtual ~Source() = default;

    virtual void setNoteFrequency (float /*hz*/) {}
    virtual void setInputPointers (const float* /*left*/, const float* /*right*/) {}
    virtual void addParametersToLayout (ParameterList& params, const juce::String& prefix) = 0;
    virtual void assignParameters (ParamSource& source, const juce::String& prefix) = 0;
    virtual void checkParameters() = 0;
    // Called last by prepare, after the base has taken the spec.
    virtual void prepareImpl (const juce::dsp::ProcessSpec&) {}
    virtual void onNoteOn() {}
    virtual void renderSource (juce::AudioBuffer<float>& buffer, int start, int num) = 0;

    static juce::String makeId (const juce::String& prefix, const juce::String& name) { return brisquell::makeId (prefix, name); }

    static void addCommonParameters (ParameterList& params, const juce::String& prefix);
    void assignCommonParameters (ParamSource& source, const juce::String& prefix);
    void checkCommonParameters();

    void prepare (const juce::dsp::ProcessSpec& newSpec);

    // Velocity-scaled targets, shared by the per-block check, preparation and note start.
    float velocityScaledLevel() const noexcept;
    float velocityScaledCutoff() const noexcept;

    // Defaults until prepare: 44.1 kHz, 512 samples, one channel.
    juce::dsp::ProcessSpec spec { 44100.0, 512, 1 };
    juce::ADSR envelope;
    juce::ADSR::Parameters envelopeParameters { 0.01f, 0.1f, 1.0f, 0.2f };
    SourceFilter filter;
    float levelLinear = 1.0f;
    // The level levelLinear was computed from (none yet).
    float levelSeen = std::numeric_limits<float>::quiet_NaN();
    float cutoff = 20000.0f;
    float resonance = 0.70710677f;
    float velLevel = 0.0f;
    float velCutoff = 0.0f;
    // 1 is full velocity. The scaled values use velocity - 1, so 1 leaves level and cutoff as set.
    float velocity = 1.0f;
    // These start at 0 until prepare snaps them to the velocity-scaled targets.
    juce::SmoothedValue<float> smoothedLevel { 0.0f };
    juce::SmoothedValue<float> smoothedCutoff { 0.0f };
    juce::SmoothedValue<float> smoothedResonance { 0.0f };

    std::atomic<float>* attackValue = nullptr;
    std::atomic<float>* decayValue = nullptr;
    std::atomic<float>* sustainValue = nullptr;
    std::atomic<float>* releaseValue = nullptr;
    std::atomic<float>* cutoffValue = nullptr;
    std::atomic<float>* resonanceValue = nullptr;
    std::atomic<float>* levelValue = nullptr;
    std::atomic<float>* velLevelValue = nullptr;
    std::atomic<float>* velCutoffValue = nullptr;

    // Sized by prepare to one channel of maximumBlockSize samples, with any added space cleared.
    juce::AudioBuffer<float> renderBuffer;

    JUCE_DECLARE_NON_COPYABLE (Source)
};
