/*
 * Times constructing and destroying one BrisquellAudioProcessor per iteration, reported in
 * milliseconds, with the JUCE GUI runtime started once for the whole run.
 */
#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include "engine/BrisquellAudioProcessor.h"

namespace
{
void processorConstruction (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    for (auto _ : state)
    {
        BrisquellAudioProcessor processor;
        benchmark::DoNotOptimize (&processor);
    }
}
BENCHMARK (processorConstruction)->Unit (benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
