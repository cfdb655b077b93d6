#include <benchmark/benchmark.h>

#include "effects/Cab.h"
#include "effects/ConvolReverb.h"

#include <random>

namespace
{
// A 3 s stereo room-like response at 48 kHz: decaying noise.
juce::AudioBuffer<float> syntheticRoom (double rate, double seconds)
{
    std::mt19937 rng (7);
    std::normal_distribution<float> noise (0.0f, 0.2f);
    juce::AudioBuffer<float> ir (2, (int) (rate * seconds));
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < ir.getNumSamples(); ++i)
            ir.setSample (ch, i, noise (rng) * std::exp (-6.9f * (float) i / (float) ir.getNumSamples()));
    return ir;
}

void fillNoise (juce::AudioBuffer<float>& buffer)
{
    std::mt19937 rng (3);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, dist (rng));
}

void reverbProcess3sStereo48k (benchmark::State& state)
{
    ConvolReverbAdapter reverb;
    reverb.prepare (48000.0, 2, 256);
    reverb.dsp.loadedIR = syntheticRoom (48000.0, 3.0);
    reverb.dsp.updateModifiedIR();
    juce::AudioBuffer<float> block (2, 256);
    for (auto _ : state)
    {
        fillNoise (block);
        reverb.process (block);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }
    // Share of real time for one instance: a block lasts 256 / 48000 s.
    state.counters["blocks/s"] = benchmark::Counter ((double) state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK (reverbProcess3sStereo48k)->Unit (benchmark::kMicrosecond);

void cabProcess (benchmark::State& state)
{
    CabAdapter cab;
    cab.prepare (48000.0, 2, 256);
    juce::AudioBuffer<float> block (2, 256);
    for (auto _ : state)
    {
        fillNoise (block);
        cab.process (block);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }
}
BENCHMARK (cabProcess)->Unit (benchmark::kMicrosecond);

// After the first instance, construction only copies from the shared cache and installs.
void reverbConstruction (benchmark::State& state)
{
    for (auto _ : state)
    {
        ConvolReverbAdapter reverb;
        benchmark::DoNotOptimize (&reverb);
    }
}
BENCHMARK (reverbConstruction)->Unit (benchmark::kMillisecond);

void cabConstruction (benchmark::State& state)
{
    for (auto _ : state)
    {
        CabAdapter cab;
        benchmark::DoNotOptimize (&cab);
    }
}
BENCHMARK (cabConstruction)->Unit (benchmark::kMillisecond);

void reverbInstallOnly (benchmark::State& state)
{
    ConvolReverbAdapter reverb;
    reverb.prepare (48000.0, 2, 256);
    reverb.dsp.loadedIR = syntheticRoom (48000.0, 3.0);
    for (auto _ : state)
        reverb.dsp.updateModifiedIR();
}
BENCHMARK (reverbInstallOnly)->Unit (benchmark::kMillisecond);
} // namespace
