#include <benchmark/benchmark.h>

#include "modules/sources/WavetableLibrary.h"
#include "modules/sources/WavetableOscSource.h"

#include <chrono>

namespace
{
// Eight voices with all four source slots on "Wavetable": the raw oscillator cost that a
// full chord puts on the audio thread before envelopes, filters and resonators.
void wavetableSources8x4 (benchmark::State& state)
{
    constexpr int voices = 8, slots = 4, blockSize = 256;
    constexpr double sampleRate = 48000.0;
    const auto wave = (int) state.range (0);

    std::vector<std::unique_ptr<WavetableOscSource>> sources;
    for (int i = 0; i < voices * slots; ++i)
    {
        auto source = std::make_unique<WavetableOscSource>();
        source->prepare ({ sampleRate, (juce::uint32) blockSize, 1 });
        source->waveIndex = wave;
        // Spread the notes so that the table reads do not run in lock step.
        source->setNoteFrequency (110.0f * std::pow (2.0f, (float) i / 12.0f));
        source->onNoteOn();
        sources.push_back (std::move (source));
    }
    juce::AudioBuffer<float> buffer (1, blockSize);

    const auto begin = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        for (auto& source : sources)
        {
            source->renderSource (buffer, 0, blockSize);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }
        benchmark::ClobberMemory();
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - begin;

    const auto blocks = (double) state.iterations();
    // Per sample of one source, and how many times faster than the audio it produces.
    state.counters["nsPerSourceSample"] = elapsed.count() * 1.0e9 / (blocks * blockSize * voices * slots);
    state.counters["realTimeFactor"] = blocks * blockSize / sampleRate / elapsed.count();
    state.SetLabel (WavetableLibrary::names()[wave].toStdString());
}
BENCHMARK (wavetableSources8x4)->Arg (0)->Arg (8)->Unit (benchmark::kMicrosecond);
} // namespace
