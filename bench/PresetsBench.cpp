#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include "engine/BrisquellAudioProcessor.h"
#include "resources/BinaryData.h"

#include <chrono>

// Every factory program with eight voices held at 48 kHz in 256-sample blocks: the cost a
// player meets when holding a full chord. Each must stay under a third of one core:
// core_fraction is CPU time per second of audio, worst_block the costliest block as a
// fraction of the block's own duration.
namespace
{
void holdEightVoices (benchmark::State& state, int program)
{
    juce::ScopedJuceInitialiser_GUI juce;
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;

    BrisquellAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    processor.setCurrentProgram (program);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer notes, none;
    buffer.clear();
    processor.processBlock (buffer, none);
    // The program's rooms and cabinets are built on their own thread; measure with them in.
    processor.busChain.finishLoading();
    processor.masterChain.finishLoading();

    for (int v = 0; v < 8; ++v)
        notes.addEvent (juce::MidiMessage::noteOn (1, 36 + 5 * v, 0.8f), 0);
    buffer.clear();
    processor.processBlock (buffer, notes);

    constexpr int blocksPerIteration = 188; // about one second of audio
    double worst = 0.0;
    for (auto _ : state)
    {
        for (int b = 0; b < blocksPerIteration; ++b)
        {
            buffer.clear();
            const auto start = std::chrono::steady_clock::now();
            processor.processBlock (buffer, none);
            worst = std::max (worst, std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
        }
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    const auto audioSeconds = (double) state.iterations() * blocksPerIteration * blockSize / sampleRate;
    state.counters["core_fraction"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["worst_block"] = worst / (blockSize / sampleRate);
    state.SetLabel (processor.getProgramName (program).toStdString());
}

const bool registered = [] {
    int program = 0;
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const juce::String name (BinaryData::namedResourceList[i]);
        if (! name.endsWith ("_xml"))
            continue;
        ++program;
        benchmark::RegisterBenchmark (("program/" + name.dropLastCharacters (4)).toRawUTF8(), [program] (benchmark::State& state) {
            holdEightVoices (state, program);
        })->Unit (benchmark::kMillisecond);
    }
    return true;
}();
} // namespace
