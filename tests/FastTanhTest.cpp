#include <gtest/gtest.h>

#include "AudioMeasure.h"
#include "Renderer.h"
#include "modules/resonators/FastTanh.h"
#include "modules/resonators/ResonatorFactory.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

// The coefficients are the convergent of Lambert's continued fraction
// tanh x = x / (1 + x^2 / (3 + x^2 / (5 + ...))) that ends at 21: with y = x^2, the
// fraction's convergents A/B follow A_k = (2k+1) A_(k-1) + y A_(k-2) (the same for B)
// from A_-1 = 1, A_0 = 1 and B_-1 = 0, B_0 = 1, and tanh x is near x B_10 / A_10. A typo in
// one of the eleven numbers would pass a loose accuracy test; this rebuilds them exactly.
TEST (FastTanh, CoefficientsAreTheConvergentOfLambertsFraction)
{
    using Poly = std::vector<double>;
    const auto step = [] (const Poly& last, const Poly& beforeLast, double b) {
        Poly next (std::max (last.size(), beforeLast.size() + 1), 0.0);
        for (size_t i = 0; i < last.size(); ++i)
            next[i] += b * last[i];
        for (size_t i = 0; i < beforeLast.size(); ++i)
            next[i + 1] += beforeLast[i];
        return next;
    };
    Poly a0 { 1.0 }, a1 { 1.0 }, b0 { 0.0 }, b1 { 1.0 };
    for (int k = 1; k <= 10; ++k)
    {
        auto a2 = step (a1, a0, 2.0 * k + 1.0), b2 = step (b1, b0, 2.0 * k + 1.0);
        a0 = std::exchange (a1, a2);
        b0 = std::exchange (b1, b2);
    }
    using namespace brisquell::fastTanhDetail;
    ASSERT_EQ (a1.size(), 6u);
    ASSERT_EQ (b1.size(), 6u);
    EXPECT_EQ (a1[0], scale);
    EXPECT_EQ (b1[0], scale);
    const double numerator[] = { n1, n2, n3, n4, n5 }, denominator[] = { d1, d2, d3, d4, d5 };
    for (size_t i = 1; i < 6; ++i)
    {
        EXPECT_EQ (b1[i] / scale, numerator[i - 1]) << "n" << i;
        EXPECT_EQ (a1[i] / scale, denominator[i - 1]) << "d" << i;
    }
}

namespace
{
// Every float from 0 up to `to`, in steps of `stride` representable floats.
std::vector<float> floatsUpTo (float to, std::uint32_t stride)
{
    std::vector<float> xs;
    for (std::uint32_t bits = 0;; bits += stride)
    {
        const auto x = std::bit_cast<float> (bits);
        if (x > to)
            break;
        xs.push_back (x);
    }
    return xs;
}
} // namespace

TEST (FastTanh, FollowsTanhOverTheWholeLineOddBoundedAndRising)
{
    // Every 1009th float up to 20 (about a million), then far out and infinity.
    auto xs = floatsUpTo (20.0f, 1009);
    for (auto far : { 25.0f, 1.0e3f, 1.0e30f, std::numeric_limits<float>::max(), std::numeric_limits<float>::infinity() })
        xs.push_back (far);

    auto previous = -1.0f;
    double worst = 0.0;
    for (auto x : xs)
    {
        const auto y = brisquell::fastTanh (x);
        worst = std::max (worst, std::abs ((double) y - std::tanh ((double) x)));
        ASSERT_EQ (brisquell::fastTanh (-x), -y) << x;
        ASSERT_LE (y, 1.0f) << x;
        ASSERT_GE (y, previous) << x;
        previous = y;
    }
    EXPECT_LT (worst, 1.0e-6);

    // Consecutive floats, where a float evaluation would wobble by an ulp: near 0, in the
    // knee, and where the curve flattens towards the clamp.
    for (auto from : { 1.0e-3f, 0.5f, 3.0f, 7.39f })
    {
        auto bits = std::bit_cast<std::uint32_t> (from);
        previous = brisquell::fastTanh (from);
        for (int i = 0; i < 200000; ++i)
        {
            const auto x = std::bit_cast<float> (++bits);
            const auto y = brisquell::fastTanh (x);
            ASSERT_GE (y, previous) << x;
            previous = y;
        }
    }
}

TEST (FastTanh, FourLanesEqualTheScalarBitForBit)
{
    const auto xs = floatsUpTo (8.0f, 4099);
    for (size_t i = 0; i + 4 <= xs.size(); i += 4)
    {
        const float in[4] = { xs[i], -xs[i + 1], xs[i + 2] * 0.5f, -xs[i + 3] * 3.0f };
        float out[4];
        brisquell::fastTanh4 (in, out);
        for (int lane = 0; lane < 4; ++lane)
            ASSERT_EQ (std::bit_cast<std::uint32_t> (out[lane]), std::bit_cast<std::uint32_t> (brisquell::fastTanh (in[lane]))) << in[lane];
    }
}

namespace
{
// Two wavetables into two plates at +6 dB, loud enough that the rows ride the clip's
// curve, the plates feeding each other at -40 dB; rendered with the fast clip or with
// std::tanh. (Stronger feedback makes any difference, even an ulp, grow with the ringing.)
juce::AudioBuffer<float> renderClippingPatch (bool exactClip, double& rowPeak)
{
    test::Renderer r (48000.0, 256);
    const auto plate = (float) ResonatorFactory::indexOf ("Plate");
    for (int k = 0; k < 2; ++k)
    {
        const auto slot = juce::String (k);
        r.set ("src" + slot + "_type", 1.0f); // Wavetable
        r.set ("res" + slot + "_type", plate);
        r.set ("mtx_g_" + slot + "_" + slot, 1.0f); // +6 dB from its own source
        r.set ("mtx_send_" + slot, 0.0f);
    }
    r.set ("mtx_g_0_5", -0.3f);
    r.set ("mtx_g_1_4", 0.3f);
    r.set ("mtx_pan_0", -0.5f);
    r.prepare (48000.0, 256);

    for (int v = 0; v < 8; ++v)
    {
        r.voice (v).matrix.exactSoftClip = exactClip;
        r.voice (v).matrix.reset();
    }

    r.noteOn (0, 43);
    r.noteOn (0, 50);
    r.noteOn (700, 55, 0.6f);
    r.noteOff (30000, 50);
    rowPeak = 0.0;
    r.beforeBlock = [&r, &rowPeak] (juce::int64) {
        for (int row = 0; row < 2; ++row)
            rowPeak = std::max (rowPeak, (double) std::abs (r.voice (0).matrix.lastOutputs[row]));
    };
    return r.render (48000);
}
} // namespace

TEST (FastTanh, WholePatchStaysWithinMinus80DecibelsOfTheExactClip)
{
    double fastPeak = 0.0, exactPeak = 0.0;
    const auto fast = renderClippingPatch (false, fastPeak);
    const auto exact = renderClippingPatch (true, exactPeak);
    // The rows do run into the clip's curve (4 tanh(x/4) is 2.0 at x = 2.2).
    EXPECT_GT (exactPeak, 2.0);

    for (int c = 0; c < 2; ++c)
    {
        juce::AudioBuffer<float> difference (1, fast.getNumSamples());
        difference.copyFrom (0, 0, fast, c, 0, fast.getNumSamples());
        difference.addFrom (0, 0, exact, c, 0, exact.getNumSamples(), -1.0f);
        const auto signal = measure::rms (exact.getReadPointer (c), exact.getNumSamples());
        const auto error = measure::rms (difference.getReadPointer (0), difference.getNumSamples());
        ASSERT_GT (signal, 0.01) << c;
        EXPECT_LT (juce::Decibels::gainToDecibels (error / signal, -200.0), -80.0) << "channel " << c;
    }
}
