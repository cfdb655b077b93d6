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
    for (int i = start; i < start + num; ++i)
    {
        seed = (seed * 0x5deece66dULL + 11) & 0xffffffffffffULL;
        auto r = static_cast<float> (static_cast<juce::uint32> (seed >> 16)) / range;
        r = r == 1.0f ? belowOne : r;
        out[i] = r - 0.5f;
    }
    random.setSeed ((juce::int64) seed);
}
