#include "modules/sources/NoiseSource.h"

#include <limits>

void NoiseSource::renderSource (juce::AudioBuffer<float>& buffer, int start, int num)
{
    buffer.setNotClear();
    auto* out = buffer.getWritePointer (0);

    // The framework's generator, stepped in a local: its nextFloat is a call per sample that
    // the compiler cannot inline, a few percent of the heaviest patch. The same arithmetic
    // gives the same noise, and the seed goes back so the stream continues where it was.
    auto seed = (juce::uint64) random.getSeed();
    constexpr auto range = static_cast<float> (std::numeric_limits<juce::uint32>::max()) + 1.0f;
    constexpr auto belowOne = 1.0f - std::numeric_limits<float>::epsilon();
    constexpr juce::uint64 multiplier = 0x5deece66dULL, increment = 11, mask = 0xffffffffffffULL;
    const auto draw = [] (juce::uint64 s) noexcept {
        auto r = static_cast<float> (static_cast<juce::uint32> (s >> 16)) / range;
        return (r == 1.0f ? belowOne : r) - 0.5f;
    };

    // Each step waits for the multiply of the one before, about six cycles a sample over
    // four sources in eight voices. Four interleaved streams, each stepped four at a time
    // (the same generator four times over: a^4 s + c (a^3 + a^2 + a + 1), modulo 2^48 like
    // the single steps), give the same sequence with four multiplies in flight.
    constexpr auto m2 = multiplier * multiplier, m3 = m2 * multiplier, m4 = m3 * multiplier;
    constexpr auto increment4 = increment * (m3 + m2 + multiplier + 1);
    const auto step = [] (juce::uint64 s) noexcept { return (s * multiplier + increment) & mask; };
    auto i = start;
    const auto end = start + num;
    if (num >= 4)
    {
        juce::uint64 lanes[4];
        lanes[0] = step (seed);
        for (int k = 1; k < 4; ++k)
            lanes[k] = step (lanes[k - 1]);
        for (; i + 4 <= end; i += 4)
        {
            for (int k = 0; k < 4; ++k)
                out[i + k] = draw (lanes[k]);
            seed = lanes[3];
            for (auto& lane : lanes)
                lane = (lane * m4 + increment4) & mask;
        }
    }
    for (; i < end; ++i)
    {
        seed = step (seed);
        out[i] = draw (seed);
    }
    random.setSeed ((juce::int64) seed);
}
