#pragma once

#include <gtest/gtest.h>

#include "ParameterTree.h"
#include "core/ParamSource.h"
#include "modules/resonators/Resonator.h"

#include <functional>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

// One resonator bound, as the engine binds it, to a parameter tree that holds just its
// own parameters under a slot prefix.
namespace resonatortest
{
inline ParameterList parametersOf (Resonator& resonator, const juce::String& prefix)
{
    ParameterList params;
    resonator.addParametersToLayout (params, prefix);
    return params;
}

template <typename ResonatorType>
struct Bound
{
    explicit Bound (const juce::String& slotPrefix, double sampleRate = 48000.0)
        : prefix (slotPrefix), host (parametersOf (resonator, prefix)), source (&host.tree)
    {
        resonator.assignParameters (source, prefix);
        resonator.prepare ({ sampleRate, 256, 1 });
    }

    // Writes the raw value the module reads, as a host or the modulation would.
    void set (const char* name, float value)
    {
        auto* raw = host.tree.getRawParameterValue (Resonator::makeId (prefix, name));
        ASSERT_NE (raw, nullptr) << name;
        raw->store (value);
    }

    void tune (float frequency)
    {
        resonator.noteFrequency = frequency;
        resonator.checkParameters();
    }

    juce::String prefix;
    ResonatorType resonator;
    test::ParameterTree host;
    ParamSource source;
};

// Output for an input of `numSamples` samples given by `input(i)`.
inline std::vector<float> render (Resonator& resonator, int numSamples, const std::function<float (int)>& input)
{
    std::vector<float> out ((size_t) numSamples);
    for (int i = 0; i < numSamples; ++i)
        out[(size_t) i] = resonator.processSample (input (i));
    return out;
}

inline std::vector<float> impulseResponse (Resonator& resonator, int numSamples)
{
    return render (resonator, numSamples, [] (int i) { return i == 0 ? 1.0f : 0.0f; });
}

// Time constant of an exponentially decaying output, from the RMS of two windows.
inline double decayTimeConstant (const std::vector<float>& x, double sampleRate, double t1, double t2, int window)
{
    const auto at = [&] (double t) { return (int) std::lround (t * sampleRate); };
    const auto first = std::sqrt (std::inner_product (x.begin() + at (t1), x.begin() + at (t1) + window, x.begin() + at (t1), 0.0));
    const auto second = std::sqrt (std::inner_product (x.begin() + at (t2), x.begin() + at (t2) + window, x.begin() + at (t2), 0.0));
    return (t2 - t1) / std::log (first / second);
}
} // namespace resonatortest
