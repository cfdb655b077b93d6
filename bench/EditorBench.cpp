#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include "ui/BrisquellAudioProcessorEditor.h"
#include "ui/BrisquellPlugin.h"

#include <chrono>
#include <ctime>

namespace
{
void setParameter (BrisquellAudioProcessor& processor, const juce::String& id, float value)
{
    if (auto* parameter = processor.apvts.getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

void playANote (BrisquellAudioProcessor& processor)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;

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
}

// Opening the editor as a host does: construction, the first layout at the default size
// and a first paint of the whole window into an image, on a processor that has played a
// note (so every meter has something to draw). Closing is not counted.
// CPU time of the calling thread: on a busy machine the wall clock also counts other work.
double threadCpuMs()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec * 1000.0 + (double) now.tv_nsec / 1.0e6;
}

void openEditor (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    BrisquellPlugin processor;
    playANote (processor);

    // The first opening pays for what the process caches (typefaces, decoded images): a
    // host's first open, so reported on its own beside the worst and the mean.
    double worst = 0.0, first = -1.0, firstBuild = 0.0, firstCpu = 0.0;
    const auto since = [] (auto start) {
        return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
    };
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        const auto cpuStart = threadCpuMs();
        auto* editor = processor.createEditorIfNeeded();
        editor->setBounds (0, 0, 1280, 700);
        const auto built = since (start);
        juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        {
            juce::Graphics g (image);
            editor->paintEntireComponent (g, true);
        }
        benchmark::DoNotOptimize (image.getPixelAt (640, 650));
        const auto total = since (start);
        worst = std::max (worst, total);
        if (first < 0.0)
        {
            first = total;
            firstBuild = built;
            firstCpu = threadCpuMs() - cpuStart;
        }

        state.PauseTiming();
        processor.editorBeingDeleted (editor);
        delete editor;
        state.ResumeTiming();
    }
    state.counters["worst_ms"] = worst;
    state.counters["first_ms"] = first;
    state.counters["first_build_ms"] = firstBuild;
    state.counters["first_cpu_ms"] = firstCpu;
}
} // namespace

// A whole repaint of the open editor at the default size, as after a resize.
void paintEditor (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    BrisquellPlugin processor;
    playANote (processor);
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    juce::Image image (juce::Image::ARGB, 1280, 700, true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        editor->paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (640, 650));
    }
    processor.editorBeingDeleted (editor.get());
}

BENCHMARK (openEditor)->Unit (benchmark::kMillisecond)->Iterations (20);
BENCHMARK (paintEditor)->Unit (benchmark::kMillisecond);
