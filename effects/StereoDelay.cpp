/*
 * Runs a two-line feedback delay whose times are set in beats and turned into samples from the
 * tempo and sample rate. prepare sizes both lines to two seconds, clears them, and recomputes the
 * delay lengths and the filter. process first polls the watched parameters and recomputes only the
 * derived values whose inputs changed. It then passes each sample through read, filter, write and
 * mix. Delay lengths are clamped to the line, so a long setting at a slow tempo stops just short
 * of two seconds.
 */
#include "effects/StereoDelay.h"

#include "core/EngineMath.h"
#include "core/ParameterTable.h"

#include <cmath>

namespace
{
using P = StereoDelay::Params;
using namespace brisquell;

// Delay times are in beats, feedback and gains in decibels, and the cutoff in hertz. Each range
// lists minimum, maximum and step, followed by the default.
constexpr std::array<ParameterSpec, P::count> parameterTable { {
    toggle (P::on, "Del_On", " Del On", true),
    continuous (P::delayLeft, "Del_DelayL", " Del Delay L", { 0.0f, 2.0f, 0.01f }, 0.5f),
    continuous (P::delayRight, "Del_DelayR", " Del Delay R", { 0.0f, 2.0f, 0.01f }, 0.75f),
    continuous (P::feedbackLeft, "Del_FdbkL", " Del Feedback L", { -60.0f, 6.0f, 0.01f }, -6.0f),
    continuous (P::feedbackRight, "Del_FdbkR", " Del Feedback R", { -60.0f, 6.0f, 0.01f }, -6.0f),
    continuous (P::crossFeedback, "Del_CrossFdbk", " Del Cross Feedback", { -60.0f, 6.0f, 0.01f }, -60.0f),
    continuous (P::cutoff, "Del_FilterCutoff", " Del Filter Cutoff", { 20.0f, 20000.0f, 0.01f }, 20000.0f),
    continuous (P::q, "Del_FilterQ", " Del Filter Q", { 0.1f, 10.0f, 0.01f }, 0.707f),
    continuous (P::dry, "Del_DryGain", " Del Dry Gain", { -60.0f, 6.0f, 0.01f }, 0.0f),
    continuous (P::wet, "Del_WetGain", " Del Wet Gain", { -60.0f, 6.0f, 0.01f }, -6.0f),
} };
// The bound parameters are indexed by Params keys, so the entries must stay in the enum's order,
// and this is checked at compile time.
static_assert (keysInOrder (parameterTable));

constexpr double defaultTempo = 120.0;
} // namespace

void StereoDelay::addParameters (ParameterList& list, const juce::String& prefix)
{
    // The delay's parameters keep version hint 0 for the sessions saved with it.
    brisquell::addParameters (list, parameterTable, prefix, 0);
}

void StereoDelay::prepare (double newSampleRate, int, int)
{
    sampleRate = newSampleRate;
    // The line holds two seconds at the current rate, 96000 samples at 48000 Hz. The minimum of 2
    // leaves room for a one-sample delay.
    lineLength = std::max (2, (int) (2.0 * sampleRate));
    lines.setSize (2, lineLength);
    reset();
    // Only a tempo that is zero or below is replaced here. A valid tempo from the host survives a
    // re-prepare.
    if (bpm.load (std::memory_order_relaxed) <= 0.0)
        bpm.store (defaultTempo, std::memory_order_relaxed);
    // Both calls need the new sampleRate and lineLength, so they must come after the line is
    // sized.
    updateDelayLengths();
    // The coefficients depend on the rate: a new rate must not keep the old one's filter.
    updateFilter();
}

void StereoDelay::reset() noexcept
{
    // Clears the sound and the filter memories but keeps the coefficients, gains and delay
    // lengths.
    lines.clear();
    writeIndex = 0;
    leftFilter.z1 = leftFilter.z2 = 0.0f;
    rightFilter.z1 = rightFilter.z2 = 0.0f;
}

void StereoDelay::assignParameters (juce::AudioProcessorValueTreeState& tree, const juce::String& prefix)
{
    brisquell::bindParameters (parameters, parameterTable, tree, prefix);
}

void StereoDelay::setBpm (double tempo)
{
    if (tempo <= 0.0)
        tempo = defaultTempo;
    // An unchanged tempo skips recomputing the delay lengths.
    if (tempo == bpm.load (std::memory_order_relaxed))
        return;
    bpm.store (tempo, std::memory_order_relaxed);
    updateDelayLengths();
}

void StereoDelay::updateDelayLengths()
{
    auto tempo = bpm.load (std::memory_order_relaxed);
    if (tempo <= 0.0)
    {
        tempo = defaultTempo;
        bpm.store (tempo, std::memory_order_relaxed);
    }

    const auto secondsPerBeat = 60.0 / tempo;
    const auto toSamples = [this, secondsPerBeat] (float beats) {
        // For example, 0.5 beat at 120 bpm and 48000 Hz is 0.5 * 0.5 * 48000 = 12000 samples. The
        // clamp sets a zero delay to 1 and caps the delay at lineLength - 1, so read and write
        // never share a slot. Two beats at 60 bpm would be 4 s, which becomes 95999 at 48000 Hz.
        const auto samples = (int) ((double) beats * secondsPerBeat * sampleRate);
        return juce::jlimit (1, std::max (1, lineLength - 1), samples);
    };
    delaySamplesLeft = toSamples (delayBeatsLeft);
    delaySamplesRight = toSamples (delayBeatsRight);
}

void StereoDelay::updateGains()
{
    feedbackLeft = brisquell::decibelsToGain (feedbackLeftDb, brisquell::effectFloorDb);
    feedbackRight = brisquell::decibelsToGain (feedbackRightDb, brisquell::effectFloorDb);
    crossFeedback = brisquell::decibelsToGain (crossFeedbackDb, brisquell::effectFloorDb);
    dry = brisquell::decibelsToGain (dryDb, brisquell::effectFloorDb);
    wet = brisquell::decibelsToGain (wetDb, brisquell::effectFloorDb);
}

void StereoDelay::updateFilter()
{
    // At or above half the rate the cookbook low-pass is unstable, and its NaN would reach
    // the bus through the feedback; the cutoff stays below it as the equaliser's bands do.
    const auto sr = (float) sampleRate;
    // At a 32000 Hz rate, a 20000 Hz setting is held to 15680 Hz.
    const auto f = std::min (cutoff, 0.49f * sr);
    const auto w = juce::MathConstants<float>::twoPi * f / sr;
    const auto cw = std::cos (w);
    // All coefficients are divided by a0, so Biquad::process has no a0 term. A smaller q gives a
    // larger alpha and less resonance.
    const auto alpha = std::sin (w) / (2.0f * q);
    const auto a0 = 1.0f + alpha;

    for (auto* filter : { &leftFilter, &rightFilter })
    {
        filter->b0 = (1.0f - cw) * 0.5f / a0;
        filter->b1 = (1.0f - cw) / a0;
        filter->b2 = filter->b0;
        filter->a1 = -2.0f * cw / a0;
        filter->a2 = (1.0f - alpha) / a0;
    }
}

void StereoDelay::checkParameters()
{
    float value = 0.0f;
    if (parameters[P::delayLeft].changed (value))
    {
        delayBeatsLeft = value;
        updateDelayLengths();
    }
    if (parameters[P::delayRight].changed (value))
    {
        delayBeatsRight = value;
        updateDelayLengths();
    }

    // Gain changes are collected and converted together once all of them have been read.
    bool gainsChanged = false;
    if (parameters[P::feedbackLeft].changed (value))
    {
        feedbackLeftDb = value;
        gainsChanged = true;
    }
    if (parameters[P::feedbackRight].changed (value))
    {
        feedbackRightDb = value;
        gainsChanged = true;
    }
    if (parameters[P::crossFeedback].changed (value))
    {
        crossFeedbackDb = value;
        gainsChanged = true;
    }

    bool filterChanged = false;
    if (parameters[P::cutoff].changed (value))
    {
        cutoff = value;
        filterChanged = true;
    }
    if (parameters[P::q].changed (value))
    {
        q = value;
        filterChanged = true;
    }
    if (filterChanged)
        updateFilter();

    if (parameters[P::dry].changed (value))
    {
        dryDb = value;
        gainsChanged = true;
    }
    if (parameters[P::wet].changed (value))
    {
        wetDb = value;
        gainsChanged = true;
    }
    if (gainsChanged)
        updateGains();

    // Any value above 0.5 switches the delay on.
    if (parameters[P::on].changed (value))
        enabled = value > 0.5f;
}

void StereoDelay::process (juce::AudioBuffer<float>& buffer)
{
    checkParameters();

    const auto numChannels = buffer.getNumChannels();
    // When disabled or not yet prepared, the buffer passes through unchanged and the lines keep
    // their contents.
    if (! enabled || numChannels == 0 || lineLength == 0)
        return;

    // A one-channel buffer is the left channel of a pair whose right input is silent;
    // channels from 2 on are left untouched.
    auto* inL = buffer.getWritePointer (0);
    auto* inR = numChannels > 1 ? buffer.getWritePointer (1) : nullptr;
    auto* dL = lines.getWritePointer (0);
    auto* dR = lines.getWritePointer (1);
    const auto N = lineLength;
    // Reads trail the write by the delay, wrapped into the line. A delay is at most N - 1, so
    // adding N once is always enough.
    auto readL = writeIndex - delaySamplesLeft;
    auto readR = writeIndex - delaySamplesRight;
    if (readL < 0)
        readL += N;
    if (readR < 0)
        readR += N;

    const auto numSamples = buffer.getNumSamples();
    for (int n = 0; n < numSamples; ++n)
    {
        const auto u = dL[readL];
        const auto v = dR[readR];
        // Each side's feedback mixes its own line with the other line through crossFeedback, then
        // runs through the low-pass. Only repeats are filtered, because the input is written
        // unfiltered.
        const auto yL = leftFilter.process (feedbackLeft * u + crossFeedback * v);
        const auto yR = rightFilter.process (feedbackRight * v + crossFeedback * u);

        const auto xL = inL[n];
        const auto xR = inR != nullptr ? inR[n] : 0.0f;
        // Clamping what enters each line bounds every later echo, even at +6 dB feedback.
        dL[writeIndex] = juce::jlimit (-1.0f, 1.0f, yL + xL);
        dR[writeIndex] = juce::jlimit (-1.0f, 1.0f, yR + xR);

        // The wet part uses u and v, which were read before this step's write. So even a
        // one-sample delay plays what was written on the previous step.
        inL[n] = dry * xL + wet * u;
        if (inR != nullptr)
            inR[n] = dry * xR + wet * v;

        // All three indices advance together, so within a block each read stays exactly one delay
        // behind the write. A new delay length takes effect at the next block.
        if (++writeIndex == N)
            writeIndex = 0;
        if (++readL == N)
            readL = 0;
        if (++readR == N)
            readR = 0;
    }
}
