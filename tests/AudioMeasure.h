#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <vector>

// Measurements that DSP tests make on rendered audio.
namespace measure
{
inline double peak (const float* x, int n)
{
    double p = 0.0;
    for (int i = 0; i < n; ++i)
        p = std::max (p, (double) std::abs (x[i]));
    return p;
}

inline double rms (const float* x, int n)
{
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += (double) x[i] * x[i];
    return n > 0 ? std::sqrt (sum / n) : 0.0;
}

inline bool allFinite (const float* x, int n)
{
    for (int i = 0; i < n; ++i)
        if (! std::isfinite (x[i]))
            return false;
    return true;
}

inline bool hasDenormals (const float* x, int n)
{
    for (int i = 0; i < n; ++i)
        if (std::fpclassify (x[i]) == FP_SUBNORMAL)
            return true;
    return false;
}

// Hann-windowed DFT magnitude at any frequency, normalised so a full-scale sine reads 1.
inline double magnitudeAt (const float* x, int n, double sampleRate, double frequency)
{
    double re = 0.0, im = 0.0, windowSum = 0.0;
    const auto w = 2.0 * juce::MathConstants<double>::pi * frequency / sampleRate;
    for (int i = 0; i < n; ++i)
    {
        const auto window = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / (n - 1));
        re += window * x[i] * std::cos (w * i);
        im -= window * x[i] * std::sin (w * i);
        windowSum += window;
    }
    return 2.0 * std::sqrt (re * re + im * im) / windowSum;
}

// The strongest frequency between lo and hi: a coarse scan, then a golden-section
// search on the windowed DFT, good to a small fraction of a bin.
inline double dominantFrequency (const float* x, int n, double sampleRate, double lo = 20.0, double hi = -1.0)
{
    if (hi <= 0.0)
        hi = 0.5 * sampleRate;
    const auto bin = sampleRate / n;
    double best = lo, bestMagnitude = -1.0;
    for (double f = lo; f <= hi; f += 0.5 * bin)
    {
        const auto m = magnitudeAt (x, n, sampleRate, f);
        if (m > bestMagnitude)
        {
            bestMagnitude = m;
            best = f;
        }
    }

    double a = best - bin, b = best + bin;
    const double ratio = 0.6180339887498949;
    for (int i = 0; i < 60; ++i)
    {
        const auto c = b - ratio * (b - a), d = a + ratio * (b - a);
        if (magnitudeAt (x, n, sampleRate, c) > magnitudeAt (x, n, sampleRate, d))
            b = d;
        else
            a = c;
    }
    return 0.5 * (a + b);
}

// Local maxima of the magnitude spectrum above a threshold relative to the largest one,
// in ascending frequency, each refined like dominantFrequency.
inline std::vector<double> spectralPeaks (const float* x, int n, double sampleRate, double lo, double hi, double relativeThreshold = 0.01)
{
    const auto bin = sampleRate / n;
    std::vector<double> frequencies, magnitudes;
    for (double f = lo; f <= hi; f += 0.25 * bin)
    {
        frequencies.push_back (f);
        magnitudes.push_back (magnitudeAt (x, n, sampleRate, f));
    }
    double largest = 0.0;
    for (auto m : magnitudes)
        largest = std::max (largest, m);

    std::vector<double> peaks;
    for (size_t i = 1; i + 1 < magnitudes.size(); ++i)
        if (magnitudes[i] > magnitudes[i - 1] && magnitudes[i] >= magnitudes[i + 1] && magnitudes[i] >= relativeThreshold * largest)
            peaks.push_back (dominantFrequency (x, n, sampleRate, frequencies[i] - 0.5 * bin, frequencies[i] + 0.5 * bin));
    return peaks;
}

inline double cents (double measured, double expected) { return 1200.0 * std::log2 (measured / expected); }
} // namespace measure
