#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// Windowed-sinc sample-rate conversion for impulse responses: a 64-tap Blackman-Harris kernel
// tabulated at 32 sub-sample positions, linearly interpolated between them. When the output
// rate is lower the cutoff follows it down, so nothing above the new Nyquist folds back.
// The kernel is centred, so the output is not delayed against the input.
class SincResampler
{
public:
    static constexpr int kernelSize = 64;
    static constexpr int subPositions = 32;

    SincResampler (double inputRate, double outputRate);

    // Frames that one conversion of numInputFrames produces: one per output instant that
    // falls inside the input, ceil(numInputFrames * outputRate / inputRate).
    static int outputFramesFor (int numInputFrames, double inputRate, double outputRate) noexcept;

    // Converts one channel; writes at most `capacity` frames and returns how many it wrote.
    int process (const float* input, int numInputFrames, float* output, int capacity) const noexcept;

    // Output frames [firstOutput, firstOutput + count) of a conversion of numInputFrames, seeing
    // only input frames [windowStart, windowStart + windowFrames) through `window`: a long file
    // is converted piece by piece without holding it whole. The window must cover
    // inputNeeded (firstOutput, count) within the input.
    void processPiece (const float* window, int windowStart, int windowFrames, int numInputFrames, int firstOutput, int count,
                       float* output) const noexcept;
    juce::Range<int> inputNeeded (int firstOutput, int count) const noexcept;

    // Every channel of `input`, converted.
    static juce::AudioBuffer<float> resample (const juce::AudioBuffer<float>& input, double inputRate, double outputRate);

private:
    double inputRate, outputRate, step;
    std::vector<float> table; // (subPositions + 1) rows of kernelSize taps
};
