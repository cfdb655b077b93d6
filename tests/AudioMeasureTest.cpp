#include <gtest/gtest.h>

#include "AudioMeasure.h"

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
