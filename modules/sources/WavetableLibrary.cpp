#include "modules/sources/WavetableLibrary.h"

// TODO(sources): the nine wave definitions; only the names exist so far.
const std::vector<WavetableLibrary::Table>& WavetableLibrary::tables()
{
    static const std::vector<Table> built = [] {
        std::vector<Table> t;
        for (auto* name : { "Sine", "Triangle", "Saw", "Square", "Pulse 25", "Half Sine", "Harmonics", "Noise Cyc", "Piano" })
            t.push_back ({ name, std::vector<float> (2048, 0.0f) });
        return t;
    }();
    return built;
}

juce::StringArray WavetableLibrary::names()
{
    juce::StringArray result;
    for (const auto& table : tables())
        result.add (table.name);
    return result;
}
