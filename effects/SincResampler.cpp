/*
 * Builds a table of windowed-sinc taps once per rate pair, then computes each output frame as a
 * weighted sum of up to 64 input frames, with taps blended between two adjacent table rows.
 * process converts a whole channel by handing processPiece the entire input as its window, and
 * resample runs one converter over every channel. inputNeeded tells a caller which input frames a
 * run of outputs reads, so that processPiece can work through a longer input one window at a time.
 * Frames before 0 or at and after numInputFrames count as silence.
 */
#include "effects/SincResampler.h"

#include <cmath>

namespace
{
// Passband edge relative to the lower of the two Nyquist frequencies: the 64-tap kernel needs
// some room for its transition band.
constexpr double cutoffFraction = 0.9;

// The window's ends are u = 0 and u = 1. At u = 0.5 the four terms sum to 1, its peak.
double blackmanHarris (double u) // u in [0, 1]
{
    const auto w = juce::MathConstants<double>::twoPi * u;
    return 0.35875 - 0.48829 * std::cos (w) + 0.14128 * std::cos (2.0 * w) - 0.01168 * std::cos (3.0 * w);
}
} // namespace

SincResampler::SincResampler (double inRate, double outRate) : inputRate (inRate), outputRate (outRate), step (inRate / outRate)
{
    constexpr int half = kernelSize / 2;
    // When downsampling, the cutoff drops with the ratio. From 48000 to 24000 Hz it is 0.9 * 0.5 =
    // 0.45 of the input Nyquist.
    const auto cutoff = cutoffFraction * juce::jmin (1.0, outputRate / inputRate);
    // An extra row for fraction 1.0 gives the last real row a row to blend towards.
    table.resize ((size_t) ((subPositions + 1) * kernelSize));

    for (int row = 0; row <= subPositions; ++row)
    {
        const auto fraction = (double) row / subPositions;
        auto* taps = table.data() + row * kernelSize;
        double sum = 0.0;
        for (int k = 0; k < kernelSize; ++k)
        {
            // Tap k weighs input sample floor(t) - half + 1 + k, at distance x from t.
            const auto x = (double) (k - half + 1) - fraction;
            const auto arg = juce::MathConstants<double>::pi * cutoff * x;
            // At x = 0, sin(arg) / arg is 0 / 0, so its limit of 1 is used.
            const auto sinc = std::abs (x) < 1.0e-12 ? 1.0 : std::sin (arg) / arg;
            // (x + half) / kernelSize lies between 0 and 1 for every tap, so the window's peak
            // falls at x = 0, the tap nearest t.
            const auto value = cutoff * sinc * blackmanHarris ((x + half) / kernelSize);
            taps[k] = (float) value;
            sum += value;
        }
        // Unity gain at DC for every sub-position, so a constant stays constant.
        for (int k = 0; k < kernelSize; ++k)
            taps[k] = (float) (taps[k] / sum);
    }
}

int SincResampler::outputFramesFor (int numInputFrames, double inRate, double outRate) noexcept
{
    if (numInputFrames <= 0 || inRate <= 0.0 || outRate <= 0.0)
        return 0;
    // The small epsilon stops a product that should be exact but lands just above an integer, such
    // as 480.0000001, from rounding up to 481.
    return (int) std::ceil ((double) numInputFrames * outRate / inRate - 1.0e-9);
}

int SincResampler::process (const float* input, int numInputFrames, float* output, int capacity) const noexcept
{
    const auto frames = juce::jmin (capacity, outputFramesFor (numInputFrames, inputRate, outputRate));
    processPiece (input, 0, numInputFrames, numInputFrames, 0, frames, output);
    return juce::jmax (0, frames);
}

juce::Range<int> SincResampler::inputNeeded (int firstOutput, int count) const noexcept
{
    constexpr int half = kernelSize / 2;
    // Output n reads input frames floor(n * step) - 31 through floor(n * step) + 32. With step 2,
    // outputs 10 and 11 give -11 and 54, and these can fall outside the input.
    const auto first = (int) std::floor ((double) firstOutput * step) - half + 1;
    const auto last = (int) std::floor ((double) (firstOutput + juce::jmax (0, count - 1)) * step) - half + kernelSize;
    return { first, last };
}

void SincResampler::processPiece (const float* window, int windowStart, int windowFrames, int numInputFrames, int firstOutput, int count,
                                  float* output) const noexcept
{
    constexpr int half = kernelSize / 2;
    const auto lowest = juce::jmax (0, windowStart);
    const auto highest = juce::jmin (numInputFrames, windowStart + windowFrames);

    for (int j = 0; j < count; ++j)
    {
        const auto t = (double) (firstOutput + j) * step;
        const auto base = (int) std::floor (t);
        // The fraction of t is scaled to rows. For example, 0.51 gives position 16.32, which is
        // row 16 with mix 0.32. The jmin keeps row at 31 or below, so b, the row after it, stays
        // inside the table.
        const auto position = (t - base) * subPositions;
        const auto row = juce::jmin ((int) position, subPositions - 1);
        const auto mix = (float) (position - row);
        const auto* a = table.data() + row * kernelSize;
        const auto* b = a + kernelSize;
        const auto first = base - half + 1;

        double sum = 0.0;
        for (int k = 0; k < kernelSize; ++k)
        {
            const auto index = first + k;
            if (index < lowest || index >= highest)
                continue;
            const auto tap = a[k] + mix * (b[k] - a[k]);
            sum += (double) tap * (double) window[index - windowStart];
        }
        output[j] = (float) sum;
    }
}

juce::AudioBuffer<float> SincResampler::resample (const juce::AudioBuffer<float>& input, double inRate, double outRate)
{
    // Each call builds a new converter and so recomputes the whole 33 x 64 tap table.
    const SincResampler resampler (inRate, outRate);
    const auto frames = outputFramesFor (input.getNumSamples(), inRate, outRate);
    juce::AudioBuffer<float> output (input.getNumChannels(), frames);
    for (int ch = 0; ch < input.getNumChannels(); ++ch)
        resampler.process (input.getReadPointer (ch), input.getNumSamples(), output.getWritePointer (ch), frames);
    return output;
}
