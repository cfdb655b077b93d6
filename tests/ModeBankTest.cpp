#include <gtest/gtest.h>

#include "modules/resonators/PlateResonator.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace
{
// A plate's bank of `modes` stable band-pass modes, ringing from an earlier noise burst so
// that every state is live when the block under test starts.
ModeBank ringingPlateBank (int modes, ModeBank::Kernel kernel)
{
    PlateResonator plate;
    plate.modeCount = std::max (modes, 1);
    plate.aspect = 1.7f;
    plate.prepare ({ 48000.0, 256, 1 });
    plate.noteFrequency = 90.0f;
    plate.checkParameters();
    auto bank = plate.bank;
    bank.setActiveModes (modes);
    bank.useKernel (kernel);
    std::minstd_rand random (3);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    for (int t = 0; t < 40; ++t)
        bank.process (noise (random));
    return bank;
}

bool sameBits (const float* a, const float* b, int n)
{
    return n == 0 || std::memcmp (a, b, sizeof (float) * (size_t) n) == 0;
}
} // namespace

// The block form of every kernel gives what its per-sample form gives, bit for bit: at
// bank sizes on and around the vector widths, the register-held sizes and every partial
// last tile of the large banks, at block lengths on and off the groups of samples reduced
// together and the stretches tiles run over, state carried from one block to the next
// and the output written over the input.
TEST (ModeBank, BlockIsThePerSampleKernelBitForBit)
{
    for (auto kernel : { ModeBank::Kernel::reference, ModeBank::Kernel::sse2, ModeBank::Kernel::avx2 })
    {
        if (! ModeBank::isAvailable (kernel))
            continue;
        for (int modes : { 0, 1, 5, 8, 16, 17, 32, 41, 56, 100, 128 })
        {
            const auto start = ringingPlateBank (modes, kernel);
            ASSERT_EQ (start.activeModes(), modes);
            ASSERT_EQ (start.kernel(), kernel);
            for (int length : { 0, 1, 7, 8, 13, 100, 256 })
            {
                SCOPED_TRACE (testing::Message() << ModeBank::kernelName (kernel) << ", " << modes << " modes, " << length << " samples");
                std::minstd_rand random ((unsigned) (modes * 1000 + length));
                std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
                // The second block is in place and of another length, its tail after a carried state.
                const int lengths[] = { length, length == 13 ? 7 : 13 };
                auto perSample = start;
                auto block = start;
                for (int b = 0; b < 2; ++b)
                {
                    const int n = lengths[b];
                    std::vector<float> input ((size_t) n), expected ((size_t) n), output ((size_t) n, 1.0f);
                    for (auto& x : input)
                        x = noise (random);
                    for (int t = 0; t < n; ++t)
                        expected[(size_t) t] = perSample.process (input[(size_t) t]);
                    if (b == 1)
                    {
                        output = input;
                        block.processBlock (output.data(), output.data(), n);
                    }
                    else
                    {
                        block.processBlock (input.data(), output.data(), n);
                    }
                    EXPECT_TRUE (sameBits (expected.data(), output.data(), n));
                }
                EXPECT_TRUE (sameBits (perSample.low, block.low, ModeBank::maxModes));
                EXPECT_TRUE (sameBits (perSample.band, block.band, ModeBank::maxModes));
                EXPECT_TRUE (sameBits (&perSample.lastInput, &block.lastInput, 1));
            }
        }
    }
}

// A mode keeps the pitch and the decay of its band-pass at any rate, down to the lowest note:
// C1 with Q 500 at 48 and 192 kHz, in every kernel, rings at 32.703 Hz and decays with the
// pole radius sqrt (a2) of its biquad. Its zero crossings give the pitch, the peaks of its
// first and last cycles the decay.
TEST (ModeBank, ALowModeKeepsItsPitchAndDecayAtHighRates)
{
    constexpr double frequency = 32.703, q = 500.0;
    for (double rate : { 48000.0, 192000.0 })
        for (auto kernel : { ModeBank::Kernel::reference, ModeBank::Kernel::sse2, ModeBank::Kernel::avx2 })
        {
            if (! ModeBank::isAvailable (kernel))
                continue;
            SCOPED_TRACE (testing::Message() << ModeBank::kernelName (kernel) << " at " << rate << " Hz");
            const auto omega = juce::MathConstants<double>::twoPi * frequency / rate;
            const auto alpha = std::sin (omega) / (2.0 * q);
            ModeBank bank;
            bank.useKernel (kernel);
            bank.setActiveModes (1);
            bank.setMode (0, ModeBank::bandPass (std::sin (omega), std::cos (omega), alpha, 1.0), 1.0f);

            const auto length = (int) (1.5 * rate);
            std::vector<float> y ((size_t) length);
            for (int t = 0; t < length; ++t)
                y[(size_t) t] = bank.process (t == 0 ? 1.0f : 0.0f);

            // Rising zero crossings, placed between samples.
            std::vector<double> crossings;
            for (int t = 1; t < length; ++t)
                if (y[(size_t) t - 1] < 0.0f && y[(size_t) t] >= 0.0f)
                    crossings.push_back (t - 1 + y[(size_t) t - 1] / (y[(size_t) t - 1] - y[(size_t) t]));
            ASSERT_GT (crossings.size(), 10u);
            const auto heard = rate * (double) (crossings.size() - 1) / (crossings.back() - crossings.front());
            EXPECT_NEAR (1200.0 * std::log2 (heard / frequency), 0.0, 0.5) << heard << " Hz";

            const auto peakAround = [&] (double from) {
                const auto start = (int) from, end = (int) (from + rate / frequency);
                return (double) *std::max_element (y.begin() + start, y.begin() + end);
            };
            const auto first = crossings[1], last = crossings[crossings.size() - 2];
            const auto radius = std::sqrt ((1.0 - alpha) / (1.0 + alpha));
            const auto expectedDb = 20.0 * std::log10 (std::pow (radius, last - first));
            const auto heardDb = 20.0 * std::log10 (peakAround (last) / peakAround (first));
            EXPECT_NEAR (heardDb, expectedDb, 0.05 * std::abs (expectedDb)) << "decay over " << (last - first) / rate << " s";
        }
}
