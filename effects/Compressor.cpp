#include "effects/Compressor.h"

#include "core/EngineMath.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace
{

// The Pade form is cheap and exact enough for time constants of a tenth of a millisecond and up.
float fastExp (float x) noexcept { return juce::dsp::FastMathApproximations::exp (x); }
} // namespace

Compressor::Compressor()
{
    updateCoefficients();
}

void Compressor::addParameters (ParameterList& parameters, const juce::String& prefix)
{
    const auto id = [&prefix] (const char* suffix) { return juce::ParameterID { prefix + suffix, 1 }; };
    const auto range = [] (float lo, float hi) { return juce::NormalisableRange<float> (lo, hi, 0.01f); };

    parameters.push_back (std::make_unique<juce::AudioParameterBool> (id ("_Comp_On"), prefix + " Comp On", false));
    parameters.push_back (std::make_unique<juce::AudioParameterFloat> (id ("_Comp_PreGain"), prefix + " Comp Pre Gain", range (-24.0f, 24.0f), 0.0f));
    parameters.push_back (std::make_unique<juce::AudioParameterFloat> (id ("_Comp_Attack"), prefix + " Comp Attack", range (0.1f, 100.0f), 10.0f));
    parameters.push_back (std::make_unique<juce::AudioParameterFloat> (id ("_Comp_Release"), prefix + " Comp Release", range (10.0f, 1000.0f), 100.0f));
    parameters.push_back (std::make_unique<juce::AudioParameterFloat> (id ("_Comp_Thresh"), prefix + " Comp Thresh", range (-60.0f, 0.0f), 0.0f));
    parameters.push_back (std::make_unique<juce::AudioParameterFloat> (id ("_Comp_Ratio"), prefix + " Comp Ratio", range (1.0f, 20.0f), 1.0f));
    parameters.push_back (std::make_unique<juce::AudioParameterFloat> (id ("_Comp_Knee"), prefix + " Comp Knee", range (0.0f, 24.0f), 0.0f));
    parameters.push_back (std::make_unique<juce::AudioParameterChoice> (id ("_Comp_RelMode"), prefix + " Comp Release Mode",
                                                                        juce::StringArray { "Linear", "Opto", "Vintage" }, 0));
    parameters.push_back (std::make_unique<juce::AudioParameterFloat> (id ("_Comp_PeakRms"), prefix + " Comp Peak/RMS", range (0.0f, 1.0f), 0.0f));
    parameters.push_back (std::make_unique<juce::AudioParameterFloat> (id ("_Comp_Gain"), prefix + " Comp Gain", range (-24.0f, 24.0f), 0.0f));
}

void Compressor::prepare (double newSampleRate, int, int)
{
    sampleRate = newSampleRate;
    envelope = 0.0f;
    rmsState = 0.0f;
    gainReductionDb = 0.0f;
    smoothedReductionDb = 0.0f;
    currentGain.store (0.0f, std::memory_order_relaxed);
    updateCoefficients();
}

void Compressor::assignParameters (juce::AudioProcessorValueTreeState& tree, const juce::String& prefix)
{
    onParameter.bind (tree, prefix + "_Comp_On");
    preGainParameter.bind (tree, prefix + "_Comp_PreGain");
    attackParameter.bind (tree, prefix + "_Comp_Attack");
    releaseParameter.bind (tree, prefix + "_Comp_Release");
    thresholdValue = tree.getRawParameterValue (prefix + "_Comp_Thresh");
    ratioValue = tree.getRawParameterValue (prefix + "_Comp_Ratio");
    kneeParameter.bind (tree, prefix + "_Comp_Knee");
    releaseModeParameter.bind (tree, prefix + "_Comp_RelMode");
    peakRmsParameter.bind (tree, prefix + "_Comp_PeakRms");
    gainParameter.bind (tree, prefix + "_Comp_Gain");
}

void Compressor::updateCoefficients()
{
    const auto sr = (float) sampleRate;
    releaseCoefficient = fastExp (-1.0f / (0.001f * releaseMs * sr));
    rmsCoefficient = fastExp (-1.0f / (0.01f * sr));
    slowCoefficient = fastExp (-1.0f / (0.2f * sr));
    attackCoefficient = fastExp (-1.0f / (0.001f * attackMs * sr));
    makeUpGain = brisquell::decibelsToGain (makeUpDb, brisquell::effectFloorDb);
}

void Compressor::checkParameters()
{
    float value = 0.0f;
    if (onParameter.changed (value))
        enabled.store (value > 0.5f, std::memory_order_relaxed);
    if (preGainParameter.changed (value))
        preGain = brisquell::decibelsToGain (value, brisquell::effectFloorDb);

    bool timesChanged = false;
    if (attackParameter.changed (value))
    {
        attackMs = value;
        timesChanged = true;
    }
    if (releaseParameter.changed (value))
    {
        releaseMs = value;
        timesChanged = true;
    }
    if (gainParameter.changed (value))
    {
        makeUpDb = value;
        timesChanged = true;
    }
    if (timesChanged)
        updateCoefficients();

    if (kneeParameter.changed (value))
        kneeDb = std::max (value, 0.0f);
    if (releaseModeParameter.changed (value))
        releaseMode = juce::jlimit (0, 2, (int) value);
    if (peakRmsParameter.changed (value))
        blend = juce::jlimit (0.0f, 1.0f, value);

    if (thresholdValue != nullptr)
        thresholdDb = thresholdValue->load (std::memory_order_relaxed);
    if (ratioValue != nullptr)
        ratio = ratioValue->load (std::memory_order_relaxed);
}

float Compressor::gainComputer (float levelDb, float thresholdDb, float ratio, float kneeDb) noexcept
{
    const auto slope = 1.0f - 1.0f / ratio;
    if (kneeDb <= 0.0f)
        return levelDb > thresholdDb ? slope * (thresholdDb - levelDb) : 0.0f;

    const auto halfKnee = kneeDb * 0.5f;
    if (levelDb >= thresholdDb + halfKnee)
        return slope * (thresholdDb - levelDb);
    if (levelDb > thresholdDb - halfKnee)
    {
        const auto into = levelDb - thresholdDb + halfKnee;
        return -slope * into * into / (2.0f * kneeDb);
    }
    return 0.0f;
}

void Compressor::process (juce::AudioBuffer<float>& buffer)
{
    if (! enabled.load (std::memory_order_relaxed))
        return;

    buffer.applyGain (preGain);

    const auto numChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();
    auto* const* channels = buffer.getArrayOfWritePointers();
    auto gain = currentGain.load (std::memory_order_relaxed);

    for (int n = 0; n < numSamples; ++n)
    {
        float peak = 0.0f;
        for (int ch = 0; ch < numChannels; ++ch)
            peak = std::max (peak, std::abs (channels[ch][n]));

        rmsState = rmsCoefficient * rmsState + (1.0f - rmsCoefficient) * peak * peak;
        const auto rms = std::sqrt (rmsState);
        const auto detector = peak + blend * (rms - peak);

        const auto previousReduction = -gainReductionDb;
        smoothedReductionDb = slowCoefficient * smoothedReductionDb + (1.0f - slowCoefficient) * previousReduction;

        if (detector > envelope)
        {
            envelope = envelope * attackCoefficient + detector * (1.0f - attackCoefficient);
        }
        else
        {
            auto r = 1.0f - releaseCoefficient;
            if (releaseMode == opto)
                r /= 1.0f + 0.3f * previousReduction;
            else if (releaseMode == vintage)
                r /= 1.0f + 0.5f * smoothedReductionDb;
            envelope = detector * r + envelope * (1.0f - r);
        }

        const auto levelDb = brisquell::gainToDecibels (envelope);

        gainReductionDb = gainComputer (levelDb, thresholdDb, ratio, kneeDb);
        gain = brisquell::decibelsToGain (gainReductionDb, brisquell::effectFloorDb);

        const auto applied = makeUpGain * gain;
        for (int ch = 0; ch < numChannels; ++ch)
            channels[ch][n] *= applied;
    }

    if (numSamples > 0)
        currentGain.store (gain, std::memory_order_relaxed);
}
