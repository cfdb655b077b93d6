/*
 * Tests FeedbackMatrix, a grid of four rows by nine columns of smoothed gains read from the
 * processor's parameter tree, with a level, pan and send per row and a DC blocker followed by a
 * soft clip. The tests share one order of calls: values are written to the tree, the matrix is
 * prepared and bound, checkParameters turns the values into ramp targets, and per-sample calls
 * such as processRow and mixRow advance the ramps. The later tests hold the batched paths (rows
 * side by side, one row over a stretch, planned segments) to the one-sample paths, bit for bit.
 */
#include <gtest/gtest.h>

#include "Renderer.h"

#include <bit>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <utility>

namespace
{
// A matrix bound to a fresh processor's tree, as the global slots bind theirs.
struct BoundMatrix
{
    // settings are in place before the matrix binds, so that its gains start at rest there.
    explicit BoundMatrix (double sampleRate = 44100.0, int blockSize = 512,
                          std::initializer_list<std::pair<const char*, float>> settings = {})
    {
        for (const auto& [id, value] : settings)
            set (id, value);
        // Prepared with one channel, before binding and before any check, so the first
        // checkParameters sets each value at once instead of ramping to it.
        matrix.prepare ({ sampleRate, (juce::uint32) blockSize, 1 });
        ParamSource source (&processor.apvts);
        // The source reads the tree; binding gives the matrix its pointers to the host parameters
        // and their raw values, which each later check reads.
        matrix.assignParameters (source);
    }

    void set (const juce::String& id, float value)
    {
        auto* parameter = processor.apvts.getParameter (id);
        if (parameter == nullptr)
        {
            // A missing id fails the test but lets it go on, so a wrong id in a table of settings
            // is reported by name instead of crashing on a null pointer.
            ADD_FAILURE() << "no parameter " << id;
            return;
        }
        // The value goes in through the parameter's own range, so callers pass plain values such
        // as -6 dB or a gain of -0.5.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    // One sample through a passthrough row with the given nine columns.
    float passRow (int row, const float* columns)
    {
        // The identity lambda stands in for the row's resonator. Each call also advances the row's
        // gain ramps by one sample, which the column-activity test relies on.
        return matrix.processRow (row, columns, [] (float x) { return x; });
    }

    BrisquellAudioProcessor processor;
    FeedbackMatrix matrix;
};

float hostNormalised (float value)
{
    // Maps a gain's plain value in -1..1 to the host's 0..1: -1 gives 0, 0 gives 0.5, 1 gives 1.
    return (value + 1.0f) * 0.5f;
}
} // namespace

TEST (FeedbackMatrix, GainLawFollowsHostValueAndAddsModulationInLinearGain)
{
    const juce::NormalisableRange<float> range (-1.0f, 1.0f, 0.001f);
    struct Case
    {
        float host, raw, expected;
    };
    // The table fits a magnitude of -60 + 66 |v| dB, with v = 0 silent: 1 gives +6 dB (1.9952624),
    // 0.5 gives -27 dB (0.0446684) and 0.9 gives -0.6 dB (0.9332543). Modulation adds (raw - host)
    // × 0.9976312 to the magnitude, stops at zero and keeps the host's sign. For example, host 0.9
    // with raw 1 adds 0.1 × 0.9976312.
    const Case cases[] = {
        { 1.0f, 1.0f, 1.9952624f },
        { -1.0f, -1.0f, -1.9952624f },
        { 0.5f, 0.5f, 0.0446684f },
        { 0.001f, 0.001f, std::pow (10.0f, -59.934f / 20.0f) },
        { 0.0f, 0.0f, 0.0f },
        { 0.0f, 0.5f, 0.4988156f },                  // modulated up from silence
        { 0.0f, -0.5f, 0.0f },                       // a negative magnitude stops at 0
        { -0.5f, 0.0f, -(0.0446684f + 0.4988156f) }, // modulation grows the magnitude, the sign stays
        { -0.5f, -1.0f, 0.0f },
        { 1.0f, 0.0f, 1.9952624f - 0.9976312f },
        { 0.9f, 1.0f, 0.9332543f + 1.9952624f * 0.05f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (FeedbackMatrix::gainTarget (hostNormalised (c.host), c.raw, range), c.expected, 2.0e-6f)
            << "host " << c.host << " raw " << c.raw;
}

TEST (FeedbackMatrix, GainTextsAndParsesWithPhaseMark)
{
    // The phase mark is the text built here. A negative gain is printed with it appended, and
    // parsing reads it back as the sign.
    const auto inverted = juce::String::fromUTF8 ("\xc3\x98");
    EXPECT_EQ (FeedbackMatrix::gainToText (0.0f), "-inf dB");
    // A magnitude this small prints the same as zero.
    EXPECT_EQ (FeedbackMatrix::gainToText (0.0001f), "-inf dB");
    EXPECT_EQ (FeedbackMatrix::gainToText (-0.5f), "-27.0 dB " + inverted);
    EXPECT_EQ (FeedbackMatrix::gainToText (1.0f), "6.0 dB");

    EXPECT_FLOAT_EQ (FeedbackMatrix::textToGain ("-27 dB " + inverted), -0.5f);
    // Without the mark the same text parses as positive: by the law above, -27 dB is (-27 + 60) /
    // 66 = 0.5. 12 dB lies above the +6 dB top and comes back as 1, and -99 dB lies below the
    // floor and comes back as 0.
    EXPECT_FLOAT_EQ (FeedbackMatrix::textToGain ("-27 dB"), 0.5f);
    EXPECT_FLOAT_EQ (FeedbackMatrix::textToGain ("12 dB"), 1.0f);
    EXPECT_FLOAT_EQ (FeedbackMatrix::textToGain ("-INF"), 0.0f);
    EXPECT_FLOAT_EQ (FeedbackMatrix::textToGain ("-99 dB"), 0.0f);

    // The parameters carry these texts, and the send its own.
    BoundMatrix m;
    auto* gain = m.processor.apvts.getParameter ("mtx_g_2_8");
    EXPECT_EQ (gain->getText (gain->convertTo0to1 (-0.5f), 0), "-27.0 dB " + inverted);
    EXPECT_FLOAT_EQ (gain->convertFrom0to1 (gain->getValueForText ("-27 dB " + inverted)), -0.5f);
    auto* send = m.processor.apvts.getParameter ("mtx_send_1");
    // The send prints -inf near its bottom and plain numbers without a unit.
    EXPECT_EQ (send->getText (send->convertTo0to1 (-59.9f), 0), "-inf");
    EXPECT_EQ (send->getText (send->convertTo0to1 (-12.0f), 0), "-12.0");
    // Row r's own resonator is column r + 4, so that cell has no parameter at all.
    EXPECT_EQ (m.processor.apvts.getParameter ("mtx_g_0_4"), nullptr) << "a row never takes its own resonator";
}

TEST (FeedbackMatrix, FreshMatrixIsSilentAndRowsSkipTheirOwnColumn)
{
    BoundMatrix m;
    // With the tree's defaults every gain is zero, so no column is active and the row returns 0
    // whatever its nine inputs carry.
    m.matrix.checkParameters();
    for (int r = 0; r < 4; ++r)
    {
        EXPECT_EQ (m.matrix.activeCount[r], 0);
        EXPECT_EQ (m.matrix.gainValues[r][r + 4], nullptr);
        EXPECT_EQ (m.matrix.sends[r].getTargetValue(), 0.0f) << "send default -60 dB is silence";
        EXPECT_FLOAT_EQ (m.matrix.levels[r].getTargetValue(), 1.0f);
    }

    const float columns[9] = { 1, 1, 1, 1, 1, 1, 1, 1, 1 };
    EXPECT_EQ (m.passRow (0, columns), 0.0f);
}

TEST (FeedbackMatrix, PanLawIsConstantPower)
{
    struct Case
    {
        float pan, left, right;
    };
    // Constant power: left is cos((pan + 1)π/4) and right is sin of the same angle. So pan 0.5
    // gives cos 3π/8 = 0.38268 and sin 3π/8 = 0.92388, and left² + right² stays 1.
    for (const auto& c : { Case { -1.0f, 1.0f, 0.0f }, Case { 0.0f, 0.70710678f, 0.70710678f }, Case { 1.0f, 0.0f, 1.0f },
                           Case { 0.5f, 0.38268343f, 0.92387953f } })
    {
        BoundMatrix m;
        m.set ("mtx_pan_3", c.pan);
        // Being the first check, this sets the pan at once, so sample 0 already shows the final
        // gains.
        m.matrix.checkParameters();
        float left[1] {}, right[1] {};
        // No send buffers are given here; the level is at its default target of 1, so the outputs
        // are the pan gains alone.
        m.matrix.mixRow (3, 1.0f, 0, left, right, nullptr, nullptr);
        EXPECT_NEAR (left[0], c.left, 1.0e-6f) << c.pan;
        EXPECT_NEAR (right[0], c.right, 1.0e-6f) << c.pan;
    }
}

TEST (FeedbackMatrix, SendFollowsPanButNotLevel)
{
    BoundMatrix m;
    // A level of -60 dB silences the output exactly, while the send, at 0 dB and panned hard left,
    // still carries the whole sample: the send takes the pan but not the level.
    m.set ("mtx_level_0", -60.0f);
    m.set ("mtx_send_0", 0.0f);
    m.set ("mtx_pan_0", -1.0f);
    m.matrix.checkParameters();
    float outL[1] {}, outR[1] {}, sendL[1] {}, sendR[1] {};
    m.matrix.mixRow (0, 0.5f, 0, outL, outR, sendL, sendR);
    EXPECT_EQ (outL[0], 0.0f);
    EXPECT_FLOAT_EQ (sendL[0], 0.5f);
    EXPECT_NEAR (sendR[0], 0.0f, 1.0e-7f);
}

TEST (FeedbackMatrix, FirstCheckJumpsThenChangesRampOverTenMilliseconds)
{
    BoundMatrix m;
    m.set ("mtx_level_1", -6.0f);
    m.matrix.checkParameters();
    // The first check jumps, so the current value is already the -6 dB gain of 0.5011872.
    EXPECT_FLOAT_EQ (m.matrix.levels[1].getCurrentValue(), std::pow (10.0f, -6.0f / 20.0f));

    m.set ("mtx_level_1", 0.0f);
    m.matrix.checkParameters();
    const auto start = std::pow (10.0f, -6.0f / 20.0f);
    float left[441] {}, right[441] {};
    // The ramp is linear over floor(0.01 × 44100) = 441 samples, and sample i holds start + (1 -
    // start)(i + 1)/441. So index 219 is 220/441 of the way and index 440 is the target. Dividing
    // by 0.70710678 removes the centre pan.
    for (int i = 0; i < 441; ++i)
        m.matrix.mixRow (1, 1.0f, i, left, right, nullptr, nullptr);
    const auto pan = 0.70710678f;
    EXPECT_NEAR (left[0] / pan, start + (1.0f - start) / 441.0f, 1.0e-5f);
    EXPECT_NEAR (left[219] / pan, start + (1.0f - start) * 220.0f / 441.0f, 1.0e-5f);
    EXPECT_FLOAT_EQ (left[440] / pan, 1.0f) << "floor(0.01 * 44100) = 441 steps";

    // A preparation makes the next check jump again.
    m.matrix.prepare ({ 44100.0, 512, 1 });
    // After a fresh prepare, this check must again set the value at once.
    m.set ("mtx_level_1", -12.0f);
    m.matrix.checkParameters();
    EXPECT_FALSE (m.matrix.levels[1].isSmoothing());
}

TEST (FeedbackMatrix, ColumnStaysActiveUntilItsGainHasReachedZero)
{
    BoundMatrix m;
    m.set ("mtx_g_0_2", 1.0f);
    m.set ("mtx_g_0_8", -0.5f);
    m.matrix.checkParameters();
    // Active columns are listed in column order. A host value of -0.5 gives the phase-inverted -27
    // dB gain, -0.0446684.
    ASSERT_EQ (m.matrix.activeCount[0], 2);
    EXPECT_EQ (m.matrix.activeColumns[0][0], 2);
    EXPECT_EQ (m.matrix.activeColumns[0][1], 8);
    EXPECT_NEAR (m.matrix.gains[0][8].getTargetValue(), -0.0446684f, 1.0e-6f);

    m.set ("mtx_g_0_2", 0.0f);
    m.matrix.checkParameters();
    // Column 2 stays listed while its gain ramps to zero. The 441 passRow calls finish that ramp
    // at 44.1 kHz, and only the next check drops the column, moving column 8 to the front.
    EXPECT_EQ (m.matrix.activeCount[0], 2) << "still ramping down";

    const float columns[9] = { 0, 0, 1, 0, 0, 0, 0, 0, 0 };
    for (int i = 0; i < 441; ++i)
        m.passRow (0, columns);
    m.matrix.checkParameters();
    ASSERT_EQ (m.matrix.activeCount[0], 1);
    EXPECT_EQ (m.matrix.activeColumns[0][0], 8);
}

TEST (FeedbackMatrix, ModulatedRawValueMovesTheGainButTheHostValueStays)
{
    BoundMatrix m;
    // Storing into the raw atomic leaves the host value at its default of 0 (0.5 normalised), so
    // the target follows the law's "modulated up from silence" case.
    m.processor.apvts.getRawParameterValue ("mtx_g_0_0")->store (0.5f);
    m.matrix.checkParameters();
    EXPECT_NEAR (m.matrix.gains[0][0].getTargetValue(), 0.4988156f, 1.0e-6f);
}

TEST (FeedbackMatrix, DcBlockerAndSoftClip)
{
    // Before prepare the coefficient is 0.9986; prepare derives it from the rate, and 48 kHz gives
    // a value nearer 1 than 44.1 kHz.
    EXPECT_FLOAT_EQ (FeedbackMatrix().dcCoefficient, 0.9986f);
    for (auto [rate, expected] : { std::pair { 44100.0, 0.998860f }, std::pair { 48000.0, 0.998953f } })
    {
        FeedbackMatrix matrix;
        matrix.prepare ({ rate, 512, 1 });
        EXPECT_NEAR (matrix.dcCoefficient, expected, 1.0e-6f);
    }

    FeedbackMatrix matrix;
    matrix.prepare ({ 44100.0, 512, 1 });
    const auto c = matrix.dcCoefficient;
    // A constant input decays away with the blocker's coefficient.
    EXPECT_FLOAT_EQ (matrix.blockDcAndClip (0, 0.1f), 4.0f * std::tanh (0.1f / 4.0f));
    EXPECT_FLOAT_EQ (matrix.blockDcAndClip (0, 0.1f), 4.0f * std::tanh (c * 0.1f / 4.0f));
    for (int i = 0; i < 44100; ++i)
        matrix.blockDcAndClip (0, 0.1f);
    EXPECT_LT (std::abs (matrix.blockDcAndClip (0, 0.1f)), 1.0e-6f);

    // Loud rows stay below 4.
    matrix.reset();
    // 100 clips to 4 tanh(25), which is just under 4.
    const auto loud = matrix.blockDcAndClip (1, 100.0f);
    EXPECT_LE (loud, 4.0f);
    EXPECT_GT (loud, 3.99f);

    // A non-finite resonator output is silence and restarts the blocker from rest.
    matrix.reset();
    matrix.blockDcAndClip (2, 0.5f);
    // An infinite input gives 0 and clears both state entries, so the next 0.5 is handled as a
    // first sample.
    EXPECT_EQ (matrix.blockDcAndClip (2, std::numeric_limits<float>::infinity()), 0.0f);
    EXPECT_EQ (matrix.dcState[2][0], 0.0f);
    EXPECT_EQ (matrix.dcState[2][1], 0.0f);
    EXPECT_FLOAT_EQ (matrix.blockDcAndClip (2, 0.5f), 4.0f * std::tanh (0.5f / 4.0f));

    // So does a blocker whose own output overflows; the row sounds again at the next sample.
    matrix.reset();
    matrix.blockDcAndClip (3, 3.0e38f);
    // The jump from 3e38 to -3e38 overflows the blocker's float arithmetic, and its non-finite
    // output takes the same path as an infinite input.
    EXPECT_EQ (matrix.blockDcAndClip (3, -3.0e38f), 0.0f);
    EXPECT_FLOAT_EQ (matrix.blockDcAndClip (3, 0.5f), 4.0f * std::tanh (0.5f / 4.0f));
}

TEST (FeedbackMatrix, NonFiniteRowInputReachesTheResonatorAsZero)
{
    BoundMatrix m;
    m.set ("mtx_g_1_0", 1.0f);
    m.matrix.checkParameters();
    const float columns[9] = { std::numeric_limits<float>::quiet_NaN(), 0, 0, 0, 0, 0, 0, 0, 0 };
    float seen = -1.0f;
    // The callback receives the row's mixed input. The NaN in column 0, under a +6 dB gain, must
    // reach it as 0.
    m.matrix.processRow (1, columns, [&seen] (float x) {
        seen = x;
        return x;
    });
    EXPECT_EQ (seen, 0.0f);
}

TEST (FeedbackMatrix, ResetClearsSignalStateAndStopsRampsButKeepsTargets)
{
    BoundMatrix m;
    m.matrix.checkParameters();
    m.set ("mtx_g_0_1", 1.0f);
    m.matrix.checkParameters();
    ASSERT_TRUE (m.matrix.gains[0][1].isSmoothing());
    m.matrix.lastOutputs[0] = 0.3f;
    m.matrix.dcState[0][1] = 0.2f;
    // Reset sets every ramp to its target (+6 dB here), zeroes the row outputs and blocker state,
    // and keeps the active list because the target is still non-zero.
    m.matrix.reset();
    EXPECT_FALSE (m.matrix.gains[0][1].isSmoothing());
    EXPECT_FLOAT_EQ (m.matrix.gains[0][1].getCurrentValue(), 1.9952624f);
    EXPECT_EQ (m.matrix.lastOutputs[0], 0.0f);
    EXPECT_EQ (m.matrix.dcState[0][1], 0.0f);
    EXPECT_EQ (m.matrix.activeCount[0], 1);
}

// A check computes a cell's target afresh only when the host's value or the voice's own
// value moved; every change, also back to an earlier value, must still reach the target.
TEST (FeedbackMatrix, ChecksFollowEveryHostAndVoiceValueChange)
{
    BrisquellAudioProcessor processor;
    std::atomic<float> voiceCopy { 0.0f };
    ParamSource source (&processor.apvts);
    // The override makes cell (1, 2) read voiceCopy as its raw value, while its host value still
    // comes from the tree.
    source.addOverride ("mtx_g_1_2", &voiceCopy);
    FeedbackMatrix matrix;
    matrix.prepare ({ 48000.0, 256, 1 });
    matrix.assignParameters (source);

    const auto set = [&processor] (const char* id, float value) {
        auto* parameter = processor.apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    };
    const auto expectTargets = [&] (const char* step) {
        // After each step every bound cell's target must equal the law applied to the host's
        // normalised value and the cell's current raw value; own-column cells have no parameter
        // and are skipped.
        matrix.checkParameters();
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 9; ++c)
                if (auto* parameter = matrix.gainParameters[r][c])
                {
                    ASSERT_EQ (matrix.gains[r][c].getTargetValue(),
                               FeedbackMatrix::gainTarget (parameter->getValue(), matrix.gainValues[r][c]->load(),
                                                           parameter->getNormalisableRange()))
                        << step << ": row " << r << ", column " << c;
                }
    };

    expectTargets ("first check");
    set ("mtx_g_0_0", 0.7f);
    expectTargets ("host value");
    set ("mtx_g_0_0", 0.0f);
    // Returning to an earlier value must still move the target; a check that compared against a
    // stale snapshot would miss this.
    expectTargets ("host value back to the earlier one");
    voiceCopy = 0.4f;
    expectTargets ("voice value");
    set ("mtx_g_1_2", -0.3f);
    expectTargets ("host value under a voice value");
    voiceCopy = 0.0f;
    set ("mtx_g_1_2", 0.0f);
    expectTargets ("both back");
}

TEST (FeedbackMatrix, FourRowsTogetherEqualTheRowsOneByOne)
{
    FeedbackMatrix together, single;
    together.prepare ({ 48000.0, 256, 1 });
    single.prepare ({ 48000.0, 256, 1 });
    // Row 1 is masked off, so its output must be 0 and its blocker must stay at rest.
    const bool run[4] = { true, false, true, true };
    const float inf = std::numeric_limits<float>::infinity();
    // The rows get ordinary, loud, infinite and 1e30 samples, so the clip, overflow and reset
    // paths all run inside the batch.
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
    // Row 2 met an infinity and reset; the batched and single state must still agree.
    EXPECT_EQ (together.dcState[2][0], single.dcState[2][0]);
}

// The rows' inputs side by side, against rowInput row by row: bit for bit, also when a
// column a row does not use carries an infinity or a NaN, and for a row with no column.
TEST (FeedbackMatrix, RowsSideBySideEqualRowInputBitForBit)
{
    // The values are set before binding so that every gain starts at rest. Row 1 gets no cell and
    // row 3 gets four, which covers an empty row and a full one.
    BoundMatrix bound (48000.0, 256,
                       { { "mtx_g_0_0", 0.8f },
                         { "mtx_g_0_5", -0.6f },
                         { "mtx_g_0_8", 0.3f },
                         { "mtx_g_2_5", 0.7f },
                         { "mtx_g_2_2", -0.9f },
                         { "mtx_g_3_4", 0.5f },
                         { "mtx_g_3_5", 0.2f },
                         { "mtx_g_3_6", -0.4f },
                         { "mtx_g_3_0", 0.1f } });
    auto& matrix = bound.matrix;
    matrix.checkParameters();
    matrix.planSegment();
    // With no ramp moving, planSegment lets the side-by-side path read the gains as plain values.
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
    // The lengths fall below, on and between multiples of four. Both objects carry their state
    // from one length to the next, so each stretch starts where the last one ended.
    for (const int n : { 1, 3, 4, 7, 64, 253 })
    {
        float y[256];
        for (int i = 0; i < n; ++i)
            y[i] = random.nextInt (10) == 0 ? odd[random.nextInt (5)] : 20.0f * (random.nextFloat() - 0.5f);
        float expected[256];
        for (int i = 0; i < n; ++i)
            expected[i] = single.blockDcAndClip (1, y[i]);
        // The stretch is processed in place, replacing y with the clipped outputs.
        stretch.blockDcAndClipRow (1, y, n);
        for (int i = 0; i < n; ++i)
            ASSERT_EQ (std::bit_cast<std::uint32_t> (y[i]), std::bit_cast<std::uint32_t> (expected[i])) << n << " " << i;
        ASSERT_EQ (stretch.dcState[1][1], single.dcState[1][1]);
    }
}

TEST (FeedbackMatrix, RestingRampsReadAsPlainValuesGiveTheSteppedResults)
{
    // The same matrix twice on one tree: one plans each stretch, the other steps every ramp always.
    BoundMatrix bound (48000.0, 300, { { "mtx_g_0_0", 0.8f }, { "mtx_g_0_5", -0.6f }, { "mtx_g_2_8", 0.7f }, { "mtx_send_2", -3.0f } });
    const auto set = [&bound] (const char* id, float value) { bound.set (id, value); };
    auto& planned = bound.matrix;
    // This matrix is bound to the same tree but never plans a segment, so its ramps are stepped on
    // every sample.
    FeedbackMatrix stepped;
    ParamSource source (&bound.processor.apvts);
    stepped.prepare ({ 48000.0, 300, 1 });
    stepped.assignParameters (source);
    for (auto* m : { &planned, &stepped })
        m->checkParameters();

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
                // Both row inputs must match exactly, and mixRow writes each row's outputs and
                // sends at index i, which are compared after the segment.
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
