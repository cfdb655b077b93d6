#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <complex>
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
// The carrier and the window turn as phasors, one complex product a sample each, instead of a
// sine and two cosines a sample: a peak search evaluates this over a hundred times on seconds
// of audio at 192 kHz. In double, the turns drift far below what the float samples hold.
inline double magnitudeAt (const float* x, int n, double sampleRate, double frequency)
{
    const auto w = 2.0 * juce::MathConstants<double>::pi * frequency / sampleRate;
    const auto carrierTurn = std::polar (1.0, -w), windowTurn = std::polar (1.0, 2.0 * juce::MathConstants<double>::pi / (n - 1));
    std::complex<double> carrier (1.0, 0.0), windowPhase (1.0, 0.0), sum;
    double windowSum = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const auto window = 0.5 - 0.5 * windowPhase.real();
        sum += (window * x[i]) * carrier;
        windowSum += window;
        carrier *= carrierTurn;
        windowPhase *= windowTurn;
    }
    return 2.0 * std::abs (sum) / windowSum;
}

// Hann-windowed FFT magnitudes (zero-padded to a power of two), for coarse searches.
inline std::vector<double> fftMagnitudes (const float* x, int n, int& fftSize)
{
    int order = 1;
    while ((1 << order) < n)
        ++order;
    fftSize = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<float> data ((size_t) fftSize * 2, 0.0f);
    for (int i = 0; i < n; ++i)
        data[(size_t) i] = x[i] * (float) (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / (n - 1)));
    fft.performFrequencyOnlyForwardTransform (data.data(), true);
    return { data.begin(), data.begin() + fftSize / 2 + 1 };
}

// Golden-section search for the maximum of the windowed DFT magnitude in [a, b].
inline double refinePeak (const float* x, int n, double sampleRate, double a, double b)
{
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

// The strongest frequency between lo and hi, good to a small fraction of a bin.
inline double dominantFrequency (const float* x, int n, double sampleRate, double lo = 20.0, double hi = -1.0)
{
    if (hi <= 0.0)
        hi = 0.5 * sampleRate;
    int fftSize = 0;
    const auto magnitudes = fftMagnitudes (x, n, fftSize);
    const auto bin = sampleRate / fftSize;
    size_t best = 0;
    for (size_t k = (size_t) std::ceil (lo / bin); k < magnitudes.size() && k * bin <= hi; ++k)
        if (best == 0 || magnitudes[k] > magnitudes[best])
            best = k;
    return refinePeak (x, n, sampleRate, (best - 1.0) * bin, (best + 1.0) * bin);
}

// Local maxima of the spectrum between lo and hi, at least relativeThreshold of the
// largest one, in ascending frequency, each refined like dominantFrequency.
inline std::vector<double> spectralPeaks (const float* x, int n, double sampleRate, double lo, double hi, double relativeThreshold = 0.01)
{
    int fftSize = 0;
    const auto magnitudes = fftMagnitudes (x, n, fftSize);
    const auto bin = sampleRate / fftSize;
    const auto first = (size_t) std::max (1.0, std::ceil (lo / bin));
    double largest = 0.0;
    for (size_t k = first; k + 1 < magnitudes.size() && k * bin <= hi; ++k)
        largest = std::max (largest, magnitudes[k]);

    std::vector<double> peaks;
    for (size_t k = first; k + 1 < magnitudes.size() && k * bin <= hi; ++k)
        if (magnitudes[k] > magnitudes[k - 1] && magnitudes[k] >= magnitudes[k + 1] && magnitudes[k] >= relativeThreshold * largest)
            peaks.push_back (refinePeak (x, n, sampleRate, (k - 1.0) * bin, (k + 1.0) * bin));
    return peaks;
}

inline double cents (double measured, double expected)
{
    return 1200.0 * std::log2 (measured / expected);
}
} // namespace measure
