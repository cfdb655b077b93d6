/*
 * Compresses a multichannel buffer with one gain for every channel. `checkParameters` copies the
 * watched parameters into plain fields and recomputes the smoothing coefficients and make-up gain
 * when attack, release or gain move. `process` applies pre-gain, then per sample derives a
 * peak/RMS level, smooths it into `envelope`, maps it through `gainComputer` and scales the
 * sample. `prepare` must run before audio at a new rate, because the coefficients are in samples.
 * `currentGain` publishes the last sample's gain for a panel.
 */
#include "effects/Compressor.h"

#include "core/EngineMath.h"
#include "core/ParameterTable.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace
{
using P = Compressor::Params;
using namespace brisquell;

constexpr std::array<ParameterSpec, P::count> parameterTable { {
    toggle (P::on, "Comp_On", " Comp On", false),
    continuous (P::preGain, "Comp_PreGain", " Comp Pre Gain", { -24.0f, 24.0f, 0.01f }, 0.0f),
    continuous (P::attack, "Comp_Attack", " Comp Attack", { 0.1f, 100.0f, 0.01f }, 10.0f),
    continuous (P::release, "Comp_Release", " Comp Release", { 10.0f, 1000.0f, 0.01f }, 100.0f),
    continuous (P::threshold, "Comp_Thresh", " Comp Thresh", { -60.0f, 0.0f, 0.01f }, 0.0f),
    continuous (P::ratio, "Comp_Ratio", " Comp Ratio", { 1.0f, 20.0f, 0.01f }, 1.0f),
    continuous (P::knee, "Comp_Knee", " Comp Knee", { 0.0f, 24.0f, 0.01f }, 0.0f),
    choice (P::releaseMode, "Comp_RelMode", " Comp Release Mode", "Linear|Opto|Vintage", 0),
    continuous (P::peakRms, "Comp_PeakRms", " Comp Peak/RMS", { 0.0f, 1.0f, 0.01f }, 0.0f),
    continuous (P::gain, "Comp_Gain", " Comp Gain", { -24.0f, 24.0f, 0.01f }, 0.0f),
} };
// Each entry's key must equal its position, since `parameters` is indexed by the `Params` keys.
static_assert (keysInOrder (parameterTable));

// The Pade form is cheap and exact enough for time constants of a tenth of a millisecond and up.
float fastExp (float x) noexcept
{
    return juce::dsp::FastMathApproximations::exp (x);
}
} // namespace

Compressor::Compressor()
{
    // The coefficients are computed at the default 44100 Hz, so `process` works even before
    // `prepare`.
    updateCoefficients();
}

void Compressor::addParameters (ParameterList& list, const juce::String& prefix)
{
    brisquell::addParameters (list, parameterTable, prefix, 1);
}

void Compressor::prepare (double newSampleRate, int, int)
{
    sampleRate = newSampleRate;
    // The detector state is cleared before the coefficients change, so nothing carries over from
    // the old rate.
    reset();
    updateCoefficients();
}

void Compressor::reset() noexcept
{
    envelope = 0.0f;
    rmsState = 0.0f;
    gainReductionDb = 0.0f;
    smoothedReductionDb = 0.0f;
    currentGain.store (0.0f, std::memory_order_relaxed);
}

void Compressor::assignParameters (juce::AudioProcessorValueTreeState& tree, const juce::String& prefix)
{
    brisquell::bindParameters (parameters, parameterTable, tree, prefix);
}

void Compressor::updateCoefficients()
{
    const auto sr = (float) sampleRate;
    // One-pole coefficient exp(-1/(time·rate)): for a release of 100 ms at 48000 Hz the argument
    // is -1/4800, giving about 0.99979.
    releaseCoefficient = fastExp (-1.0f / (0.001f * releaseMs * sr));
    // A fixed 10 ms window for the RMS detector and a fixed 200 ms one for the vintage release's
    // slow reduction follower.
    rmsCoefficient = fastExp (-1.0f / (0.01f * sr));
    slowCoefficient = fastExp (-1.0f / (0.2f * sr));
    attackCoefficient = fastExp (-1.0f / (0.001f * attackMs * sr));
    makeUpGain = brisquell::decibelsToGain (makeUpDb, brisquell::effectFloorDb);
}

void Compressor::checkParameters()
{
    float value = 0.0f;
    if (parameters[P::on].changed (value))
        enabled.store (value > 0.5f, std::memory_order_relaxed);
    if (parameters[P::preGain].changed (value))
        preGain = brisquell::decibelsToGain (value, brisquell::effectFloorDb);

    // Make-up gain is rebuilt in `updateCoefficients`, so a gain change sets the same flag as the
    // times and all are recomputed at most once per call.
    bool timesChanged = false;
    if (parameters[P::attack].changed (value))
    {
        attackMs = value;
        timesChanged = true;
    }
    if (parameters[P::release].changed (value))
    {
        releaseMs = value;
        timesChanged = true;
    }
    if (parameters[P::gain].changed (value))
    {
        makeUpDb = value;
        timesChanged = true;
    }
    if (timesChanged)
        updateCoefficients();

    if (parameters[P::knee].changed (value))
        kneeDb = std::max (value, 0.0f);
    if (parameters[P::releaseMode].changed (value))
        releaseMode = juce::jlimit (0, 2, (int) value);
    if (parameters[P::peakRms].changed (value))
        blend = juce::jlimit (0.0f, 1.0f, value);

    if (parameters[P::threshold].changed (value))
        thresholdDb = value;
    if (parameters[P::ratio].changed (value))
        ratio = value;
}

float Compressor::gainComputer (float levelDb, float thresholdDb, float ratio, float kneeDb) noexcept
{
    // Ratio 1 gives slope 0, so no reduction; ratio 4 gives 0.75, and level -10 dB over threshold
    // -20 dB hard-kneed returns -7.5 dB.
    const auto slope = 1.0f - 1.0f / ratio;
    if (kneeDb <= 0.0f)
        return levelDb > thresholdDb ? slope * (thresholdDb - levelDb) : 0.0f;

    const auto halfKnee = kneeDb * 0.5f;
    if (levelDb >= thresholdDb + halfKnee)
        return slope * (thresholdDb - levelDb);
    if (levelDb > thresholdDb - halfKnee)
    {
        // Quadratic knee, threshold -20, knee 6, ratio 4: level -17 gives into 6 and -0.75·36/12 =
        // -2.25, matching the straight line there.
        const auto into = levelDb - thresholdDb + halfKnee;
        return -slope * into * into / (2.0f * kneeDb);
    }
    return 0.0f;
}

void Compressor::process (juce::AudioBuffer<float>& buffer)
{
    // Disabled, the buffer is left untouched (no pre-gain) and the detector state is frozen.
    if (! enabled.load (std::memory_order_relaxed))
        return;

    // Pre-gain comes before detection, so it drives the compressor as well as raising the output.
    buffer.applyGain (preGain);

    const auto numChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();
    auto* const* channels = buffer.getArrayOfWritePointers();
    auto gain = currentGain.load (std::memory_order_relaxed);

    for (int n = 0; n < numSamples; ++n)
    {
        // The loudest channel drives the detector, which links every channel to the same gain.
        float peak = 0.0f;
        for (int ch = 0; ch < numChannels; ++ch)
            peak = std::max (peak, std::abs (channels[ch][n]));

        rmsState = rmsCoefficient * rmsState + (1.0f - rmsCoefficient) * peak * peak;
        const auto rms = std::sqrt (rmsState);
        // Blend 0 uses the peak alone, 1 the RMS alone.
        const auto detector = peak + blend * (rms - peak);

        // Last sample's reduction as a positive dB amount.
        const auto previousReduction = -gainReductionDb;
        smoothedReductionDb = slowCoefficient * smoothedReductionDb + (1.0f - slowCoefficient) * previousReduction;

        if (detector > envelope)
        {
            envelope = envelope * attackCoefficient + detector * (1.0f - attackCoefficient);
        }
        else
        {
            auto r = 1.0f - releaseCoefficient;
            // Deeper reduction slows release: opto at 10 dB divides the rate by 4, vintage by 6
            // using the 200 ms smoothed reduction.
            if (releaseMode == opto)
                r /= 1.0f + 0.3f * previousReduction;
            else if (releaseMode == vintage)
                r /= 1.0f + 0.5f * smoothedReductionDb;
            envelope = detector * r + envelope * (1.0f - r);
        }

        const auto levelDb = brisquell::gainToDecibels (envelope);

        gainReductionDb = gainComputer (levelDb, thresholdDb, ratio, kneeDb);
        gain = brisquell::decibelsToGain (gainReductionDb, brisquell::effectFloorDb);

        // Make-up gain multiplies the computed gain, so it also applies when no reduction happens.
        const auto applied = makeUpGain * gain;
        for (int ch = 0; ch < numChannels; ++ch)
            channels[ch][n] *= applied;
    }

    if (numSamples > 0)
        currentGain.store (gain, std::memory_order_relaxed);
}
