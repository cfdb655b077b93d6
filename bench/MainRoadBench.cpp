#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include "engine/BrisquellAudioProcessor.h"

namespace
{
void setParameter (BrisquellAudioProcessor& processor, const juce::String& id, float value)
{
    if (auto* parameter = processor.apvts.getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// Eight held voices, noise in every source slot, every resonator slot of one type and
// all 32 matrix cells routed: the voice path's worst case. Reported as seconds of audio
// rendered per second of CPU.
void renderEightVoices (benchmark::State& state, float resonatorType)
{
    juce::ScopedJuceInitialiser_GUI juce;
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;

    BrisquellAudioProcessor processor;
    for (int i = 0; i < 4; ++i)
    {
        const auto slot = juce::String (i);
        setParameter (processor, "src" + slot + "_type", 2.0f); // Noise
        setParameter (processor, "src" + slot + "_Noise_attack", 0.0f);
        setParameter (processor, "res" + slot + "_type", resonatorType);
        setParameter (processor, "res" + slot + "_Plate_modes", 128.0f);
        setParameter (processor, "mtx_send_" + slot, -6.0f);
        for (int column = 0; column < 9; ++column)
            if (column != i + 4)
                setParameter (processor, "mtx_g_" + slot + "_" + juce::String (column), 0.5f);
    }
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer notes, none;
    for (int v = 0; v < 8; ++v)
        notes.addEvent (juce::MidiMessage::noteOn (1, 48 + 3 * v, 0.8f), 0);
    buffer.clear();
    processor.processBlock (buffer, notes);

    constexpr int blocksPerIteration = 188; // about one second of audio
    for (auto _ : state)
    {
        for (int b = 0; b < blocksPerIteration; ++b)
        {
            buffer.clear();
            processor.processBlock (buffer, none);
        }
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    const auto audioSeconds = (double) state.iterations() * blocksPerIteration * blockSize / sampleRate;
    state.counters["realtime_factor"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}
void voicesThroughFullMatrix (benchmark::State& state)
{
    renderEightVoices (state, 0.0f);
}
BENCHMARK (voicesThroughFullMatrix)->Unit (benchmark::kMillisecond);

// The instrument's heaviest patch: 8 voices x 4 plates of 128 modes, all cells routed.
void voicesThroughPlatesWorstCase (benchmark::State& state)
{
    renderEightVoices (state, 3.0f);
}
BENCHMARK (voicesThroughPlatesWorstCase)->Unit (benchmark::kMillisecond);
} // namespace
