#include <gtest/gtest.h>

#include "AudioMeasure.h"
#include "Renderer.h"
#include "ResonatorHarness.h"
#include "modules/resonators/BeamStringResonator.h"
#include "modules/resonators/MembraneResonator.h"
#include "modules/resonators/PlateResonator.h"

#include <algorithm>
#include <cmath>
#include <tuple>

using namespace resonatortest;

namespace
{
constexpr double sampleRate = 48000.0;

// Q of active mode j read back from its coefficients: f (c - f) = 1 - a2 = 2 alpha / (1 + alpha).
double modeQ (const ModalResonator& r, int j)
{
    const auto f = (double) r.bank.f[j], c = (double) r.bank.c[j];
    const auto x = 0.5 * f * (c - f);
    const auto alpha = x / (1.0 - x);
    return std::sin (juce::MathConstants<double>::twoPi * r.modeFrequencies[j] / sampleRate) / (2.0 * alpha);
}

struct ExpectedMode
{
    double frequency, gain;
};

// The lowest `count` modes of a rectangle from its physics, independent of the bank's grid.
std::vector<ExpectedMode> rectangleModes (bool membrane, double f0, double aspect, int count, double inX, double inY, double outX,
                                          double outY)
{
    std::vector<std::tuple<double, int, int>> grid;
    for (int m = 1; m <= 30; ++m)
        for (int n = 1; n <= 60; ++n)
        {
            const auto ratio = (m * m + (n / aspect) * (n / aspect)) / (1.0 + 1.0 / (aspect * aspect));
            grid.emplace_back (f0 * (membrane ? std::sqrt (ratio) : ratio), m, n);
        }
    std::sort (grid.begin(), grid.end());

    std::vector<ExpectedMode> modes;
    const auto pi = juce::MathConstants<double>::pi;
    for (int i = 0; i < count; ++i)
    {
        const auto [f, m, n] = grid[(size_t) i];
        modes.push_back ({ f, std::sin (pi * m * inX) * std::sin (pi * n * inY) * std::sin (pi * m * outX) * std::sin (pi * n * outY) });
    }
    return modes;
}

template <typename T>
void expectModesAtSpectralPeaks (bool membrane, float aspect, float f0)
{
    SCOPED_TRACE (juce::String (membrane ? "membrane" : "plate") + " aspect " + juce::String (aspect) + " f0 " + juce::String (f0));
    constexpr int count = 12;
    Bound<T> b ("res0_" + juce::String (membrane ? "Membrane" : "Plate"));
    b.set ("modes", (float) count);
    b.set ("aspect", aspect);
    b.set ("inX", 0.21f);
    b.set ("inY", 0.37f);
    b.set ("outX", 0.83f);
    b.set ("outY", 0.59f);
    b.tune (f0);
    ASSERT_EQ (b.resonator.activeModes, count);

    const auto x = impulseResponse (b.resonator, 1 << 15);
    const auto expected = rectangleModes (membrane, f0, aspect, count, 0.21, 0.37, 0.83, 0.59);
    const auto peaks = measure::spectralPeaks (x.data(), (int) x.size(), sampleRate, 50.0, expected.back().frequency * 1.5, 0.02);
    double largestGain = 0.0;
    for (const auto& mode : expected)
        largestGain = std::max (largestGain, std::abs (mode.gain));

    // Modes closer than a few bins blur into one peak: those are not measured.
    const auto crowded = [&] (double frequency) {
        return std::any_of (expected.begin(), expected.end(), [&] (const ExpectedMode& other) {
            const auto gap = std::abs (other.frequency - frequency);
            return gap > 0.0 && gap < 8.0;
        });
    };
    const auto distance = [] (double a, double c) { return std::abs (measure::cents (a, c)); };

    // Every clearly excited mode is a peak within 1 cent...
    for (const auto& mode : expected)
    {
        if (crowded (mode.frequency) || std::abs (mode.gain) < 0.1 * largestGain)
            continue;
        const auto found = std::min_element (
            peaks.begin(), peaks.end(), [&] (double a, double c) { return distance (a, mode.frequency) < distance (c, mode.frequency); });
        ASSERT_NE (found, peaks.end());
        EXPECT_LT (distance (*found, mode.frequency), 1.0) << "mode at " << mode.frequency;
    }

    // ...and every peak is one of the modes.
    for (auto peak : peaks)
    {
        const auto mode = std::min_element (expected.begin(), expected.end(), [&] (const ExpectedMode& a, const ExpectedMode& c) {
            return distance (a.frequency, peak) < distance (c.frequency, peak);
        });
        if (! crowded (mode->frequency))
        {
            EXPECT_LT (distance (mode->frequency, peak), 1.0) << "stray peak at " << peak;
        }
    }
}

} // namespace

TEST (ModalResonator, RectangleModesRingAtTheirFrequencies)
{
    expectModesAtSpectralPeaks<PlateResonator> (false, 1.7f, 150.0f);
    expectModesAtSpectralPeaks<MembraneResonator> (true, 2.3f, 150.0f);
}

TEST (ModalResonator, OneModeIsTheTunedFrequency)
{
    const auto check = [] (ModalResonator& r) {
        ASSERT_EQ (r.activeModes, 1);
        EXPECT_FLOAT_EQ (r.modeFrequencies[0], 220.0f);
        const auto x = impulseResponse (r, 1 << 15);
        EXPECT_LT (std::abs (measure::cents (measure::dominantFrequency (x.data(), (int) x.size(), sampleRate), 220.0)), 1.0);
    };
    Bound<PlateResonator> plate ("res1_Plate");
    plate.set ("modes", 1.0f);
    plate.set ("aspect", 3.7f);
    plate.set ("coarse", -12.0f);
    plate.tune (440.0f);
    check (plate.resonator);

    Bound<MembraneResonator> membrane ("res1_Membrane");
    membrane.set ("modes", 1.0f);
    membrane.set ("aspect", 2.9f);
    membrane.tune (220.0f);
    check (membrane.resonator);

    Bound<BeamStringResonator> beam ("res1_BeamString");
    beam.set ("modes", 1.0f);
    beam.set ("mix", 0.6f);
    beam.tune (220.0f);
    check (beam.resonator);
}

// Aspect 1 puts (1, 2) and (2, 1) at one frequency; ties go by mode numbers, so the slots
// below are fixed. "inX" 0.5 is a node of every even row: those modes keep their slots
// with no gain.
TEST (ModalResonator, NodesKeepTheirSlotsAndTiesFollowModeNumbers)
{
    Bound<PlateResonator> plate ("res0_Plate");
    plate.set ("modes", 8.0f);
    plate.set ("inX", 0.5f);
    plate.tune (100.0f);

    const float frequencies[] = { 100.0f, 250.0f, 250.0f, 400.0f, 500.0f, 500.0f, 650.0f, 650.0f };
    const bool silent[] = { false, false, true, true, false, false, true, false }; // (2,1) (2,2) (2,3)
    ASSERT_EQ (plate.resonator.activeModes, 8);
    for (int j = 0; j < 8; ++j)
    {
        EXPECT_NEAR (plate.resonator.modeFrequencies[j], frequencies[j], 1.0e-3f) << j;
        if (silent[j])
            EXPECT_LT (std::abs (plate.resonator.modeGains[j]), 1.0e-5f) << j;
        else
            EXPECT_GT (std::abs (plate.resonator.modeGains[j]), 0.05f) << j;
    }

    Bound<MembraneResonator> membrane ("res0_Membrane");
    membrane.tune (100.0f);
    EXPECT_NEAR (membrane.resonator.modeFrequencies[1], 100.0f * std::sqrt (2.5f), 1.0e-3f);
    EXPECT_NEAR (membrane.resonator.modeFrequencies[2], 100.0f * std::sqrt (2.5f), 1.0e-3f);
}

TEST (ModalResonator, BeamStringSeriesEndsAboveTheBand)
{
    struct Case
    {
        float mix, f0;
        int candidates, power, active;
    };
    // 0.49 x 48000 = 23520 Hz: the string stops at 236 x 100, the beam at 16^2 x 100;
    // at 10 Hz the string fills all 1024 candidates in band.
    for (const auto& c : { Case { 0.0f, 100.0f, 236, 1, 128 }, Case { 1.0f, 100.0f, 16, 2, 15 }, Case { 0.0f, 10.0f, 1024, 1, 128 } })
    {
        SCOPED_TRACE ("mix " + juce::String (c.mix) + " f0 " + juce::String (c.f0));
        Bound<BeamStringResonator> beam ("res2_BeamString");
        beam.set ("modes", 128.0f);
        beam.set ("mix", c.mix);
        beam.tune (c.f0);

        auto& r = beam.resonator;
        ModalResonator::Candidate list[ModalResonator::maxCandidates];
        const auto n = r.collectCandidates (c.f0, list, ModalResonator::maxCandidates);
        ASSERT_EQ (n, c.candidates);
        for (int k = 1; k <= n; ++k)
            EXPECT_NEAR (list[k - 1].frequency, c.f0 * std::pow ((float) k, (float) c.power), 1.0e-6f * list[k - 1].frequency) << k;
        if (n < ModalResonator::maxCandidates)
        {
            EXPECT_GT (list[n - 1].frequency, 23520.0f);
            EXPECT_LE (list[n - 2].frequency, 23520.0f);
        }
        EXPECT_EQ (r.activeModes, c.active);
    }
}

// String modes at k f0 make the damping slope easy to read: w = (k - 1) slope + damping.
TEST (ModalResonator, DampingQAndCompensationFromDecibels)
{
    struct Case
    {
        float resOn, resSlopeOn;
        int mode; // k - 1
        double q, compensation;
    };
    const Case cases[] = {
        { 60.0f, 60.0f, 0, 5000.0, 10.0 },             // w = 1e-4
        { 60.0f, 0.0f, 2, 1.0 / (2.0 * 0.2001), 0.5 }, // slope 0.1 at 3 f0; compensation at its floor
        { 100.0f, 60.0f, 0, 100000.0, 32.0 },          // w = 1e-6: the Q limit
        { 60.0f, 0.0f, 10, 1.0 / 1.98, 0.5 },          // w above 0.99 at 11 f0
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("resOn " + juce::String (c.resOn) + " slope " + juce::String (c.resSlopeOn) + " mode " + juce::String (c.mode));
        Bound<BeamStringResonator> beam ("res3_BeamString");
        beam.set ("modes", 12.0f);
        beam.set ("resOn", c.resOn);
        beam.set ("resSlopeOn", c.resSlopeOn);
        beam.tune (100.0f);
        const auto& r = beam.resonator;
        EXPECT_NEAR (modeQ (r, c.mode), c.q, 1.0e-4 * c.q);
        EXPECT_NEAR (r.modeCompensation[c.mode], c.compensation, 1.0e-5 * c.compensation);
        EXPECT_EQ (r.bank.amp[c.mode], r.modeGains[c.mode]);
    }

    // "resOn" 60 and "resOff" 20: ratios 1e-4 and 1e-2, Q 5000 held and 50 released.
    Bound<PlateResonator> plate ("res3_Plate");
    plate.set ("resOn", 60.0f);
    plate.set ("resOff", 20.0f);
    plate.tune (300.0f);
    auto& r = plate.resonator;
    EXPECT_FLOAT_EQ (r.dampingOn, 1.0e-4f);
    EXPECT_FLOAT_EQ (r.dampingOff, 1.0e-2f);
    EXPECT_NEAR (modeQ (r, 0), 5000.0, 0.5);
    r.gate = r.gateTarget = 0.0f;
    r.processSample (0.0f);
    EXPECT_NEAR (modeQ (r, 0), 50.0, 0.005);
}

TEST (ModalResonator, LevelCompensation)
{
    PlateResonator plate;
    MembraneResonator membrane;
    BeamStringResonator beam;
    struct Case
    {
        float w, plate, membrane;
    };
    for (const auto& c : { Case { 0.01f, 1.0f, std::sqrt (2.0f) }, Case { 1.0e-4f, 10.0f, 10.0f * std::sqrt (2.0f) },
                           Case { 1.0e-6f, 32.0f, 64.0f }, Case { 1.0e-8f, 32.0f, 64.0f }, Case { 0.99f, 0.5f, 0.5f } })
    {
        EXPECT_FLOAT_EQ (plate.modeGainCompensation (c.w), c.plate) << c.w;
        EXPECT_FLOAT_EQ (beam.modeGainCompensation (c.w), c.plate) << c.w;
        EXPECT_FLOAT_EQ (membrane.modeGainCompensation (c.w), c.membrane) << c.w;
    }
}

TEST (ModalResonator, SingleModeDecaysWithItsQ)
{
    for (const auto resOn : { 20.0f, 40.0f, 60.0f })
    {
        Bound<PlateResonator> plate ("res0_Plate");
        plate.set ("modes", 1.0f);
        plate.set ("resOn", resOn);
        plate.tune (1000.0f);

        const auto q = 0.5 / (0.1 * std::pow (10.0, -resOn / 20.0));
        const auto tau = 2.0 * q / (juce::MathConstants<double>::twoPi * 1000.0); // seconds
        const auto x = impulseResponse (plate.resonator, (int) (2.6 * tau * sampleRate) + 200);
        EXPECT_NEAR (decayTimeConstant (x, sampleRate, 0.3 * tau, 2.3 * tau, 96), tau, 0.05 * tau) << "resOn " << resOn;
    }
}

// After the release the damping moves to the "Off" value with the "noteRel" time constant.
TEST (ModalResonator, ReleaseBlendsTowardsOffDamping)
{
    Bound<PlateResonator> plate ("res0_Plate");
    plate.set ("modes", 1.0f);
    plate.set ("resOn", 60.0f);
    plate.set ("resOff", 20.0f);
    plate.set ("noteRel", 50.0f);
    plate.tune (1000.0f);
    auto& r = plate.resonator;

    impulseResponse (r, 4800);
    r.gateTarget = 0.0f;
    render (r, 2400, [] (int) { return 0.0f; }); // one time constant
    const auto expected = 1.0e-2f + (1.0e-4f - 1.0e-2f) * std::exp (-1.0f);
    EXPECT_NEAR (r.damping, expected, 0.005f * (1.0e-2f - 1.0e-4f));

    render (r, 24000, [] (int) { return 0.0f; }); // ten more
    const auto x = render (r, 4800, [] (int) { return 0.0f; });
    const auto tauOff = 1.0 / (1.0e-2 * juce::MathConstants<double>::twoPi * 1000.0);
    EXPECT_NEAR (decayTimeConstant (x, sampleRate, 0.002, 0.05, 96), tauOff, 0.05 * tauOff);
}

// A release damps what rings; it does not rescale it. A nearly undamped body released onto a
// strong damping moves its level compensation furthest in the first steps of the gate, and
// compensation applied to the output stepped the ringing down by 5 dB in one sample 3 ms after
// the key (25 to 190 times the waveform's usual second difference).
TEST (ModalResonator, ReleaseHasNoTick)
{
    constexpr double rate = 48000.0;
    // Largest |x[n] - 2 x[n-1] + x[n-2]| over [from, from + n).
    const auto bend = [] (const float* x, int from, int n) {
        double largest = 0.0;
        for (int i = from; i < from + n; ++i)
            largest = std::max (largest, (double) std::abs (x[i] - 2.0f * x[i - 1] + x[i - 2]));
        return largest;
    };
    for (const auto* type : { "Plate", "Membrane", "BeamString" })
    {
        SCOPED_TRACE (type);
        const auto prefix = juce::String ("res0_") + type + "_";
        test::Renderer r (rate, 256);
        r.set ("src0_type", 1); // Wavetable, sine
        r.set ("src0_Wavetable_attack", 0.3f);
        r.set ("src0_Wavetable_release", 0.6f);
        r.set ("res0_type", juce::String (type) == "Plate" ? 3.0f : juce::String (type) == "Membrane" ? 4.0f : 5.0f);
        r.set (prefix + "modes", 40.0f);
        r.set (prefix + "resOn", 80.0f);
        r.set (prefix + "resOff", 26.0f);
        r.set (prefix + "resSlopeOn", 40.0f);
        r.set (prefix + "resSlopeOff", 36.0f);
        r.set (prefix + "noteRel", 600.0f);
        r.set ("mtx_g_0_0", 1.0f);
        r.prepare (rate, 256);

        constexpr int noteOff = 48000, window = 960; // 20 ms
        r.noteOn (0, 60, 0.8f);
        r.noteOff (noteOff, 60);
        const auto out = r.render (noteOff + 4 * window);
        const auto* x = out.getReadPointer (0);
        const auto before = bend (x, noteOff - window, window);
        ASSERT_GT (before, 1.0e-5);
        EXPECT_LT (bend (x, noteOff, 2 * window) / before, 2.0);
    }
}

TEST (ModalResonator, RebuildsOnlyOnChangeAndKeepsRinging)
{
    Bound<PlateResonator> a ("res0_Plate"), b ("res0_Plate");
    for (auto* bound : { &a, &b })
    {
        bound->set ("aspect", 1.3f);
        bound->tune (200.0f);
        impulseResponse (bound->resonator, 1000);
    }

    // An unchanged check leaves the candidate list alone.
    b.resonator.candidates[0].frequency = -1.0f;
    b.tune (200.0f);
    EXPECT_EQ (b.resonator.candidates[0].frequency, -1.0f);

    // A small retune rebuilds and the modes ring on from their states.
    b.set ("fine", 0.001f);
    b.tune (200.0f);
    EXPECT_NE (b.resonator.candidates[0].frequency, -1.0f);
    const auto zero = [] (int) { return 0.0f; };
    const auto ya = render (a.resonator, 200, zero), yb = render (b.resonator, 200, zero);
    const auto level = measure::peak (ya.data(), 200);
    ASSERT_GT (level, 1.0e-3);
    for (size_t i = 0; i < ya.size(); ++i)
        ASSERT_NEAR (yb[i], ya[i], 0.02 * level) << i;

    // Gate steps up to 0.005 keep the coefficients; the next step re-derives them.
    auto& r = b.resonator;
    r.gateTarget = 0.0f;
    r.gateCoefficient = 0.004f;
    const auto before = r.bank.c[0];
    r.processSample (0.0f);
    EXPECT_EQ (r.bank.c[0], before);
    r.processSample (0.0f);
    EXPECT_NE (r.bank.c[0], before);
}

// The vector kernels against the plain biquads, on a note with noise, a release and a
// retune that rebuilds the bank.
TEST (ModalResonator, FastKernelsMatchTheReference)
{
    const auto renderNote = [] (ModeBank::Kernel kernel) {
        Bound<PlateResonator> plate ("res0_Plate");
        plate.resonator.bank.useKernel (kernel);
        EXPECT_EQ (plate.resonator.bank.kernel(), kernel);
        plate.set ("modes", 125.0f);
        plate.set ("aspect", 2.3f);
        plate.set ("noteRel", 100.0f);
        plate.tune (180.0f);
        std::minstd_rand random (7);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        auto y = render (plate.resonator, 12000, [&] (int i) { return i < 200 ? noise (random) : 0.0f; });
        plate.set ("modes", 97.0f);
        plate.tune (190.0f);
        plate.resonator.gateTarget = 0.0f;
        const auto tail = render (plate.resonator, 12000, [] (int) { return 0.0f; });
        y.insert (y.end(), tail.begin(), tail.end());
        return y;
    };

    const auto reference = renderNote (ModeBank::Kernel::reference);
    const auto level = measure::peak (reference.data(), (int) reference.size());
    ASSERT_GT (level, 0.01);
    for (auto kernel : { ModeBank::Kernel::sse2, ModeBank::Kernel::avx2 })
    {
        if (! ModeBank::isAvailable (kernel))
        {
            ADD_FAILURE() << ModeBank::kernelName (kernel) << " not available on this processor";
            continue;
        }
        const auto fast = renderNote (kernel);
        double worst = 0.0;
        for (size_t i = 0; i < fast.size(); ++i)
            worst = std::max (worst, (double) std::abs (fast[i] - reference[i]));
        EXPECT_LT (worst, 1.0e-5 * level) << ModeBank::kernelName (kernel);
    }
}

// The rebuild's shortcuts (row and column sines, cached sin and cos of each mode) give the
// same bits as the formulas they stand for.
TEST (ModalResonator, RebuildShortcutsKeepTheResults)
{
    Bound<PlateResonator> plate ("res0_Plate"), other ("res1_Plate");
    for (auto* bound : { &plate, &other })
    {
        bound->set ("modes", 128.0f);
        bound->set ("aspect", 2.7f);
        bound->set ("inX", 0.23f);
        bound->set ("inY", 0.61f);
        bound->set ("outX", 0.77f);
        bound->set ("outY", 0.19f);
        bound->set ("noteRel", 20.0f);
        bound->tune (130.0f);
    }

    // 14 rows of min (1024 / 14, ceil (14 x 2.7) + 2) = 40 columns.
    auto& r = plate.resonator;
    ModalResonator::Candidate list[ModalResonator::maxCandidates];
    ASSERT_EQ (r.collectCandidates (130.0f, list, ModalResonator::maxCandidates), 14 * 40);
    constexpr float pi = 3.1415927f;
    for (int m = 1; m <= 14; ++m)
        for (int n = 1; n <= 40; ++n)
        {
            const auto gain = (2.0f * std::sin (pi * (float) m * 0.77f) * std::sin (pi * (float) n * 0.19f))
                              * (2.0f * std::sin (pi * (float) m * 0.23f) * std::sin (pi * (float) n * 0.61f));
            ASSERT_EQ (list[(m - 1) * 40 + n - 1].gain, gain) << m << " " << n;
        }

    // A re-derivation during the release against a full rebuild at the same gate.
    r.gateTarget = 0.0f;
    while (r.gate > 0.3f)
        r.processSample (0.0f);
    auto& o = other.resonator;
    o.gate = r.gateAtRecompute;
    o.recomputeModes();
    ASSERT_EQ (o.activeModes, r.activeModes);
    for (int j = 0; j < r.activeModes; ++j)
    {
        ASSERT_EQ (o.bank.g[j], r.bank.g[j]) << j;
        ASSERT_EQ (o.bank.f[j], r.bank.f[j]) << j;
        ASSERT_EQ (o.bank.c[j], r.bank.c[j]) << j;
        ASSERT_EQ (o.bank.amp[j], r.bank.amp[j]) << j;
    }
}
