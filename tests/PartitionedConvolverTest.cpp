/*
 * Verifies `PartitionedConvolver` sample by sample against `directSample`, the plain convolution
 * sum. It covers many impulse lengths, block sizes, partition limits and irregular block grids.
 * `noise` gives reproducible seeded signals, `makeImpulse` turns per-channel vectors into an
 * `ImpulseBuffer`, and `stream` feeds a copy of the input through `process` in place, block by
 * block. Separate tests cover the convolver keeping its own copy of the impulse, `reset` dropping
 * a pending tail, the two-channel limit, silence for an empty impulse, instances sharing only
 * identical impulses, an even spread of work across chunks, and a silent channel staying silent
 * beside a loud one.
 */
#include <gtest/gtest.h>

#include "effects/PartitionedConvolver.h"

#include <random>

namespace
{
// A fixed seed makes every case reproducible. Values are uniform between -scale and scale.
std::vector<float> noise (int n, unsigned seed, float scale = 1.0f)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-scale, scale);
    std::vector<float> v ((size_t) n);
    for (auto& x : v)
        x = dist (rng);
    return v;
}

// The length comes from the first channel, so every channel passed in needs at least that many
// samples.
ImpulseBuffer makeImpulse (const std::vector<std::vector<float>>& channels)
{
    ImpulseBuffer impulse;
    impulse.setNumChannels ((int) channels.size());
    impulse.setLength ((int) channels[0].size());
    for (size_t ch = 0; ch < channels.size(); ++ch)
        std::copy (channels[ch].begin(), channels[ch].end(), impulse.getChannel ((int) ch));
    return impulse;
}

// Streams `input` (per channel) through the convolver in blocks of blockSize.
std::vector<std::vector<float>> stream (PartitionedConvolver& convolver, std::vector<std::vector<float>> input, int blockSize)
{
    // The input is taken by value and overwritten in place, so the returned vector is the output.
    // The last block may be short: a total of 5 in blocks of 2 gives blocks of 2, 2 and 1.
    const auto total = (int) input[0].size();
    std::vector<float*> pointers (input.size());
    for (int done = 0; done < total; done += blockSize)
    {
        const auto n = std::min (blockSize, total - done);
        for (size_t ch = 0; ch < input.size(); ++ch)
            pointers[ch] = input[ch].data() + done;
        convolver.process (pointers.data(), (int) input.size(), n);
    }
    return input;
}

// One parameterised case: impulse length, the block size that `stream` uses, and the second
// constructor argument.
struct ConvolverCase
{
    int impulseLength;
    int blockSize;
    int maxPartition; // equal to the head size: one uniform stage
    int step = 1;     // long responses are checked at every step-th output only
};
} // namespace

class ConvolverAgainstDirect : public ::testing::TestWithParam<ConvolverCase>
{};

TEST_P (ConvolverAgainstDirect, MatchesDirectConvolutionOnBothChannels)
{
    const auto param = GetParam();
    const auto length = param.impulseLength;
    // The 3000 samples past one impulse length mean the comparison covers the start-up as well as
    // a stretch where every tap is in play.
    const auto total = length + 3000;
    // With taps uniform in ±scale, their summed power is length · scale² / 3 = 1/3 for every
    // length. The output level therefore stays the same across cases, and one absolute tolerance
    // fits them all.
    const auto scale = 1.0f / std::sqrt ((float) length);
    const std::vector<std::vector<float>> taps { noise (length, 1, scale), noise (length, 2, scale) };
    const std::vector<std::vector<float>> input { noise (total, 3), noise (total, 4) };

    // With 64 as the first argument, the case whose `maxPartition` is 64 runs a single uniform
    // stage, as the field's note says.
    PartitionedConvolver convolver (64, param.maxPartition);
    convolver.setImpulse (makeImpulse (taps));
    ASSERT_EQ (convolver.getNumChannels(), 2);
    const auto output = stream (convolver, input, param.blockSize);

    for (int ch = 0; ch < 2; ++ch)
    {
        const auto& x = input[(size_t) ch];
        const auto& h = taps[(size_t) ch];
        double worst = 0.0;
        for (int i = 0; i < total; i += param.step)
        {
            // The exact output at sample i, summed from the whole input and the taps, with no
            // partitioning.
            const auto expected = PartitionedConvolver::directSample (x.data(), total, h.data(), length, i);
            worst = std::max (worst, (double) std::abs (output[(size_t) ch][(size_t) i] - expected));
        }
        EXPECT_LT (worst, 2.0e-4) << "channel " << ch;
    }
}

// Lengths below, at and just past 64, block sizes of 1, odd sizes and sizes beyond the impulse
// length, and partition limits of 64, 1024 and 8192. The steps of 97 and 997 keep the direct sums
// for 150000 and 400000 taps affordable.
INSTANTIATE_TEST_SUITE_P (LengthsAndBlocks, ConvolverAgainstDirect,
                          ::testing::Values (ConvolverCase { 1, 64, 8192 }, ConvolverCase { 7, 1, 8192 }, ConvolverCase { 64, 17, 8192 },
                                             ConvolverCase { 65, 64, 8192 }, ConvolverCase { 300, 1000, 8192 },
                                             ConvolverCase { 1500, 256, 64 }, ConvolverCase { 5000, 33, 8192 },
                                             ConvolverCase { 12000, 256, 8192 }, ConvolverCase { 12000, 4096, 1024 },
                                             ConvolverCase { 20000, 511, 8192 }, ConvolverCase { 150000, 256, 8192, 97 },
                                             ConvolverCase { 400000, 1000, 8192, 997 }));

TEST (PartitionedConvolver, KeepsItsOwnCopyAndResetDropsTheTail)
{
    auto impulse = makeImpulse ({ { 0.0f, 0.0f, 1.0f } });
    PartitionedConvolver convolver;
    convolver.setImpulse (impulse);
    // Changing the caller's buffer after `setImpulse` must not reach the installed impulse.
    impulse.getChannel (0)[2] = 5.0f; // the installed copy must not see this

    std::vector<float> block (8, 0.0f);
    block[0] = 1.0f;
    float* channels[] = { block.data() };
    convolver.process (channels, 1, 8);
    // The impulse is a single tap at index 2, so the input at sample 0 reappears at sample 2.
    EXPECT_FLOAT_EQ (block[2], 1.0f);

    // A pending tail is dropped by reset: an impulse at the block's end, then reset.
    std::vector<float> tail (4, 0.0f);
    // With the two-sample delay, this input would reach sample 1 of the next block. Only `reset`
    // keeps `after` all zero.
    tail[3] = 1.0f;
    channels[0] = tail.data();
    convolver.process (channels, 1, 4);
    convolver.reset();
    std::vector<float> after (4, 0.0f);
    channels[0] = after.data();
    convolver.process (channels, 1, 4);
    EXPECT_EQ (after, std::vector<float> (4, 0.0f));
}

TEST (PartitionedConvolver, HoldsAtMostTwoChannelsAndInstallsSilenceForAnEmptyImpulse)
{
    ImpulseBuffer three;
    three.setNumChannels (3);
    three.setLength (1);
    for (int ch = 0; ch < 3; ++ch)
        three.getChannel (ch)[0] = (float) (ch + 1);

    PartitionedConvolver convolver;
    convolver.setImpulse (three);
    // Of the three channels, only the first two are installed.
    EXPECT_EQ (convolver.getNumChannels(), 2);
    std::vector<float> a { 1.0f }, b { 1.0f }, c { 1.0f };
    float* channels[] = { a.data(), b.data(), c.data() };
    convolver.process (channels, 3, 1);
    EXPECT_FLOAT_EQ (a[0], 1.0f);
    EXPECT_FLOAT_EQ (b[0], 2.0f);
    // The third buffer passes through untouched, because no third channel was installed.
    EXPECT_FLOAT_EQ (c[0], 1.0f); // not convolved

    ImpulseBuffer empty;
    empty.setLength (0);
    convolver.setImpulse (empty);
    // An empty impulse is installed as a single silent tap: the length reads 1 and the output is
    // 0.
    EXPECT_EQ (convolver.getImpulseLength(), 1);
    a[0] = 1.0f;
    convolver.process (channels, 1, 1);
    EXPECT_EQ (a[0], 0.0f);

    convolver.setImpulse (makeImpulse ({ { 0.5f } }));
    a[0] = 1.0f;
    convolver.process (channels, 1, 1);
    EXPECT_FLOAT_EQ (a[0], 0.5f);
}

TEST (PartitionedConvolver, InstancesShareOnlyIdenticalImpulses)
{
    // Same length, differing only in the last tap (which sits in the last partition): a filter
    // reused by mistake would give the first impulse's output for the second.
    auto a = noise (5000, 11, 0.01f);
    auto b = a;
    // Only the last tap differs, so only outputs at i ≥ 4999 can tell the two impulses apart. The
    // loop below checks from 4990 onward.
    b.back() = 0.5f;
    const auto input = noise (8000, 12);

    PartitionedConvolver first, second, third;
    first.setImpulse (makeImpulse ({ a }));
    second.setImpulse (makeImpulse ({ b }));
    third.setImpulse (makeImpulse ({ a }));

    for (auto* convolver : { &first, &second, &third })
    {
        const auto& taps = convolver == &second ? b : a;
        const auto out = stream (*convolver, { input }, 256);
        // Each instance is checked against its own taps; `second` against `b`.
        for (int i = 4990; i < 8000; i += 7)
            ASSERT_NEAR (out[0][(size_t) i], PartitionedConvolver::directSample (input.data(), 8000, taps.data(), 5000, i), 2.0e-4f) << i;
    }
}

TEST (PartitionedConvolver, MatchesDirectConvolutionAtRandomBlockSizes)
{
    // Long enough for every stage size, the split transforms and the shifted block grids; two
    // instances, so two different grids.
    const auto length = 40000, total = 70000;
    const std::vector<std::vector<float>> taps { noise (length, 21, 0.005f), noise (length, 22, 0.005f) };
    const std::vector<std::vector<float>> input { noise (total, 23), noise (total, 24) };

    std::mt19937 rng (25);
    std::uniform_int_distribution<int> sizes (1, 700);
    for (int instance = 0; instance < 2; ++instance)
    {
        PartitionedConvolver convolver;
        convolver.setImpulse (makeImpulse (taps));
        auto output = input;
        for (int done = 0; done < total;)
        {
            // Both instances draw from the same generator in turn, so the second instance gets a
            // different sequence of block sizes, and so a different block grid.
            const auto n = std::min (sizes (rng), total - done);
            float* channels[] = { output[0].data() + done, output[1].data() + done };
            convolver.process (channels, 2, n);
            done += n;
        }

        for (int ch = 0; ch < 2; ++ch)
        {
            double worst = 0.0;
            for (int i = 0; i < total; i += 13)
                worst = std::max (worst, (double) std::abs (output[(size_t) ch][(size_t) i]
                                                            - PartitionedConvolver::directSample (input[(size_t) ch].data(), total,
                                                                                                  taps[(size_t) ch].data(), length, i)));
            EXPECT_LT (worst, 2.0e-4) << "instance " << instance << " channel " << ch;
        }
    }
}

TEST (PartitionedConvolver, NoChunkDoesMuchMoreWorkThanTheMean)
{
    // A 2.5 s room at 48 kHz in 64-sample blocks: computed whole when each large block
    // completes, every 8192 samples one chunk would carry all large transforms and products.
    const auto length = 120000;
    const std::vector<std::vector<float>> taps { noise (length, 31, 0.003f), noise (length, 32, 0.003f) };
    PartitionedConvolver convolver;
    convolver.setImpulse (makeImpulse (taps));
    convolver.reset();
    // Four seconds in 64-sample blocks: 3000 calls to `process` across one channel pair.
    stream (convolver, { noise (48000 * 4, 33), noise (48000 * 4, 34) }, 64);

    const auto stats = convolver.getWorkStats();
    ASSERT_GT (stats.meanPerChunk, 0.0);
    // The busiest chunk must cost less than twice the average. A schedule that did all the large
    // work at once would give a single chunk far above that.
    EXPECT_LT ((double) stats.peakPerChunk, 2.0 * stats.meanPerChunk) << stats.peakPerChunk << " against a mean of " << stats.meanPerChunk;
}

TEST (PartitionedConvolver, ASilentSideStaysSilentBesideALoudOne)
{
    // Both sides share one complex transform; the silent side carries only rounding.
    const auto loud = noise (5000, 41, 0.02f);
    const std::vector<float> silent (5000, 0.0f);
    PartitionedConvolver convolver;
    convolver.setImpulse (makeImpulse ({ loud, silent }));
    const auto out = stream (convolver, { noise (20000, 42), noise (20000, 43) }, 256);
    float left = 0.0f, right = 0.0f;
    for (int i = 0; i < 20000; ++i)
    {
        left = std::max (left, std::abs (out[0][(size_t) i]));
        right = std::max (right, std::abs (out[1][(size_t) i]));
    }
    EXPECT_GT (left, 0.05f);
    // Relative to the loud side's peak, the silent side may carry no more than a millionth of it.
    EXPECT_LT (right, 1.0e-6f * left);
}
