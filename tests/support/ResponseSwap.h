#pragma once

#include <gtest/gtest.h>

#include "effects/ConvolutionCore.h"
#include "effects/Effect.h"
#include "effects/ImpulseLoadThread.h"

#include <cmath>
#include <functional>
#include <vector>

// A live change of a convolution effect's response, made with the swap put where a cut would
// be loudest, whatever the machine's load: a steady tone plays until the room has built up,
// the change is made while the load thread is held, the blocks go on with the old response
// until the wet signal ends a block near its peak, and only then is the new response built
// (while no block runs) and taken at the next block's first sample. A cut there steps by
// nearly the whole wet level; a crossfade by about as much as the tone moves in one sample.
// `warmBlocks` of 256 samples must outlast the old response and the new one.
namespace swaptest
{
struct Steps
{
    // The largest step between two samples in the steady second before the change, or in the
    // one after the new response has built up, whichever is larger.
    float steady = 0.0f;
    float atSwap = 0.0f; // the largest from the last sample before the swap to the end of its fade
    float peak = 0.0f;   // the wet level before the change
    float before = 0.0f; // the last sample before the swap
    bool swapped = false;
};

inline Steps acrossASwap (Effect& effect, ConvolutionCore& core, int warmBlocks, const std::function<void()>& change)
{
    constexpr double rate = 48000.0, tone = 200.0;
    constexpr int block = 256, fadeSamples = 960; // the crossfade lasts 20 ms
    juce::AudioBuffer<float> buffer (2, block);
    juce::int64 t = 0;
    std::vector<float> out;
    const auto render = [&] {
        for (int i = 0; i < block; ++i, ++t)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, i, 0.1f * (float) std::sin (juce::MathConstants<double>::twoPi * tone * (double) t / rate));
        effect.checkParameters();
        effect.process (buffer);
        for (int i = 0; i < block; ++i)
            out.push_back (buffer.getSample (0, i));
    };
    const auto largestStep = [&out] (size_t from, size_t to) {
        float largest = 0.0f;
        for (auto i = from + 1; i < to; ++i)
            largest = std::max (largest, std::abs (out[i] - out[i - 1]));
        return largest;
    };

    for (int i = 0; i < warmBlocks; ++i)
        render();
    Steps steps;
    const auto second = (size_t) rate;
    steps.steady = largestStep (out.size() - second, out.size());
    for (auto i = out.size() - second; i < out.size(); ++i)
        steps.peak = std::max (steps.peak, std::abs (out[i]));
    const auto* before = core.installed();

    {
        const ImpulseLoadThread::ScopedPause pause;
        change();
        // The tone advances 16 samples a block against its 240-sample period: within 15 blocks
        // one ends within 12 degrees of a crest.
        for (int i = 0; i < 16; ++i)
        {
            render();
            if (std::abs (out.back()) >= 0.9f * steps.peak)
                break;
        }
        EXPECT_EQ (core.installed(), before) << "the new response came in while the load thread was held";
    }
    EXPECT_TRUE (core.waitUntilBuilt (std::chrono::steady_clock::now() + std::chrono::seconds (60)));
    EXPECT_EQ (core.installed(), before) << "taken with no block run";

    const auto swapAt = out.size();
    steps.before = out.back();
    render();
    steps.swapped = core.installed() != before;
    for (int i = 0; i < fadeSamples / block + 2; ++i)
        render();
    steps.atSwap = largestStep (swapAt - 1, swapAt + fadeSamples + block);
    for (int i = 0; i < warmBlocks; ++i)
        render();
    steps.steady = std::max (steps.steady, largestStep (out.size() - second, out.size()));
    return steps;
}
} // namespace swaptest
