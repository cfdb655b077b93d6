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
                EXPECT_TRUE (sameBits (perSample.z1, block.z1, ModeBank::maxModes));
                EXPECT_TRUE (sameBits (perSample.z2, block.z2, ModeBank::maxModes));
            }
        }
    }
}

// A mode the fast kernels cannot run (they assume b1 = 0 and b2 = -b0) is played as set:
// the bank asserts and moves to the plain kernel for good, whatever kernel is asked later.
TEST (ModeBank, AModeTheFastKernelsCannotRunMovesTheBankToThePlainKernel)
{
    if (ModeBank::bestKernel() == ModeBank::Kernel::reference)
        GTEST_SKIP() << "no fast kernel on this processor";

    // Counts the assertions that the test logger would report as failures.
    struct AssertionCounter : juce::Logger
    {
        void logMessage (const juce::String& message) override { count += message.contains ("JUCE Assertion failure") ? 1 : 0; }
        int count = 0;
    };

    const struct
    {
        const char* name;
        float b1, b2;
    } cases[] = { { "b1 not 0", 0.05f, -0.1f }, { "b2 not -b0", 0.0f, -0.08f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ModeBank bank, plain;
        plain.useKernel (ModeBank::Kernel::reference);
        AssertionCounter counter;
        auto* previous = juce::Logger::getCurrentLogger();
        juce::Logger::setCurrentLogger (&counter);
        for (auto* b : { &bank, &plain })
        {
            b->setActiveModes (2);
            b->setMode (0, 0.2f, 0.0f, -0.2f, -1.8f, 0.9f, 0.5f);
            b->setMode (1, 0.1f, c.b1, c.b2, -1.9f, 0.95f, 1.0f);
        }
        juce::Logger::setCurrentLogger (previous);
#if JUCE_LOG_ASSERTIONS
        EXPECT_EQ (counter.count, 2);
#endif
        EXPECT_EQ (bank.kernel(), ModeBank::Kernel::reference);
        bank.useKernel (ModeBank::bestKernel());
        EXPECT_EQ (bank.kernel(), ModeBank::Kernel::reference);

        std::minstd_rand random (11);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        for (int t = 0; t < 500; ++t)
        {
            const auto x = noise (random);
            ASSERT_EQ (bank.process (x), plain.process (x)) << t;
        }
    }
}
