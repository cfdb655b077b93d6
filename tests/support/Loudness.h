#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <limits>
#include <vector>

// What a loudness meter on a mixing desk reads: integrated loudness (ITU-R BS.1770-4, K-weighted,
// gated, in LUFS) and true peak (4x oversampled, in dBFS), at any sample rate.
namespace measure
{
// K-weighting: the head's high shelf, then the revised low-frequency high pass. The analogue
// prototypes are mapped to the rate with the bilinear transform, so 44.1 and 96 kHz weigh
// alike; at 48 kHz the coefficients are the recommendation's own.
class KWeighting
{
public:
    explicit KWeighting (double sampleRate)
    {
        const auto pi = juce::MathConstants<double>::pi;
        {
            const double f0 = 1681.974450955533, gainDb = 3.999843853973347, q = 0.7071752369554196;
            const auto k = std::tan (pi * f0 / sampleRate);
            const auto vh = std::pow (10.0, gainDb / 20.0), vb = std::pow (vh, 0.4996667741545416);
            const auto a0 = 1.0 + k / q + k * k;
            shelf = { (vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0, 2.0 * (k * k - 1.0) / a0,
                      (1.0 - k / q + k * k) / a0 };
        }
        {
            const double f0 = 38.13547087602444, q = 0.5003270373238773;
            const auto k = std::tan (pi * f0 / sampleRate);
            const auto a0 = 1.0 + k / q + k * k;
            highPass = { 1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0 };
        }
    }

    // The weighted signal of one channel.
    std::vector<double> apply (const float* x, int n) const
    {
        std::vector<double> y ((size_t) n);
        Biquad a { shelf }, b { highPass };
        for (int i = 0; i < n; ++i)
            y[(size_t) i] = b.process (a.process (x[i]));
        return y;
    }

private:
    struct Coefficients
    {
        double b0, b1, b2, a1, a2;
    };
    struct Biquad
    {
        Coefficients c;
        double z1 = 0.0, z2 = 0.0;
        double process (double x)
        {
            const auto y = c.b0 * x + z1;
            z1 = c.b1 * x - c.a1 * y + z2;
            z2 = c.b2 * x - c.a2 * y;
            return y;
        }
    };
    Coefficients shelf {}, highPass {};
};

// Integrated loudness of a stereo (or mono) rendering in LUFS: 400 ms blocks every 100 ms, the
// absolute gate at -70 LUFS and the relative gate 10 LU under the absolutely gated level.
// Minus infinity when no block passes the gates (silence, or shorter than one block).
inline double integratedLoudness (const juce::AudioBuffer<float>& buffer, double sampleRate)
{
    const auto n = buffer.getNumSamples();
    const auto blockLength = (int) std::lround (0.4 * sampleRate), hop = (int) std::lround (0.1 * sampleRate);
    const KWeighting weighting (sampleRate);

    // Running sums of the weighted squares, per channel.
    std::vector<double> cumulative ((size_t) n + 1, 0.0);
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        const auto y = weighting.apply (buffer.getReadPointer (c), n);
        double sum = 0.0;
        for (int i = 0; i < n; ++i)
        {
            sum += y[(size_t) i] * y[(size_t) i];
            cumulative[(size_t) i + 1] += sum;
        }
    }

    std::vector<double> blocks;
    for (int start = 0; start + blockLength <= n; start += hop)
        blocks.push_back ((cumulative[(size_t) (start + blockLength)] - cumulative[(size_t) start]) / blockLength);

    const auto loudnessOf = [] (double meanSquare) { return -0.691 + 10.0 * std::log10 (meanSquare); };
    const auto gatedMean = [&blocks, &loudnessOf] (double gate) {
        double sum = 0.0;
        int count = 0;
        for (auto z : blocks)
            if (z > 0.0 && loudnessOf (z) > gate)
            {
                sum += z;
                ++count;
            }
        return count > 0 ? sum / count : 0.0;
    };

    const auto absolute = gatedMean (-70.0);
    if (absolute <= 0.0)
        return -std::numeric_limits<double>::infinity();
    const auto relative = gatedMean (loudnessOf (absolute) - 10.0);
    return relative > 0.0 ? loudnessOf (relative) : -std::numeric_limits<double>::infinity();
}

// The largest magnitude of the signal between its samples as well as on them: each channel is
// interpolated at three points between every two samples by a Kaiser-windowed sinc of 32 taps,
// which is what a 4x oversampling meter does. Linear, not in decibels.
inline double truePeak (const juce::AudioBuffer<float>& buffer)
{
    constexpr int half = 16, phases = 4;
    static const auto kernels = [] {
        std::vector<std::vector<double>> k ((size_t) phases);
        const auto beta = 9.0;
        const auto bessel = [] (double x) {
            double sum = 1.0, term = 1.0;
            for (int m = 1; m < 40; ++m)
            {
                term *= (x / (2.0 * m)) * (x / (2.0 * m));
                sum += term;
            }
            return sum;
        };
        for (int p = 1; p < phases; ++p)
            for (int j = -half + 1; j <= half; ++j)
            {
                // Tap for x[n + j] at the point n + p / phases.
                const auto t = (double) p / phases - j;
                const auto sinc = std::sin (juce::MathConstants<double>::pi * t) / (juce::MathConstants<double>::pi * t);
                const auto r = t / half;
                const auto window = std::abs (r) < 1.0 ? bessel (beta * std::sqrt (1.0 - r * r)) / bessel (beta) : 0.0;
                k[(size_t) p].push_back (sinc * window);
            }
        return k;
    }();

    double peak = 0.0;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        const auto* x = buffer.getReadPointer (c);
        const auto n = buffer.getNumSamples();
        for (int i = 0; i < n; ++i)
        {
            peak = std::max (peak, (double) std::abs (x[i]));
            for (int p = 1; p < phases; ++p)
            {
                double y = 0.0;
                const auto& k = kernels[(size_t) p];
                for (int j = -half + 1; j <= half; ++j)
                    if (i + j >= 0 && i + j < n)
                        y += x[i + j] * k[(size_t) (j + half - 1)];
                peak = std::max (peak, std::abs (y));
            }
        }
    }
    return peak;
}
} // namespace measure
