#include <gtest/gtest.h>

#include "AudioMeasure.h"
#include "Renderer.h"
#include "modules/resonators/FastTanh.h"
#include "modules/resonators/ResonatorFactory.h"

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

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

TEST (FeedbackMatrix, FourRowsTogetherEqualTheRowsOneByOne)
{
    FeedbackMatrix together, single;
    together.prepare ({ 48000.0, 256, 1 });
    single.prepare ({ 48000.0, 256, 1 });
    const bool run[4] = { true, false, true, true };
    const float inf = std::numeric_limits<float>::infinity();
    const float samples[][4] = { { 0.1f, 5.0f, -3.0f, 40.0f },
                                 { 0.2f, 5.0f, inf, -40.0f },
                                 { -7.0f, 1.0f, 2.0f, 0.0f },
                                 { 12.0f, 0.0f, 0.5f, 1.0e30f } };
    for (const auto& y : samples)
    {
        float out[4];
        together.blockDcAndClipRows (y, run, out);
        for (int r = 0; r < 4; ++r)
            EXPECT_EQ (out[r], run[r] ? single.blockDcAndClip (r, y[r]) : 0.0f) << r;
    }
    // A row that does not run keeps its blocker untouched.
    EXPECT_EQ (together.dcState[1][0], 0.0f);
    EXPECT_EQ (together.dcState[2][0], single.dcState[2][0]);
}

// The rows' inputs side by side, against rowInput row by row: bit for bit, also when a
// column a row does not use carries an infinity or a NaN, and for a row with no column.
TEST (FeedbackMatrix, RowsSideBySideEqualRowInputBitForBit)
{
    BrisquellAudioProcessor processor;
    const auto set = [&processor] (const juce::String& id, float value) {
        auto* parameter = processor.apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    };
    for (const auto& [id, value] : { std::pair { "mtx_g_0_0", 0.8f },
                                     { "mtx_g_0_5", -0.6f },
                                     { "mtx_g_0_8", 0.3f },
                                     { "mtx_g_2_5", 0.7f },
                                     { "mtx_g_2_2", -0.9f },
                                     { "mtx_g_3_4", 0.5f },
                                     { "mtx_g_3_5", 0.2f },
                                     { "mtx_g_3_6", -0.4f },
                                     { "mtx_g_3_0", 0.1f } })
    {
        ASSERT_NE (processor.apvts.getParameter (id), nullptr) << id;
        set (id, value);
    }

    FeedbackMatrix matrix;
    ParamSource source (&processor.apvts);
    matrix.prepare ({ 48000.0, 256, 1 });
    matrix.assignParameters (source);
    matrix.checkParameters();
    matrix.planSegment();
    ASSERT_TRUE (matrix.allGainsSteady);
    ASSERT_EQ (matrix.activeCount[1], 0);

    juce::Random random (3);
    const float odd[] = { std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                          std::numeric_limits<float>::quiet_NaN(), 3.0e38f, -0.0f };
    for (int i = 0; i < 2000; ++i)
    {
        float columns[9];
        for (auto& c : columns)
            c = random.nextInt (8) == 0 ? odd[random.nextInt (5)] : 4.0f * (random.nextFloat() - 0.5f);
        float together[4];
        matrix.rowInputsTogether (columns, together);
        for (int r = 0; r < 4; ++r)
            ASSERT_EQ (std::bit_cast<std::uint32_t> (together[r]), std::bit_cast<std::uint32_t> (matrix.rowInput (r, columns)))
                << i << " row " << r;
    }
}

// A row's DC blocker and clip over a stretch, against the same samples one by one, through
// silence, loud and non-finite samples and an overflow.
TEST (FeedbackMatrix, ARowsStretchEqualsItsSamplesOneByOne)
{
    FeedbackMatrix stretch, single;
    stretch.prepare ({ 48000.0, 256, 1 });
    single.prepare ({ 48000.0, 256, 1 });
    juce::Random random (5);
    const float odd[] = { std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(), 3.0e38f, -3.0e38f, 0.0f };
    for (const int n : { 1, 3, 4, 7, 64, 253 })
    {
        float y[256];
        for (int i = 0; i < n; ++i)
            y[i] = random.nextInt (10) == 0 ? odd[random.nextInt (5)] : 20.0f * (random.nextFloat() - 0.5f);
        float expected[256];
        for (int i = 0; i < n; ++i)
            expected[i] = single.blockDcAndClip (1, y[i]);
        stretch.blockDcAndClipRow (1, y, n);
        for (int i = 0; i < n; ++i)
            ASSERT_EQ (std::bit_cast<std::uint32_t> (y[i]), std::bit_cast<std::uint32_t> (expected[i])) << n << " " << i;
        ASSERT_EQ (stretch.dcState[1][1], single.dcState[1][1]);
    }
}

TEST (FeedbackMatrix, RestingRampsReadAsPlainValuesGiveTheSteppedResults)
{
    BrisquellAudioProcessor processor;
    const auto set = [&processor] (const juce::String& id, float value) {
        auto* parameter = processor.apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    };
    set ("mtx_g_0_0", 0.8f);
    set ("mtx_g_0_5", -0.6f);
    set ("mtx_g_2_8", 0.7f);
    set ("mtx_send_2", -3.0f);

    // The same matrix twice: one plans each stretch, the other steps every ramp always.
    FeedbackMatrix planned, stepped;
    ParamSource source (&processor.apvts);
    for (auto* m : { &planned, &stepped })
    {
        m->prepare ({ 48000.0, 300, 1 });
        m->assignParameters (source);
        m->checkParameters();
    }

    juce::Random random (7);
    float outs[2][4][300] {};
    for (int segment = 0; segment < 6; ++segment)
    {
        if (segment == 2 || segment == 4)
        {
            // Ramps of 480 samples: moving through the next stretch and into the one after.
            set ("mtx_g_0_5", segment == 2 ? 0.9f : 0.1f);
            set ("mtx_pan_2", segment == 2 ? -0.7f : 0.4f);
            set ("mtx_level_0", segment == 2 ? -12.0f : 3.0f);
            planned.checkParameters();
            stepped.checkParameters();
        }
        planned.planSegment();
        for (int i = 0; i < 300; ++i)
        {
            float columns[9];
            for (auto& c : columns)
                c = random.nextFloat() - 0.5f;
            for (int row : { 0, 2 })
            {
                ASSERT_EQ (planned.rowInput (row, columns), stepped.rowInput (row, columns)) << segment << " " << i;
                planned.mixRow (row, columns[row], i, outs[0][0], outs[0][1], outs[0][2], outs[0][3]);
                stepped.mixRow (row, columns[row], i, outs[1][0], outs[1][1], outs[1][2], outs[1][3]);
            }
        }
        for (int c = 0; c < 4; ++c)
            for (int i = 0; i < 300; ++i)
                ASSERT_EQ (outs[0][c][i], outs[1][c][i]) << segment << " " << c << " " << i;
    }
}

namespace
{
struct RowTopology
{
    const char* name;
    std::vector<std::pair<const char*, float>> settings;
};

// A patch played with notes that overlap, steal, release and glide, matrix cells and levels
// that move mid-note and a resonator type that changes, in host blocks that do not divide the prepared size. No noise
// sources: each instance seeds its own, so two renders would differ anyway.
juce::AudioBuffer<float> renderTopology (const RowTopology& topology, bool wholeStretchRows)
{
    test::Renderer r (48000.0, 256);
    for (const auto& [id, value] : topology.settings)
    {
        EXPECT_NE (r.processor.apvts.getParameter (id), nullptr) << id;
        r.set (id, value);
    }
    r.set ("portamento", 40.0f);
    r.prepare (48000.0, 256);
    r.hostBlockSize = 97;
    r.input = [] (int channel, juce::int64 sample) { return 0.3f * std::sin (0.01f * (float) sample + (float) channel); };
    for (int v = 0; v < 8; ++v)
        r.voice (v).wholeStretchRows = wholeStretchRows;

    for (int k = 0; k < 10; ++k)
        r.noteOn (300 * k, 40 + 5 * k, 0.5f + 0.05f * (float) k);
    r.noteOff (9000, 45);
    r.noteOff (14000, 40);
    r.noteOn (15000, 45, 0.9f); // steals a voice while the others still ring
    r.noteOff (30000, 50);
    r.beforeBlock = [&r] (juce::int64 start) {
        if (start >= 12000 && start < 12097)
        {
            r.set ("mtx_g_1_4", -0.4f);
            r.set ("mtx_g_0_0", 0.2f);
            r.set ("mtx_level_2", -9.0f);
            r.set ("res0_level", -4.0f);
            r.set ("mtx_pan_1", 0.6f);
            r.set ("res1_level", -8.0f);
        }
        // Mid-ramp, a silent row becomes a sounding one: its ramps must have kept time.
        if (start >= 12400 && start < 12497)
            r.set ("res1_type", (float) ResonatorFactory::indexOf ("Plate"));
    };
    return r.render (40000);
}
} // namespace

// Rows without feedback run a whole stretch at once; rows in a loop go sample by sample
// and hear the others one sample late, exactly as when every row went sample by sample.
TEST (VoicePath, RowsRenderedWholeEqualTheSampleBySampleLoop)
{
    const auto type = [] (const char* id) { return (float) ResonatorFactory::indexOf (id); };
    const std::vector<RowTopology> topologies {
        { "one plate from its source", { { "src0_type", 1.0f }, { "res0_type", type ("Plate") }, { "mtx_g_0_0", 0.9f } } },
        { "a chain of types into two rows in a loop",
          { { "src0_type", 1.0f },
            { "src1_type", 4.0f },
            { "src3_type", 1.0f },
            { "res0_type", type ("Plate") },
            { "res1_type", type ("Waveguide") },
            { "res2_type", type ("BeamString") },
            { "res3_type", type ("Membrane") },
            { "mtx_g_0_0", 0.9f },
            { "mtx_g_1_4", 0.6f },
            { "mtx_g_1_1", 0.3f },
            { "mtx_g_2_5", -0.7f },
            { "mtx_g_3_3", 0.8f },
            { "mtx_g_3_6", 0.5f },
            { "mtx_g_2_7", -0.3f },
            { "mtx_g_3_8", 0.4f },
            { "mtx_send_3", 0.0f } } },
        { "two rows in a loop, a row after them and a global one",
          { { "src0_type", 1.0f },
            { "src2_type", 5.0f },
            { "res0_type", type ("Plate") },
            { "res1_type", type ("Membrane") },
            { "res2_type", type ("Plate") },
            { "res3_type", type ("Waveguide") },
            { "res3_global", 1.0f },
            { "mtx_g_0_0", 0.9f },
            { "mtx_g_0_5", 0.5f },
            { "mtx_g_1_4", -0.5f },
            { "mtx_g_0_7", 0.6f },
            { "mtx_g_2_5", 0.7f },
            { "mtx_g_2_2", 0.6f },
            { "mtx_g_3_6", 0.6f },
            { "mtx_send_1", 0.0f } } },
    };

    for (const auto& topology : topologies)
    {
        const auto whole = renderTopology (topology, true);
        const auto reference = renderTopology (topology, false);
        ASSERT_GT (measure::rms (reference.getReadPointer (0), reference.getNumSamples()), 1.0e-3) << topology.name;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < whole.getNumSamples(); ++i)
                ASSERT_EQ (whole.getSample (c, i), reference.getSample (c, i)) << topology.name << ", channel " << c << ", sample " << i;
    }
}
