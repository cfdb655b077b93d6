#pragma once

#include <juce_core/juce_core.h>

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

    static const std::vector<Table>& tables();
    static juce::StringArray names();
};
