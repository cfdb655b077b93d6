#include "modules/resonators/WaveguideResonator.h"

#include "core/EngineMath.h"
#include "core/ParameterTable.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <iterator>

namespace
{
using namespace brisquell;

enum Key : int { fbGainOn, fbGainOff, fbCutoffOn, fbCutoffOff, inPos, outPos, dispersion, count };

constexpr std::array<ParameterSpec, count> parameterTable { {
    continuous (fbGainOn, "fbGainOn", " Feedback On", { 0.0f, 1.0f, 0.0001f, 3.0f }, 0.995f),
    continuous (fbGainOff, "fbGainOff", " Feedback Off", { 0.0f, 1.0f, 0.0001f, 3.0f }, 0.9f),
    continuous (fbCutoffOn, "fbCutoffOn", " FB Cutoff On", { 200.0f, 20000.0f, 0.1f, 0.25f }, 8000.0f),
    continuous (fbCutoffOff, "fbCutoffOff", " FB Cutoff Off", { 200.0f, 20000.0f, 0.1f, 0.25f }, 2000.0f),
    continuous (inPos, "inPos", " In Pos", { 0.02f, 0.98f, 0.001f, 1.0f }, 0.12f),
    continuous (outPos, "outPos", " Out Pos", { 0.02f, 0.98f, 0.001f, 1.0f }, 0.85f),
    continuous (dispersion, "dispersion", " Dispersion", { 0.0f, 1.0f, 0.001f, 1.0f }, 0.0f),
} };
static_assert (keysInOrder (parameterTable));
} // namespace

void WaveguideResonator::addParametersToLayout (ParameterList& params, const juce::String& prefix)
{
    addCommonParameters (params, prefix);
    addGateParameters (params, prefix);
    brisquell::addParameters (params, parameterTable, prefix, 0);
}

void WaveguideResonator::assignParameters (ParamSource& source, const juce::String& prefix)
{
    assignCommonParameters (source, prefix);
    assignGateParameters (source, prefix);
    brisquell::bindRawValues (
        std::array { &fbGainOnValue, &fbGainOffValue, &fbCutoffOnValue, &fbCutoffOffValue, &inPosValue, &outPosValue, &dispersionValue },
        parameterTable, source, prefix);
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
    matchedFrom = { 1.0, 0.0 }; // matched at the old rate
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
    // Every note solves its pole from the same start, whatever the voice played before.
    poleLogRadius = 0.0;
    poleSlope = 1.0;
    lastCutoff = -1.0f;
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
    auto a = dispersionCoefficient (f, std::clamp (dispersion, 0.0f, 1.0f));

    // Notes above the top pitch play the top pitch: the loop never gets shorter.
    loopPeriod = std::max (period, minimumLoopPeriod);
    loopOmega = 2.0 * juce::MathConstants<double>::pi / (double) loopPeriod;
    loopCos = std::cos (loopOmega);
    loopSin = std::sin (loopOmega);
    for (size_t tap = 0; tap < loopTurns.size(); ++tap)
        loopTurns[tap] = std::polar (1.0, -(double) tap * loopOmega);
    loopFrequency = sampleRate / loopPeriod;
    loopVersine = (float) (2.0 * std::pow (std::sin (0.5 * loopOmega), 2.0));
    readsAt = { -1.0f, -1.0f }; // the reads' losses at the new frequency are found at the next sample

    // Near the top pitch a low loop cutoff and strong dispersion together would need more
    // delay than the loop has: the dispersion gives way, as little as keeps the note in tune.
    const auto shortestLine = [this] (float coefficient) {
        const auto lowest = std::min (loopCutoffOn, loopCutoffOff);
        const auto gain = lowest == loopCutoffOn ? loopGainOn : loopGainOff;
        double logRadius = 0.0, slope = 1.0;
        return lineLength (loopFilterCoefficientFor (lowest), gain, coefficient, logRadius, slope, 6);
    };
    constexpr auto roomNeeded = 2.0 * minimumHalfLine + 0.5;
    if (a < 0.0f && shortestLine (a) < roomNeeded)
    {
        auto fits = 0.0f, tooMuch = a;
        for (int i = 0; i < 10; ++i)
        {
            const auto middle = 0.5f * (fits + tooMuch);
            (shortestLine (middle) < roomNeeded ? tooMuch : fits) = middle;
        }
        a = fits;
    }
    // The pole is solved afresh only when what it depends on moved: restarting the solve at
    // every check would make a release depend on where the host's blocks begin (and cost a
    // six-step complex solve per block).
    const auto solveInputs = std::array { loopPeriod, loopGainOn, loopGainOff, loopCutoffOn, loopCutoffOff, a };
    if (solveInputs != lastSolveInputs)
    {
        lastSolveInputs = solveInputs;
        lastCutoff = -1.0f;
    }
    allpassTarget = a;

    // The all-passes' phase delay at the note is taken off the smoothed length; what the loop
    // filter and the mode's decay add moves with the gate and is taken off per sample.
    halfLengthTarget = std::max (minimumHalfLine, (loopPeriod - 8.0f * allpassPhaseDelay (a)) * 0.5f);
    endDelay = std::max (0.0f, 0.5f * loopPeriod - halfLengthTarget);

    inPos = std::clamp (rawInPos, 0.02f, 0.98f);
    outPos = std::clamp (rawOutPos, 0.02f, 0.98f);

    if (geometryPending)
    {
        geometryPending = false;
        halfLength = halfLengthTarget;
        allpassCoefficient = allpassTarget;
    }
    updatePlacementGain();
}

// The string runs on past the lines into its end, where the all-passes and the loop filter
// hold the rest of its half period: positions are fractions of the whole string, so that a
// short loop at 44.1 kHz plucks and is heard where a long one at 192 kHz is.
WaveguideResonator::Placement WaveguideResonator::placeOn (float length, float string) const noexcept
{
    auto dA = inPos * string;
    dA = dA < 2.0f ? 2.0f : std::min (dA, length - 2.0f);
    const auto dB = std::max (2.0f, length - dA);
    return { dA, dB, std::min (outPos * string, dA + dB) };
}

// In a short loop the pluck and the pickup cannot come nearer the ends than the lines'
// shortest segments and the end's own delay allow, and nearer the middle the lowest mode
// sounds louder: unscaled, a C7 at 44.1 kHz with the default positions rings 10 dB louder than
// at 192 kHz.
// The output is scaled back by how much more of that mode the places it got excite and hear.
void WaveguideResonator::updatePlacementGain() noexcept
{
    const auto string = halfLengthTarget + endDelay;
    const auto placed = placeOn (std::max (minimumHalfLine, halfLengthTarget - 0.5f * filterDelay), string);
    if (placed.excitation == inPos * string && placed.pickup == outPos * string)
    {
        // Placed where asked, as on all but the shortest loops: spare the sines in a release.
        placementGain = 1.0f;
        return;
    }
    const auto modeAt = [string] (float position) { return std::sin (juce::MathConstants<float>::pi * position / string); };
    const auto wanted = modeAt (inPos * string) * modeAt (outPos * string);
    const auto got = modeAt (placed.excitation) * modeAt (placed.pickup);
    placementGain = got > wanted ? wanted / got : 1.0f;
}

// The loop filter y += c (x - y) is matched to an analog one-pole at the cutoff where it
// matters most, at the loop's own frequency: its loss there sets how fast the note dies, and
// it is then the same at every rate. Designed as 1 - exp(-2 pi fc / fs), its loss at the
// note would stray as the cutoff, scaled with the note, nears the Nyquist: a C7 string would
// lose 0.6 % per pass at 44.1 kHz and 0.06 % at 192 kHz, and ring half as long.
float WaveguideResonator::loopFilterCoefficientFor (float cutoff) const noexcept
{
    // |(1 - b) / (1 - b e^-jw)|^2 = 1 / (1 + r^2), r the note over the cutoff, is a quadratic in
    // the pole b whose roots multiply to 1; the one inside the circle, written so that a
    // near-flat filter (r tiny) loses nothing to cancellation in single precision.
    const auto r = loopFrequency / std::max (cutoff, 50.0f);
    const auto r2 = r * r;
    const auto pole = r2 / (r2 + loopVersine + std::sqrt (loopVersine * (2.0f * r2 + loopVersine)));
    return 1.0f - pole;
}

// Phase delay of one all-pass (a + z^-1) / (1 + a z^-1) at w radians per sample, in samples.
static double allpassDelayAt (double a, double w) noexcept
{
    return (w - 2.0 * std::atan2 (a * std::sin (w), 1.0 + a * std::cos (w))) / w;
}

float WaveguideResonator::allpassPhaseDelay (float a) const noexcept
{
    return (float) ((loopOmega - 2.0 * std::atan2 (a * loopSin, 1.0 + a * loopCos)) / loopOmega);
}

// "dispersion" is voiced at 48 kHz, where the all-passes' coefficient follows the note (a
// corner about 4.2 times its pitch) down to a limit the setting gives. The same coefficient
// spreads the partials far less at a higher rate, about as the cube of the rate: kept, it leaves
// a C7 with dispersion 0.1 all but harmonic at 192 kHz and 6 LU louder than at 48 kHz. At
// other rates the coefficient is the one that puts the note and its fourth partial as far
// apart in time as at 48 kHz.
float WaveguideResonator::dispersionCoefficient (float frequency, float amount) noexcept
{
    constexpr double reference = 48000.0;
    const auto pitch48 = std::clamp ((double) frequency, 20.0, 0.45 * reference);
    const auto u = 0.075 * reference / pitch48;
    const auto voiced = std::clamp ((1.0 - u) / (1.0 + u), -0.85 * (double) amount, 0.0);
    if (voiced == 0.0 || spec.sampleRate == reference)
        return (float) voiced;
    if (voiced == matchedFrom[0] && pitch48 == matchedFrom[1])
        return matchedDispersion;

    // The loop's own pitch at 48 kHz, where notes above the top pitch play the top pitch.
    const auto loop48 = reference / std::max (reference / pitch48, (double) minimumLoopPeriod);
    const auto spread = [loop48] (double a, double rate) {
        const auto w = 2.0 * juce::MathConstants<double>::pi * loop48 / rate;
        return (allpassDelayAt (a, w) - allpassDelayAt (a, 4.0 * w)) / rate;
    };
    const auto wanted = spread (voiced, reference);
    auto more = -0.97, less = 0.0; // the spread grows as the coefficient falls toward -1
    for (int i = 0; i < 30; ++i)
    {
        const auto middle = 0.5 * (more + less);
        (spread (middle, spec.sampleRate) < wanted ? less : more) = middle;
    }
    matchedFrom = { voiced, pitch48 };
    matchedDispersion = (float) (0.5 * (more + less));
    return matchedDispersion;
}

// The length of delay line (both segments, out and back) that puts the loop's lowest mode at
// the note, with loop gain g, loop filter coefficient c and all-pass coefficient a. The mode
// decays, so its pole lies inside the unit circle, where the filter and the all-passes
// delay more than on it: their phase delay on the circle alone leaves a strongly damped
// loop flat (12 cents at 55 Hz with the lowest cutoff) and a dispersive one sharp. The
// pole's log radius s solves s = log|g H(z)| / N(s), N(s) being the length that gives the
// pole the note's angle; a plain iteration of that can oscillate (strong dispersion), so
// secant steps solve it, and a moving gate is followed by one Newton step per change with
// the slope of the last solve.
double WaveguideResonator::lineLength (float c, float g, float a, double& logRadius, double& slope, int evaluations) const noexcept
{
    const auto b = 1.0 - (double) c;
    const auto gain = (double) g * (double) c;
    const auto twoPi = 2.0 * juce::MathConstants<double>::pi;
    auto length = (double) loopPeriod;

    // Returns s - log|g H| / N at log radius s and leaves N in length.
    const auto residual = [&] (double s) {
        const auto rho = std::exp (-s);
        const std::complex<double> w { rho * loopCos, -rho * loopSin };   // z^-1 on the pole's circle
        const auto filter = 1.0 - b * w;                                  // the one-pole's denominator
        const auto ahead = (double) a + w, behind = 1.0 + (double) a * w; // one all-pass
        // Without dispersion each all-pass is a plain sample of delay: spare its atan2.
        const auto allpassPhase = a == 0.0f ? -loopOmega : std::arg (ahead * std::conj (behind));
        const auto lag = std::arg (filter) - 8.0 * allpassPhase;
        length = std::max (1.0, (twoPi - lag) / loopOmega);
        const auto ratio = std::norm (ahead) / std::norm (behind);
        const auto ratio2 = ratio * ratio, ratio4 = ratio2 * ratio2;
        const auto logMagnitude = 0.5 * std::log (gain * gain * ratio4 * ratio4 / std::norm (filter));
        return s - std::max (logMagnitude, -100.0) / length;
    };
    const auto limit = [] (double s) { return std::clamp (s, -0.5, 0.1); };

    auto s0 = limit (logRadius);
    auto h0 = residual (s0);
    if (evaluations <= 1)
    {
        logRadius = std::min (0.0, limit (s0 - h0 / slope));
        return length;
    }

    auto s1 = limit (s0 - h0);
    for (int i = 1; i < evaluations; ++i)
    {
        const auto h1 = residual (s1);
        if (s1 == s0 || h1 == h0)
            break;
        slope = std::max (0.2, (h1 - h0) / (s1 - s0));
        s0 = s1;
        h0 = h1;
        s1 = limit (s1 - h1 / slope);
    }
    logRadius = std::min (0.0, s1);
    return length;
}

// The power one read of a line at this delay lets through at the loop's frequency. The
// interpolator's four taps lose a little at every fractional delay, four reads a pass: left
// as they are, at 44.1 kHz a C7 string loses a third as much again as its loop filter and
// gain ask for, and rings 30 % shorter than at 192 kHz, where the same taps lose next to nothing.
float WaveguideResonator::readPowerAt (float delay) const noexcept
{
    // The line reads a delay of 2.3 as 1.3 past its second newest sample, the middle of its taps.
    const auto d = (double) (delay - std::floor (delay)) + 1.0;
    const auto response = -(d - 1.0) * (d - 2.0) * (d - 3.0) / 6.0 * loopTurns[0] + d * (d - 2.0) * (d - 3.0) * 0.5 * loopTurns[1]
                          - d * (d - 1.0) * (d - 3.0) * 0.5 * loopTurns[2] + d * (d - 1.0) * (d - 2.0) / 6.0 * loopTurns[3];
    return (float) std::norm (response);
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
    if (! brisquell::approximatelyEqual (cutoff, lastCutoff) || ! brisquell::approximatelyEqual (loopGain, lastLoopGain))
    {
        // After a check the pole is found afresh; while the gate moves one step follows it.
        const auto evaluations = lastCutoff < 0.0f ? 6 : 1;
        lastCutoff = cutoff;
        lastLoopGain = loopGain;
        loopFilterCoefficient = loopFilterCoefficientFor (cutoff);
        const auto line = lineLength (loopFilterCoefficient, loopGain, allpassTarget, poleLogRadius, poleSlope, evaluations);
        filterDelay = (float) (loopPeriod - 8.0f * allpassPhaseDelay (allpassTarget) - line);
        updatePlacementGain();
    }

    halfLength += (halfLengthTarget - halfLength) * smoothingCoefficient;
    allpassCoefficient += (allpassTarget - allpassCoefficient) * smoothingCoefficient;
    // The loop filter's delay grows as the cutoff falls in a release (about 1.6 samples at
    // 440 Hz with the default settings, 24 cents flat if left in the loop).
    const auto length = std::max (minimumHalfLine, halfLength - 0.5f * filterDelay);
    const auto a = allpassCoefficient;

    const auto [dA, dB, pickup] = placeOn (length, halfLength + endDelay);
    // A release moves the segments a little every sample; the reads' loss hardly changes.
    if (std::abs (dA - readsAt[0]) > 1.0f / 256.0f || std::abs (dB - readsAt[1]) > 1.0f / 256.0f)
    {
        readsAt = { dA, dB };
        readMakeup = 1.0f / (readPowerAt (dA) * readPowerAt (dB)); // two reads at each
    }
    segmentA = dA;
    segmentB = dB;

    // Right end: loop filter, loop gain with inversion, dispersion.
    const auto y1 = lineBRight.popSample (0, dB, true);
    loopFilterState += (y1 - loopFilterState) * loopFilterCoefficient;
    auto s = -loopGain * readMakeup * loopFilterState;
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

    if (pickup <= dA)
        return placementGain * (readTap (lineARight, pickup) + readTap (lineALeft, dA - pickup));
    return placementGain * (readTap (lineBRight, pickup - dA) + readTap (lineBLeft, dA + dB - pickup));
}
