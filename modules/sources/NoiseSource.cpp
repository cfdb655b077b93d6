#include "modules/sources/NoiseSource.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE2__) || defined(_M_X64)
    #include <emmintrin.h>
#endif

namespace
{
constexpr auto range = static_cast<float> (std::numeric_limits<juce::uint32>::max()) + 1.0f;
constexpr auto belowOne = 1.0f - std::numeric_limits<float>::epsilon();
} // namespace

float NoiseSource::noiseSample (juce::uint32 draw) noexcept
{
    const auto r = static_cast<float> (draw) / range;
    return juce::jmin (r, belowOne) - 0.5f;
}

// An unsigned integer has no vector conversion on this baseline: the two halves convert
// exactly and their sum rounds once, as the plain conversion does; 2^-32 scales exactly, and
// minps (r, belowOne) is jmin's choice.
void NoiseSource::noiseSamples (const juce::uint32* draws, float* out, int count) noexcept
{
    int k = 0;
#if defined(__SSE2__) || defined(_M_X64)
    const auto low16 = _mm_set1_epi32 (0xffff);
    const auto half = _mm_set1_ps (65536.0f), scale = _mm_set1_ps (1.0f / range), ceiling = _mm_set1_ps (belowOne),
               centre = _mm_set1_ps (0.5f);
    for (; k + 4 <= count; k += 4)
    {
        const auto v = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (draws + k));
        const auto high = _mm_cvtepi32_ps (_mm_srli_epi32 (v, 16));
        const auto low = _mm_cvtepi32_ps (_mm_and_si128 (v, low16));
        const auto r = _mm_mul_ps (_mm_add_ps (_mm_mul_ps (high, half), low), scale);
        _mm_storeu_ps (out + k, _mm_sub_ps (_mm_min_ps (r, ceiling), centre));
    }
#endif
    for (; k < count; ++k)
        out[k] = noiseSample (draws[k]);
}

void NoiseSource::prepareImpl (const juce::dsp::ProcessSpec& newSpec)
{
    level = newSpec.sampleRate > 0.0 ? (float) std::sqrt (newSpec.sampleRate / 48000.0) : 1.0f;
}

void NoiseSource::renderSource (juce::AudioBuffer<float>& buffer, int start, int num)
{
    buffer.setNotClear();
    auto* out = buffer.getWritePointer (0);

    // The framework's generator, stepped in a local: its nextFloat is a call per sample that
    // the compiler cannot inline, a few percent of the heaviest patch. The same arithmetic
    // gives the same noise, and the seed goes back so the stream continues where it was.
    auto seed = (juce::uint64) random.getSeed();
    constexpr juce::uint64 multiplier = 0x5deece66dULL, increment = 11, mask = 0xffffffffffffULL;
    const auto step = [] (juce::uint64 s) noexcept { return (s * multiplier + increment) & mask; };

    // Each step waits for the multiply of the one before, about six cycles a sample over
    // four sources in eight voices. Four interleaved streams, each stepped four at a time
    // (the same generator four times over: a^4 s + c (a^3 + a^2 + a + 1), modulo 2^48 like
    // the single steps), give the same sequence with four multiplies in flight; their draws
    // go to a small table that noiseSamples turns into samples four at a time.
    constexpr auto m2 = multiplier * multiplier, m3 = m2 * multiplier, m4 = m3 * multiplier;
    constexpr auto increment4 = increment * (m3 + m2 + multiplier + 1);
    constexpr int chunk = 64;
    juce::uint32 draws[chunk];
    auto i = start;
    const auto end = start + num;
    if (num >= 4)
    {
        juce::uint64 lanes[4];
        lanes[0] = step (seed);
        for (int k = 1; k < 4; ++k)
            lanes[k] = step (lanes[k - 1]);
        while (end - i >= 4)
        {
            const auto count = std::min (chunk, (end - i) & ~3);
            for (int k = 0; k < count; k += 4)
            {
                for (int lane = 0; lane < 4; ++lane)
                    draws[k + lane] = static_cast<juce::uint32> (lanes[lane] >> 16);
                seed = lanes[3];
                for (auto& lane : lanes)
                    lane = (lane * m4 + increment4) & mask;
            }
            noiseSamples (draws, out + i, count);
            i += count;
        }
    }
    const auto rest = end - i;
    for (int k = 0; k < rest; ++k)
    {
        seed = step (seed);
        draws[k] = static_cast<juce::uint32> (seed >> 16);
    }
    noiseSamples (draws, out + i, rest);
    random.setSeed ((juce::int64) seed);
    if (level != 1.0f)
        juce::FloatVectorOperations::multiply (out + start, level, num);
}
