/*
 * Checks the sinc resampler on three counts: how many frames a rate pair produces, whether a sine
 * keeps its pitch and level, and whether content above the new Nyquist is removed when
 * downsampling. Each case builds a mono buffer with the local sine helper and converts it with the
 * static resample call. It then measures only the middle half of the result, so the zero-padded
 * edges do not affect the numbers.
 */
#include <gtest/gtest.h>

#include "AudioMeasure.h"
#include "effects/SincResampler.h"

#include <cmath>

namespace
{
// Fills channel 0 with level * sin(2*pi*f*i/rate), so passing a frame count equal to the rate
// gives exactly one second of signal.
juce::AudioBuffer<float> sine (double frequency, double rate, int frames, float level = 0.5f)
{
    juce::AudioBuffer<float> buffer (1, frames);
    for (int i = 0; i < frames; ++i)
        buffer.setSample (0, i, level * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate));
    return buffer;
}

// Level of the middle part, away from the zero-padded edges.
double middleRms (const juce::AudioBuffer<float>& b)
{
    const auto n = b.getNumSamples();
    // Reads n/2 samples starting at n/4; for example, 4000 samples give 2000 measured from index
    // 1000.
    return measure::rms (b.getReadPointer (0) + n / 4, n / 2);
}
} // namespace

TEST (SincResampler, FrameCounts)
{
    struct Case
    {
        int frames;
        double in, out;
        int expected;
    };
    // The expected counts follow the rate ratio and round up in these cases. 1000 frames at 44100
    // to 48000 give about 1088.4, so 1089. At 48000 to 44100 they give 918.75, so 919. One frame
    // still yields one, and zero yields zero.
    for (const auto& c : { Case { 480000, 96000, 48000, 240000 }, Case { 1000, 44100, 48000, 1089 }, Case { 1000, 48000, 44100, 919 },
                           Case { 1, 48000, 44100, 1 }, Case { 0, 48000, 44100, 0 }, Case { 44100, 44100, 96000, 96000 } })
    {
        EXPECT_EQ (SincResampler::outputFramesFor (c.frames, c.in, c.out), c.expected) << c.frames << " " << c.in << "->" << c.out;
        juce::AudioBuffer<float> input (2, c.frames);
        input.clear();
        // A cleared stereo buffer shows that resample returns exactly the length outputFramesFor
        // predicts.
        EXPECT_EQ (SincResampler::resample (input, c.in, c.out).getNumSamples(), c.expected);
    }

    // The room response of the largest rate change stays inside its output area.
    EXPECT_LE (SincResampler::outputFramesFor (480000, 96000, 48000), (int) (480000 * 0.5) + 1024);
    const SincResampler resampler (96000, 48000);
    // process gets 100 input frames but only 10 output slots, and its return value must stop at
    // that capacity.
    std::vector<float> in (100, 0.0f), out (10, -1.0f);
    EXPECT_EQ (resampler.process (in.data(), 100, out.data(), 10), 10); // capacity limits the write
}

TEST (SincResampler, KeepsFrequencyAndLevelOfASine)
{
    struct Case
    {
        double in, out, frequency;
    };
    for (const auto& c : { Case { 44100, 48000, 1000 }, Case { 48000, 44100, 5000 }, Case { 96000, 48000, 1000 },
                           Case { 96000, 44100, 15000 }, Case { 44100, 96000, 440 } })
    {
        // Uses one second of sine at the input rate; the pitch must hold within 1 cent and the
        // middle RMS within 0.1 dB.
        const auto source = sine (c.frequency, c.in, (int) c.in);
        const auto result = SincResampler::resample (source, c.in, c.out);
        const auto n = result.getNumSamples();
        // dominantFrequency reads the middle half at the output rate, so a resampled 1 kHz must
        // still measure 1 kHz there.
        EXPECT_NEAR (measure::cents (measure::dominantFrequency (result.getReadPointer (0) + n / 4, n / 2, c.out), c.frequency), 0.0, 1.0)
            << c.in << "->" << c.out;
        EXPECT_NEAR (juce::Decibels::gainToDecibels (middleRms (result) / middleRms (source)), 0.0, 0.1) << c.in << "->" << c.out;
    }
}

TEST (SincResampler, LowersTheCutoffWhenDownsampling)
{
    // 30 kHz cannot exist at 48 kHz; without the lowered cutoff it would fold to 18 kHz.
    const auto source = sine (30000, 96000, 96000);
    const auto result = SincResampler::resample (source, 96000, 48000);
    // The level is measured in dB against the source's middle RMS.
    EXPECT_LT (juce::Decibels::gainToDecibels (middleRms (result) / middleRms (source)), -60.0);

    // A constant stays exactly constant (unity gain at every sub-position).
    juce::AudioBuffer<float> ones (1, 4000);
    for (int i = 0; i < 4000; ++i)
        ones.setSample (0, i, 1.0f);
    const auto up = SincResampler::resample (ones, 44100, 48000);
    // Skips 100 samples at each end, where the zero padding pulls the output away from 1.
    for (int i = 100; i < up.getNumSamples() - 100; ++i)
        ASSERT_NEAR (up.getSample (0, i), 1.0f, 1.0e-5f) << i;
}
