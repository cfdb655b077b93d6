#include <gtest/gtest.h>

#include "AudioMeasure.h"
#include "Loudness.h"

TEST (AudioMeasure, FindsASineToAFractionOfAHertz)
{
    constexpr double sampleRate = 48000.0;
    std::vector<float> x (24000);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 440.37 * (double) i / sampleRate)
                        + 0.2 * std::sin (2.0 * juce::MathConstants<double>::pi * 1234.5 * (double) i / sampleRate));

    EXPECT_NEAR (measure::dominantFrequency (x.data(), (int) x.size(), sampleRate), 440.37, 0.01);
    const auto peaks = measure::spectralPeaks (x.data(), (int) x.size(), sampleRate, 100.0, 5000.0, 0.1);
    ASSERT_EQ (peaks.size(), 2u);
    EXPECT_NEAR (peaks[1], 1234.5, 0.01);
    EXPECT_NEAR (measure::magnitudeAt (x.data(), (int) x.size(), sampleRate, 440.37), 0.5, 0.01);
}

TEST (AudioMeasure, LoudnessReadsASineAsAMeterDoesAtEveryRate)
{
    const auto sine = [] (juce::AudioBuffer<float>& b, int from, int to, double amplitude, double frequency, double rate) {
        for (int i = from; i < to; ++i)
            for (int c = 0; c < 2; ++c)
                b.setSample (c, i, (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / rate)));
    };
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        const auto length = (int) (3.0 * rate);
        juce::AudioBuffer<float> b (2, length);
        // A 997 Hz sine of amplitude 0.1 in both channels reads -20 LUFS: the weighting lifts
        // 1 kHz by 0.69 dB, which the recommendation's -0.691 takes back. The weighting's high
        // pass takes 20 Hz 14 dB under that, its shelf lifts 10 kHz by 3.3 dB.
        for (const auto& [frequency, expected] : { std::pair { 997.0, -20.0 }, std::pair { 20.0, -34.0 }, std::pair { 10000.0, -16.7 } })
        {
            sine (b, 0, length, 0.1, frequency, rate);
            EXPECT_NEAR (measure::integratedLoudness (b, rate), expected, expected == -20.0 ? 0.02 : 0.3) << frequency << " Hz";
        }
        // A second half 30 dB quieter falls under the relative gate (without it the reading
        // would be -23.5); only the three blocks that straddle the change count, at 3/4, 1/2
        // and 1/4 of the loud level: 10·log10 (13.5 / 15) = -0.46 LU.
        sine (b, 0, length / 2, 0.1, 997.0, rate);
        sine (b, length / 2, length, 0.1 / 31.6, 997.0, rate);
        EXPECT_NEAR (measure::integratedLoudness (b, rate), -20.46, 0.05);
    }
    EXPECT_TRUE (std::isinf (measure::integratedLoudness (juce::AudioBuffer<float> (2, 48000), 48000.0)));
}

TEST (AudioMeasure, TruePeakFindsThePeakBetweenSamples)
{
    // A sine at a quarter of the rate, sampled 45 degrees off its crests: every sample reads
    // 0.707 while the wave itself reaches 1 (+3 dB over the sample peak).
    juce::AudioBuffer<float> b (2, 4800);
    for (int i = 0; i < b.getNumSamples(); ++i)
        for (int c = 0; c < 2; ++c)
            b.setSample (c, i, (float) std::sin (juce::MathConstants<double>::pi * (0.5 * i + 0.25)));
    EXPECT_NEAR (b.getMagnitude (0, b.getNumSamples()), 0.7071, 1.0e-3);
    EXPECT_NEAR (measure::truePeak (b), 1.0, 0.015);
    // A lone sample is its own peak.
    b.clear();
    b.setSample (1, 100, -0.5f);
    EXPECT_NEAR (measure::truePeak (b), 0.5, 1.0e-6);
}
