#include "modules/sources/WavetableOscSource.h"

#include "core/ParameterTable.h"
#include "modules/sources/WavetableLibrary.h"

#include <algorithm>
#include <cmath>

namespace
{
using namespace brisquell;

enum Key : int { wave, mode, tune, count };

constexpr std::array<ParameterSpec, count> parameterTable { {
    choice (wave, "wave", " Wave", &WavetableLibrary::names, 0),
    choice (mode, "mode", " Mode", "One-shot|Loop", 1),
    continuous (tune, "tune", " Tune", { -24.0f, 24.0f, 1.0f, 1.0f }, 0.0f),
} };
static_assert (keysInOrder (parameterTable));
} // namespace

void WavetableOscSource::addParametersToLayout (ParameterList& params, const juce::String& prefix)
{
    addCommonParameters (params, prefix);
    brisquell::addParameters (params, parameterTable, prefix, 0);
}

void WavetableOscSource::assignParameters (ParamSource& source, const juce::String& prefix)
{
    assignCommonParameters (source, prefix);
    brisquell::bindRawValues (std::array { &waveValue, &modeValue, &tuneValue }, parameterTable, source, prefix);
}

void WavetableOscSource::checkParameters()
{
    checkCommonParameters();
    if (waveValue == nullptr)
        return;
    waveIndex = (int) waveValue->load();
    loop = modeValue->load() > 0.5f;
    tune = tuneValue->load();
}

void WavetableOscSource::onNoteOn()
{
    phase = 0.0f;
    finished = false;
    fadingOut = false;
    fadeGain = 0.0f;

    // A 1 ms ramp keeps a wave that does not start at zero from clicking; at a rate of
    // 1 kHz or less the ramp would be a single sample anyway.
    const auto samplesPerMs = (float) spec.sampleRate * 0.001f;
    fadeStep = samplesPerMs > 1.0f ? 1.0f / samplesPerMs : 1.0f;
}

float WavetableOscSource::fade (float v) noexcept
{
    if (fadingOut)
    {
        const auto g = fadeGain - fadeStep;
        if (g <= 0.0f)
        {
            finished = true;
            fadeGain = 0.0f;
            return 0.0f;
        }
        fadeGain = g;
        return v * g;
    }
    if (fadeGain < 1.0f)
    {
        const auto g = fadeGain + fadeStep;
        if (g < 1.0f)
        {
            fadeGain = g;
            return v * g;
        }
        fadeGain = 1.0f;
        return v;
    }
    return v * fadeGain;
}

void WavetableOscSource::renderSource (juce::AudioBuffer<float>& buffer, int start, int num)
{
    buffer.setNotClear();
    auto* out = buffer.getWritePointer (0) + start;

    const auto& tables = WavetableLibrary::tables();
    if (tables.empty())
        return;

    const auto& table = tables[(size_t) juce::jlimit (0, (int) tables.size() - 1, waveIndex)];
    const auto size = (int) table.samples.size();

    if (finished)
    {
        std::fill (out, out + num, 0.0f);
        return;
    }

    const auto frequency = noteFrequency * std::pow (2.0f, tune / 12.0f);
    const auto increment = frequency / (float) spec.sampleRate;
    // A cycle's harmonics above the rate's half fold back below it: a saw's C7 at 48 kHz played
    // a 139 Hz tone under the note, and 44.1, 48 and 96 kHz each another set of false partials
    // for the resonators to ring with. Where the table would fold, the cycle read keeps its
    // harmonics below the same frequency at every rate, under what 44.1 kHz can hold.
    const auto rate = (float) spec.sampleRate;
    const auto* t = WavetableLibrary::cycleFor (table, frequency, rate, std::min (highestHarmonic, 0.44f * rate));

    for (int n = 0; n < num; ++n)
    {
        // The read wraps around the end of the table, so no guard samples are stored.
        const auto x = phase * (float) size;
        const auto i = (int) x;
        const auto f = x - (float) i;
        const auto index = i % size;
        const auto a = t[index];
        const auto b = t[(index + 1) % size];
        out[n] = fade (a + (b - a) * f);

        phase += increment;
        if (phase >= 1.0f)
        {
            phase -= std::floor (phase);
            if (! loop)
                fadingOut = true;
        }

        if (finished)
        {
            std::fill (out + n + 1, out + num, 0.0f);
            return;
        }
    }
}
