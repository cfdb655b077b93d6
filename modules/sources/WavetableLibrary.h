#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <functional>
#include <vector>

// The built-in single-cycle waves, generated once on first use and shared read-only.
class WavetableLibrary
{
public:
    struct Table
    {
        juce::String name;
        std::vector<float> samples;
        // The same cycle without its harmonics above bandLimits()[k], for k in order.
        std::vector<std::vector<float>> bandLimited;
    };

    static constexpr int tableSize = 2048;

    // The harmonic counts the band-limited cycles keep: a quarter octave apart, from just
    // under the table's own 1024 down to 1.
    static const std::vector<int>& bandLimits();

    // The cycle to read for a note at `frequency` Hz at `sampleRate`: the table itself when
    // none of its harmonics lies above half the rate, else the band-limited cycle with the most
    // harmonics below `highest` Hz.
    static const float* cycleFor (const Table& table, float frequency, float sampleRate, float highest) noexcept;

    // Built on the first call from any thread; every later caller shares the same tables.
    static const std::vector<Table>& tables();
    static juce::StringArray names();

    // One stored cycle of a piano-like wave, peak-normalised; the "Piano" table reads it.
    static const std::array<float, 256> kPianoCycle;

private:
    struct WaveDef
    {
        juce::String name;
        std::function<float (float)> generate;
    };

    static const std::vector<WaveDef>& defs();
};
