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
    };

    static constexpr int tableSize = 2048;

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
