#include "effects/StereoDelay.h"

#include "core/EngineMath.h"

#include <cmath>

namespace
{
constexpr double defaultTempo = 120.0;
} // namespace

void StereoDelay::addParameters (ParameterList& parameters, const juce::String& prefix)
{
    // The delay's parameters keep version hint 0 for the sessions saved with it.
    const auto id = [&prefix] (const char* suffix) { return juce::ParameterID { prefix + suffix, 0 }; };
    const auto range = [] (float lo, float hi) { return juce::NormalisableRange<float> (lo, hi, 0.01f); };

    parameters.push_back (std::make_unique<juce::AudioParameterBool> (id ("_Del_On"), prefix + " Del On", true));
    parameters.push_back (std::make_unique<juce::AudioParameterFloat> (id ("_Del_DelayL"), prefix + " Del Delay L", range (0.0f, 2.0f), 0.5f));
    parameters.push_back (std::make_unique<juce::AudioParameterFloat> (id ("_Del_DelayR"), prefix + " Del Delay R", range (0.0f, 2.0f), 0.75f));
    parameters.push_back (std::make_unique<juce::AudioParameterFloat> (id ("_Del_FdbkL"), prefix + " Del Feedback L", range (-60.0f, 6.0f), -6.0f));
    parameters.push_back (std::make_unique<juce::AudioParameterFloat> (id ("_Del_FdbkR"), prefix + " Del Feedback R", range (-60.0f, 6.0f), -6.0f));
    parameters.push_back (std::make_unique<juce::AudioParameterFloat> (id ("_Del_CrossFdbk"), prefix + " Del Cross Feedback", range (-60.0f, 6.0f), -60.0f));
    parameters.push_back (std::make_unique<juce::AudioParameterFloat> (id ("_Del_FilterCutoff"), prefix + " Del Filter Cutoff", range (20.0f, 20000.0f), 20000.0f));
    parameters.push_back (std::make_unique<juce::AudioParameterFloat> (id ("_Del_FilterQ"), prefix + " Del Filter Q", range (0.1f, 10.0f), 0.707f));
    parameters.push_back (std::make_unique<juce::AudioParameterFloat> (id ("_Del_DryGain"), prefix + " Del Dry Gain", range (-60.0f, 6.0f), 0.0f));
    parameters.push_back (std::make_unique<juce::AudioParameterFloat> (id ("_Del_WetGain"), prefix + " Del Wet Gain", range (-60.0f, 6.0f), -6.0f));
}

void StereoDelay::prepare (double newSampleRate, int, int)
{
    sampleRate = newSampleRate;
    lineLength = std::max (2, (int) (2.0 * sampleRate));
    lines.setSize (2, lineLength);
    lines.clear();
    writeIndex = 0;
    leftFilter.z1 = leftFilter.z2 = 0.0f;
    rightFilter.z1 = rightFilter.z2 = 0.0f;
    if (bpm.load (std::memory_order_relaxed) <= 0.0)
        bpm.store (defaultTempo, std::memory_order_relaxed);
    updateDelayLengths();
    // The coefficients depend on the rate: a new rate must not keep the old one's filter.
    updateFilter();
}

void StereoDelay::assignParameters (juce::AudioProcessorValueTreeState& tree, const juce::String& prefix)
{
    delayLeftParameter.bind (tree, prefix + "_Del_DelayL");
    delayRightParameter.bind (tree, prefix + "_Del_DelayR");
    feedbackLeftParameter.bind (tree, prefix + "_Del_FdbkL");
    feedbackRightParameter.bind (tree, prefix + "_Del_FdbkR");
    crossFeedbackParameter.bind (tree, prefix + "_Del_CrossFdbk");
    cutoffParameter.bind (tree, prefix + "_Del_FilterCutoff");
    qParameter.bind (tree, prefix + "_Del_FilterQ");
    dryParameter.bind (tree, prefix + "_Del_DryGain");
    wetParameter.bind (tree, prefix + "_Del_WetGain");
    onParameter.bind (tree, prefix + "_Del_On");
}

void StereoDelay::setBpm (double tempo)
{
    if (tempo <= 0.0)
        tempo = defaultTempo;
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
    const auto f = std::min (cutoff, 0.49f * sr);
    const auto w = juce::MathConstants<float>::twoPi * f / sr;
    const auto cw = std::cos (w);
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
    if (delayLeftParameter.changed (value))
    {
        delayBeatsLeft = value;
        updateDelayLengths();
    }
    if (delayRightParameter.changed (value))
    {
        delayBeatsRight = value;
        updateDelayLengths();
    }

    bool gainsChanged = false;
    if (feedbackLeftParameter.changed (value))
    {
        feedbackLeftDb = value;
        gainsChanged = true;
    }
    if (feedbackRightParameter.changed (value))
    {
        feedbackRightDb = value;
        gainsChanged = true;
    }
    if (crossFeedbackParameter.changed (value))
    {
        crossFeedbackDb = value;
        gainsChanged = true;
    }

    bool filterChanged = false;
    if (cutoffParameter.changed (value))
    {
        cutoff = value;
        filterChanged = true;
    }
    if (qParameter.changed (value))
    {
        q = value;
        filterChanged = true;
    }
    if (filterChanged)
        updateFilter();

    if (dryParameter.changed (value))
    {
        dryDb = value;
        gainsChanged = true;
    }
    if (wetParameter.changed (value))
    {
        wetDb = value;
        gainsChanged = true;
    }
    if (gainsChanged)
        updateGains();

    if (onParameter.changed (value))
        enabled = value > 0.5f;
}

void StereoDelay::process (juce::AudioBuffer<float>& buffer)
{
    checkParameters();

    const auto numChannels = buffer.getNumChannels();
    if (! enabled || numChannels == 0 || lineLength == 0)
        return;

    // A one-channel buffer is the left channel of a pair whose right input is silent;
    // channels from 2 on are left untouched.
    auto* inL = buffer.getWritePointer (0);
    auto* inR = numChannels > 1 ? buffer.getWritePointer (1) : nullptr;
    auto* dL = lines.getWritePointer (0);
    auto* dR = lines.getWritePointer (1);
    const auto N = lineLength;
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
        const auto yL = leftFilter.process (feedbackLeft * u + crossFeedback * v);
        const auto yR = rightFilter.process (feedbackRight * v + crossFeedback * u);

        const auto xL = inL[n];
        const auto xR = inR != nullptr ? inR[n] : 0.0f;
        dL[writeIndex] = juce::jlimit (-1.0f, 1.0f, yL + xL);
        dR[writeIndex] = juce::jlimit (-1.0f, 1.0f, yR + xR);

        inL[n] = dry * xL + wet * u;
        if (inR != nullptr)
            inR[n] = dry * xR + wet * v;

        if (++writeIndex == N)
            writeIndex = 0;
        if (++readL == N)
            readL = 0;
        if (++readR == N)
            readR = 0;
    }
}
