#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include "engine/BrisquellAudioProcessor.h"
#include "ui/BrisquellAudioProcessorEditor.h"

#include <chrono>

namespace
{
void setParameter (BrisquellAudioProcessor& processor, const juce::String& id, float value)
{
    if (auto* parameter = processor.apvts.getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// Opening the editor as a host does: construction, the first layout at the default size
// and a first paint of the whole window into an image, on a processor that has played a
// note (so every meter has something to draw). Closing is not counted.
void openEditor (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;

    BrisquellAudioProcessor processor;
    setParameter (processor, "src0_type", 1.0f); // Wavetable
    setParameter (processor, "res0_type", 2.0f);
    setParameter (processor, "mtx_g_0_0", 1.0f);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer notes;
    notes.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
    for (int b = 0; b < 40; ++b)
    {
        buffer.clear();
        processor.processBlock (buffer, notes);
        notes.clear();
    }

    double worst = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        auto* editor = processor.createEditorIfNeeded();
        editor->setBounds (0, 0, 1280, 700);
        juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        {
            juce::Graphics g (image);
            editor->paintEntireComponent (g, true);
        }
        benchmark::DoNotOptimize (image.getPixelAt (640, 650));
        worst = std::max (worst, std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count());

        state.PauseTiming();
        processor.editorBeingDeleted (editor);
        delete editor;
        state.ResumeTiming();
    }
    state.counters["worst_ms"] = worst;
}
} // namespace

BENCHMARK (openEditor)->Unit (benchmark::kMillisecond)->Iterations (20);
