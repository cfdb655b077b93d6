#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include "effects/Cab.h"
#include "effects/ConvolReverb.h"
#include "engine/BrisquellAudioProcessor.h"

#include <chrono>

namespace
{
// Building an instance only notes what to load; the responses are built on the load thread.
void reverbConstruction (benchmark::State& state)
{
    for (auto _ : state)
    {
        ConvolReverbAdapter reverb;
        benchmark::DoNotOptimize (&reverb);
    }
}
BENCHMARK (reverbConstruction)->Unit (benchmark::kMicrosecond);

void cabConstruction (benchmark::State& state)
{
    for (auto _ : state)
    {
        CabAdapter cab;
        benchmark::DoNotOptimize (&cab);
    }
}
BENCHMARK (cabConstruction)->Unit (benchmark::kMicrosecond);

// One "Council Chamber" at 48 kHz from the shared cache: shaping, transform and running state,
// the load thread's work for a Length change.
void reverbRebuild (benchmark::State& state)
{
    ConvolReverbAdapter reverb;
    reverb.prepare (48000.0, 2, 256);
    reverb.dsp.finishLoading();
    float length = 1.0f;
    for (auto _ : state)
    {
        length = length == 1.0f ? 0.99f : 1.0f;
        reverb.dsp.core.request ({ 0, -1 }, length, 0, 0.0f);
        reverb.dsp.core.finishLoading();
    }
}
BENCHMARK (reverbRebuild)->Unit (benchmark::kMillisecond);

// The first processor of a process and its first preparation at 48 kHz: run it alone
// (--benchmark_filter=firstProcessor) so that nothing is cached yet. The responses keep being
// built on the load thread after prepareToPlay returns; that time is reported apart.
void firstProcessorConstructionAndPreparation (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        auto processor = std::make_unique<BrisquellAudioProcessor>();
        const auto constructed = std::chrono::steady_clock::now();
        processor->setRateAndBufferSizeDetails (48000.0, 256);
        processor->prepareToPlay (48000.0, 256);
        const auto prepared = std::chrono::steady_clock::now();
        for (auto* chain : { &processor->busChain, &processor->masterChain })
            for (auto& slot : chain->slots)
                for (auto& effect : slot.effects)
                {
                    if (auto* reverb = dynamic_cast<ConvolReverbAdapter*> (effect.get()))
                        reverb->dsp.core.finishLoading();
                    if (auto* cab = dynamic_cast<CabAdapter*> (effect.get()))
                        cab->dsp.core.finishLoading();
                }
        const auto loaded = std::chrono::steady_clock::now();
        using ms = std::chrono::duration<double, std::milli>;
        state.counters["construction_ms"] = ms (constructed - start).count();
        state.counters["prepare_ms"] = ms (prepared - constructed).count();
        state.counters["together_ms"] = ms (prepared - start).count();
        state.counters["responses_ready_ms"] = ms (loaded - start).count();
    }
}
BENCHMARK (firstProcessorConstructionAndPreparation)->Unit (benchmark::kMillisecond)->Iterations (1);

// What a host waits for when it opens a project with four rooms and a cabinet: the first
// processor of the process made, the project's values set, and its first preparation at 48 kHz,
// which returns with every response built and installed. Run it alone
// (--benchmark_filter=firstProjectWith) so that nothing is cached yet.
void firstProjectWithFourRoomsAndACabinet (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        auto processor = std::make_unique<BrisquellAudioProcessor>();
        const auto set = [&processor] (const juce::String& id, float value) {
            auto* parameter = processor->apvts.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        };
        // The four longest rooms ("Council Chamber" at 96 kHz among them) and the default cabinets.
        const int rooms[] = { 1, 3, 5, 6 };
        for (int slot = 0; slot < 4; ++slot)
        {
            const auto prefix = "master_fx" + juce::String (slot);
            set (prefix + "_type", 9.0f);
            set (prefix + "_Reverb_Rev_IR", (float) rooms[slot]);
        }
        set ("bus_fx0_type", 8.0f);
        const auto constructed = std::chrono::steady_clock::now();
        processor->setRateAndBufferSizeDetails (48000.0, 256);
        processor->prepareToPlay (48000.0, 256);
        const auto prepared = std::chrono::steady_clock::now();

        // Nothing left to build: waiting for the responses again returns at once.
        for (auto* chain : { &processor->busChain, &processor->masterChain })
            chain->requestResponses();
        const auto ready = processor->busChain.waitUntilBuilt (std::chrono::steady_clock::now())
                           && processor->masterChain.waitUntilBuilt (std::chrono::steady_clock::now());
        using ms = std::chrono::duration<double, std::milli>;
        state.counters["construction_ms"] = ms (constructed - start).count();
        state.counters["prepare_ms"] = ms (prepared - constructed).count();
        state.counters["together_ms"] = ms (prepared - start).count();
        state.counters["ready_when_prepared"] = ready ? 1.0 : 0.0;
    }
}
BENCHMARK (firstProjectWithFourRoomsAndACabinet)->Unit (benchmark::kMillisecond)->Iterations (1);
} // namespace
