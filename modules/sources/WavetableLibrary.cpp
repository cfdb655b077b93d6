/*
 * Builds the built-in single-cycle waves once and hands them out read-only. Each wave is a
 * generator of phase in [0, 1) that tables() samples into a tableSize-point cycle. It then makes
 * one spectrum of that cycle and derives a copy for every harmonic count in bandLimits().
 * cycleFor() later picks, per note, either the raw cycle or one of those copies. The three lists
 * are function-local statics, so they are built on first use, and tables() builds defs() and
 * bandLimits() first.
 */
#include "modules/sources/WavetableLibrary.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace
{
// Makes the 256-point stored cycle: each index inside head copies it, and every later index takes
// the single tail value.
constexpr std::array<float, 256> makePianoCycle()
{
    // Only the first 72 points carry the attack of the cycle; the rest is a flat tail.
    constexpr float head[] = {
        -0.001148f, -0.000186f, 0.000781f,  0.001749f,  0.002557f,  -0.001153f,  -0.004862f, -0.008572f, -0.003876f, 0.002035f,  0.006279f,
        0.014818f,  0.028302f,  0.020192f,  -0.042934f, -0.121769f, -0.060015f,  0.193078f,  0.548711f,  0.909944f,  1.000000f,  0.800954f,
        0.464358f,  0.169423f,  -0.149394f, -0.327783f, -0.421230f, -0.4438542f, -0.424921f, -0.386653f, -0.336374f, -0.278228f, -0.219951f,
        -0.161046f, -0.114039f, -0.083767f, -0.061926f, -0.040085f, -0.022184f,  -0.004537f, 0.013110f,  0.014326f,  0.008686f,  0.003468f,
        -0.000802f, -0.005073f, -0.004086f, -0.002804f, -0.000826f, 0.017636f,   0.036099f,  0.055583f,  0.075732f,  0.079190f,  0.063211f,
        0.038914f,  0.007444f,  -0.014868f, -0.034801f, -0.037202f, -0.037769f,  -0.037429f, -0.035212f, -0.032996f, -0.024805f, -0.015889f,
        -0.006974f, 0.001515f,  0.008144f,  0.014376f,  0.015976f,  0.017577f,
    };

    std::array<float, 256> cycle {};
    for (size_t i = 0; i < cycle.size(); ++i)
        cycle[i] = i < std::size (head) ? head[i] : 0.0179134f;
    return cycle;
}

constexpr float twoPi = 6.2831855f;
constexpr float fourPi = 12.566371f;
constexpr float sixPi = 18.849556f;
} // namespace

// The initializer is a constant expression, so this array is set before any dynamic initialization
// that could call tables().
const std::array<float, 256> WavetableLibrary::kPianoCycle = makePianoCycle();

const std::vector<WavetableLibrary::WaveDef>& WavetableLibrary::defs()
{
    // Every generator is called with p = j / tableSize, so p runs from 0 up to just under 1.
    // Triangle, for example, gives -1 at p = 0, 1 at p = 0.5 and -1 + 4/2048 at the last point.
    static const std::vector<WaveDef> d {
        { "Sine", [] (float p) { return std::sin (twoPi * p); } },
        { "Triangle", [] (float p) { return p < 0.5f ? 4.0f * p - 1.0f : 3.0f - 4.0f * p; } },
        { "Saw", [] (float p) { return 2.0f * p - 1.0f; } },
        { "Square", [] (float p) { return p < 0.5f ? 1.0f : -1.0f; } },
        { "Pulse 25", [] (float p) { return p < 0.25f ? 1.0f : -1.0f; } },
        { "Half Sine", [] (float p) { return p < 0.5f ? std::sin (twoPi * p) : 0.0f; } },
        { "Harmonics",
          [] (float p) { return (0.6f * std::sin (twoPi * p) + 0.3f * std::sin (fourPi * p)) + 0.1f * std::sin (sixPi * p); } },
        { "Noise Cyc",
          [] (float p) {
              // Seeded from the phase, so the cycle is the same on every machine and every run.
              juce::Random random ((juce::int64) (100000.0f * p));
              // nextFloat() lies in [0, 1), so each point lies in [-1, 1).
              return 2.0f * random.nextFloat() - 1.0f;
          } },
        { "Piano",
          [] (float p) {
              // Reads the 256-point cycle with linear interpolation. With p = j / 2048, x = j / 8,
              // so f steps by 0.125; past index 255 the second point wraps to index 0.
              const auto x = 256.0f * p;
              const auto i = (int) x;
              const auto f = x - (float) i;
              const auto a = kPianoCycle[(size_t) (i % 256)];
              const auto b = kPianoCycle[(size_t) ((i % 256 + 1) % 256)];
              return a + (b - a) * f;
          } },
    };
    return d;
}

const std::vector<int>& WavetableLibrary::bandLimits()
{
    // count = round(1024 · 2^(-step/4)): step 1 gives 861, step 2 gives 724, step 19 gives 38.
    // Near the bottom rounding repeats values (steps 36 and 37 both give 2), and the repeat is
    // skipped so the list strictly falls. Step 38 gives 1, which is stored, and it ends the list.
    static const std::vector<int> limits = [] {
        std::vector<int> result;
        for (int step = 1;; ++step)
        {
            const auto count = (int) std::lround (tableSize / 2 * std::pow (2.0, -0.25 * step));
            if (result.empty() || count < result.back())
                result.push_back (count);
            if (count <= 1)
                return result;
        }
    }();
    return limits;
}

namespace
{
// The cycle with its harmonics above each limit taken out, from one spectrum of it.
std::vector<std::vector<float>> bandLimitedCycles (const std::vector<float>& cycle, const std::vector<int>& limits)
{
    const auto size = cycle.size();
    // The FFT order is log2 of the cycle length, 11 for 2048 points. The real transforms work in
    // place on a buffer twice the cycle length.
    juce::dsp::FFT fft (juce::roundToInt (std::log2 ((double) size)));
    std::vector<float> spectrum (2 * size);
    std::copy (cycle.begin(), cycle.end(), spectrum.begin());
    // With only non-negative frequencies asked for, the spectrum holds interleaved real and
    // imaginary pairs, one pair per bin.
    fft.performRealOnlyForwardTransform (spectrum.data(), true);

    std::vector<std::vector<float>> result;
    std::vector<float> work (2 * size);
    for (const auto limit : limits)
    {
        std::fill (work.begin(), work.end(), 0.0f);
        // Keeps bins 0 to limit, two floats each, and leaves every higher bin at zero. For limit
        // 861 that is the first 1724 floats.
        std::copy (spectrum.begin(), spectrum.begin() + 2 * (limit + 1), work.begin());
        fft.performRealOnlyInverseTransform (work.data());
        // Only the first size floats after the inverse are the cycle's samples.
        result.emplace_back (work.begin(), work.begin() + (long) size);
    }
    return result;
}
} // namespace

const std::vector<WavetableLibrary::Table>& WavetableLibrary::tables()
{
    static const std::vector<Table> built = [] {
        std::vector<Table> result;
        result.reserve (defs().size());
        for (const auto& def : defs())
        {
            // The band-limited copies start empty and are filled from the finished samples.
            Table table { def.name, std::vector<float> ((size_t) tableSize), {} };
            for (int j = 0; j < tableSize; ++j)
                table.samples[(size_t) j] = def.generate ((float) j * (1.0f / (float) tableSize));
            table.bandLimited = bandLimitedCycles (table.samples, bandLimits());
            result.push_back (std::move (table));
        }
        return result;
    }();
    return built;
}

const float* WavetableLibrary::cycleFor (const Table& table, float frequency, float sampleRate, float highest) noexcept
{
    const auto& limits = bandLimits();
    // The table's top harmonic is 1024 × frequency. At 48 kHz it stays under 24 kHz only for notes
    // up to about 23.4 Hz, so those notes read the raw cycle. The raw cycle is also used whenever
    // the copies do not match the limit list in number.
    if (frequency * (float) (tableSize / 2) <= 0.5f * sampleRate || table.bandLimited.size() != limits.size())
        return table.samples.data();
    // room is the number of harmonics that fit under highest. For 440 Hz under 19400 Hz it is
    // 44.09, so 45 is too many and 38, at index 18, is chosen.
    const auto room = highest / frequency;
    // The counts fall; the first that fits keeps the most.
    const auto fits = std::find_if (limits.begin(), limits.end(), [room] (int count) { return (float) count <= room; });
    // When not even one harmonic fits, the last cycle, the one that keeps a single harmonic, is
    // used.
    const auto k = fits == limits.end() ? limits.size() - 1 : (size_t) (fits - limits.begin());
    return table.bandLimited[k].data();
}

juce::StringArray WavetableLibrary::names()
{
    // The names follow the table order, which is the order of defs().
    juce::StringArray result;
    for (const auto& table : tables())
        result.add (table.name);
    return result;
}
