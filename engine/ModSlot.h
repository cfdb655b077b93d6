#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "core/Parameters.h"

#include <atomic>

// One modulation slot as the global engine runs it: pointers to the raw values of
// "mod<k>_..." and the slot's running LFO phase and envelope.
struct ModSlot
{
    std::atomic<float>* target = nullptr;
    std::atomic<float>* type = nullptr;
    std::atomic<float>* shape = nullptr;
    std::atomic<float>* rate = nullptr;
    std::atomic<float>* sync = nullptr;
    std::atomic<float>* syncRate = nullptr;
    std::atomic<float>* depth = nullptr;
    juce::RangedAudioParameter* depthParameter = nullptr;
    std::atomic<float>* attack = nullptr;
    std::atomic<float>* decay = nullptr;
    std::atomic<float>* sustain = nullptr;
    std::atomic<float>* release = nullptr;
    std::atomic<float>* amount = nullptr;
    std::atomic<float>* polarity = nullptr;
    float phase = 0.0f;
    juce::ADSR envelope;
    // The envelope's value after the last sample it ran: a block of no samples keeps it.
    float envelopeValue = 0.0f;

    static juce::String parameterId (int slot, const char* name);
    // Appends slot k's thirteen parameters, "mod<k>_target" choosing from targets.
    static void addParameters (ParameterList& params, int slot, const juce::StringArray& targets);
    // A raw choice value truncated toward zero; -1 for a missing, non-finite or absurd
    // value, which no table holds.
    static int truncatedIndex (const std::atomic<float>* value) noexcept;

    void bind (juce::AudioProcessorValueTreeState& tree, int slot);
    void reset (double sampleRate);

    // The depth as set, moved by whatever modulates it: the magnitude follows the
    // modulation, the sign stays that of the set value.
    float effectiveDepth() const noexcept;
    // Moves the phase on by one block (or takes it from the host position while synced
    // and playing) and returns depth x shape.
    float lfoOffset (double seconds, double bpm, double ppqPosition, bool isPlaying) noexcept;

    // The envelope takes its times from the raw values (negative times as 0, sustain in 0..1).
    static void setEnvelopeTimes (juce::ADSR& envelope, std::atomic<float>* attack, std::atomic<float>* decay, std::atomic<float>* sustain,
                                  std::atomic<float>* release) noexcept;
    // Runs the envelope numSamples samples and returns its value after the last one.
    static float advanceEnvelope (juce::ADSR& envelope, float& lastValue, int numSamples) noexcept;
    // The same, one step per sample: the plain form the fast one is held to.
    static float advanceEnvelopeReference (juce::ADSR& envelope, float& lastValue, int numSamples) noexcept;
    // At rest (env 0) the target sits "amount" of the way towards the polarity's end of
    // its range; at the envelope's peak (env 1) it is at its set value v.
    static float envelopeOffset (float env, float amount, float v, bool positive) noexcept;
};
