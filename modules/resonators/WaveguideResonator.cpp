#include "modules/resonators/WaveguideResonator.h"

#include "core/EngineMath.h"

#include <algorithm>
#include <cmath>
#include <iterator>

void WaveguideResonator::addParametersToLayout (ParameterList& params, const juce::String& prefix)
{
    addCommonParameters (params, prefix);
    addGateParameters (params, prefix);
    addFloatParameter (params, prefix, "fbGainOn", " Feedback On", { 0.0f, 1.0f, 0.0001f, 3.0f }, 0.995f);
    addFloatParameter (params, prefix, "fbGainOff", " Feedback Off", { 0.0f, 1.0f, 0.0001f, 3.0f }, 0.9f);
    addFloatParameter (params, prefix, "fbCutoffOn", " FB Cutoff On", { 200.0f, 20000.0f, 0.1f, 0.25f }, 8000.0f);
    addFloatParameter (params, prefix, "fbCutoffOff", " FB Cutoff Off", { 200.0f, 20000.0f, 0.1f, 0.25f }, 2000.0f);
    addFloatParameter (params, prefix, "inPos", " In Pos", { 0.02f, 0.98f, 0.001f, 1.0f }, 0.12f);
    addFloatParameter (params, prefix, "outPos", " Out Pos", { 0.02f, 0.98f, 0.001f, 1.0f }, 0.85f);
    addFloatParameter (params, prefix, "dispersion", " Dispersion", { 0.0f, 1.0f, 0.001f, 1.0f }, 0.0f);
}

void WaveguideResonator::assignParameters (ParamSource& source, const juce::String& prefix)
{
    assignCommonParameters (source, prefix);
    noteRelValue = source.getRawParameterValue (makeId (prefix, "noteRel"));
    fbGainOnValue = source.getRawParameterValue (makeId (prefix, "fbGainOn"));
    fbGainOffValue = source.getRawParameterValue (makeId (prefix, "fbGainOff"));
    fbCutoffOnValue = source.getRawParameterValue (makeId (prefix, "fbCutoffOn"));
    fbCutoffOffValue = source.getRawParameterValue (makeId (prefix, "fbCutoffOff"));
    inPosValue = source.getRawParameterValue (makeId (prefix, "inPos"));
    outPosValue = source.getRawParameterValue (makeId (prefix, "outPos"));
    dispersionValue = source.getRawParameterValue (makeId (prefix, "dispersion"));
}

void WaveguideResonator::checkParameters()
{
    checkCommonParameters();
    updateGateCoefficient();

    if (fbGainOnValue != nullptr)
    {
        fbGainOn = fbGainOnValue->load();
        fbGainOff = fbGainOffValue->load();
        fbCutoffOn = fbCutoffOnValue->load();
        fbCutoffOff = fbCutoffOffValue->load();
        rawInPos = inPosValue->load();
        rawOutPos = outPosValue->load();
        dispersion = dispersionValue->load();
    }

    lastCutoff = -1.0f;
    updateGeometry();
}

void WaveguideResonator::prepareImpl (const juce::dsp::ProcessSpec& newSpec)
{
    // Longer than the longest half loop (about sampleRate / 40) with room for the
    // interpolator's taps.
    const auto maximumDelay = (int) (newSpec.sampleRate / 20) + 8;
    for (auto* line : { &lineARight, &lineBRight, &lineBLeft, &lineALeft })
    {
        line->setMaximumDelayInSamples (maximumDelay);
        line->prepare (newSpec);
    }

    loopFilterState = 0.0f;
    std::fill (std::begin (allpassStates), std::end (allpassStates), 0.0f);
    smoothingCoefficient = 1.0f - std::exp (-1.0f / ((float) newSpec.sampleRate * 0.005f));
    geometryPending = true;
    updateGeometry();
}

void WaveguideResonator::resetImpl()
{
    for (auto* line : { &lineARight, &lineBRight, &lineBLeft, &lineALeft })
        line->reset();
    geometryPending = true;
    loopFilterState = 0.0f;
    std::fill (std::begin (allpassStates), std::end (allpassStates), 0.0f);
}

void WaveguideResonator::updateGeometry()
{
    const auto sampleRate = (float) spec.sampleRate;
    const auto f = tunedFrequency();
    const auto f0 = f < 20.0f ? 20.0f : std::min (f, 0.45f * sampleRate);

    // Gain and cutoff are given for a loop at middle C; scaled to this loop they give every
    // note the same decay per second and the same brightness relative to its pitch.
    const auto r = 261.626f / f0;
    const auto k = f0 / 261.626f;
    loopGainOn = std::pow (std::clamp (fbGainOn, 0.0f, 1.0f), r);
    loopGainOff = std::pow (std::clamp (fbGainOff, 0.0f, 1.0f), r);
    loopCutoffOn = fbCutoffOn * k;
    loopCutoffOff = fbCutoffOff * k;

    const auto period = sampleRate / f0;
    const auto d = std::clamp (dispersion, 0.0f, 1.0f);
    const auto u = 0.6f * period * 0.125f;
    const auto v = (1.0f - u) / (1.0f + u);
    allpassTarget = std::clamp (v, -0.85f * d, 0.0f);

    loopOmega = 2.0f * juce::MathConstants<float>::pi * f0 / sampleRate;
    loopSin = std::sin (loopOmega);
    loopCos = std::cos (loopOmega);

    const auto a = allpassTarget;
    const auto tau = (1.0f - a * a) / (1.0f + 2.0f * a * loopCos + a * a);

    // One trip round the loop is both segments out and back (2L), the eight all-passes
    // (tau each, one sample at coefficient 0) and the loop filter, and nothing more: every
    // segment delays by exactly its length, whether its pop comes before its push or after.
    // The loop filter's share moves with the cutoff and is taken off per sample.
    halfLengthTarget = std::max (minimumHalfLength, (period - 8.0f * tau) * 0.5f);

    inPos = std::clamp (rawInPos, 0.02f, 0.98f);
    outPos = std::clamp (rawOutPos, 0.02f, 0.98f);

    if (geometryPending)
    {
        geometryPending = false;
        halfLength = halfLengthTarget;
        allpassCoefficient = allpassTarget;
    }
}

// Phase delay of c / (1 - (1 - c) z^-1) at the note frequency, in samples. One atan2 each
// time the blended cutoff moves, which it does only while the gate moves.
float WaveguideResonator::loopFilterDelay (float coefficient) const noexcept
{
    const auto b = 1.0f - coefficient;
    return std::atan2 (b * loopSin, 1.0f - b * loopCos) / loopOmega;
}

float WaveguideResonator::readTap (Line& line, float delay) noexcept
{
    // Once every line has been pushed, delay 1 is the sample pushed last. Below 2 the
    // interpolator's window reaches the slot about to be overwritten, the oldest in the
    // line: a copy of the signal some 50 ms late. Short taps blend the two newest samples.
    if (delay >= 2.0f)
        return line.popSample (0, delay, false);

    const auto newest = line.popSample (0, 1.0f, false);
    const auto previous = line.popSample (0, 2.0f, false);
    return newest + (std::max (delay, 1.0f) - 1.0f) * (previous - newest);
}

float WaveguideResonator::processSample (float x)
{
    smoothGate();
    const auto loopGain = loopGainOff + (loopGainOn - loopGainOff) * gate;
    const auto cutoff = loopCutoffOff + (loopCutoffOn - loopCutoffOff) * gate;
    if (! brisquell::approximatelyEqual (cutoff, lastCutoff))
    {
        lastCutoff = cutoff;
        const auto sampleRate = (float) spec.sampleRate;
        const auto limited = cutoff < 50.0f ? 50.0f : std::min (cutoff, 0.45f * sampleRate);
        loopFilterCoefficient = 1.0f - std::exp (-2.0f * juce::MathConstants<float>::pi * limited / sampleRate);
        filterDelay = loopFilterDelay (loopFilterCoefficient);
    }

    halfLength += (halfLengthTarget - halfLength) * smoothingCoefficient;
    allpassCoefficient += (allpassTarget - allpassCoefficient) * smoothingCoefficient;
    // The loop filter's delay grows as the cutoff falls in a release (about 1.6 samples at
    // 440 Hz with the default settings, 24 cents flat if left in the loop).
    const auto length = std::max (minimumHalfLength, halfLength - 0.5f * filterDelay);
    const auto a = allpassCoefficient;

    auto dA = inPos * length;
    dA = dA < 2.0f ? 2.0f : std::min (dA, length - 2.0f);
    const auto dB = std::max (2.0f, length - dA);
    segmentA = dA;
    segmentB = dB;

    // Right end: loop filter, loop gain with inversion, dispersion.
    const auto y1 = lineBRight.popSample (0, dB, true);
    loopFilterState += (y1 - loopFilterState) * loopFilterCoefficient;
    auto s = -loopGain * loopFilterState;
    for (auto& state : allpassStates)
    {
        const auto t = s - a * state;
        s = a * t + state;
        state = t;
    }
    lineBLeft.pushSample (0, s);

    const auto y2 = lineBLeft.popSample (0, dB, true);
    const auto y0 = lineARight.popSample (0, dA, true);

    // Excitation point.
    lineBRight.pushSample (0, y0 + 0.5f * x);
    lineALeft.pushSample (0, y2 + 0.5f * x);

    // Left end: plain inversion.
    const auto y3 = lineALeft.popSample (0, dA, true);
    lineARight.pushSample (0, -y3);

    if (outPos <= inPos)
        return readTap (lineARight, std::min (dA, outPos * length)) + readTap (lineALeft, std::min (dA, (inPos - outPos) * length));
    return readTap (lineBRight, std::min (dB, (outPos - inPos) * length)) + readTap (lineBLeft, std::min (dB, (1.0f - outPos) * length));
}
