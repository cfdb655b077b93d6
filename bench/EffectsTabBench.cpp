#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include "engine/BrisquellAudioProcessor.h"
#include "ui/tabs/EffectsTabComponent.h"

#include <chrono>

namespace
{
// The effects tab's share of opening the editor: 72 editor-side effects bound to the tree,
// 72 panels with their controls and attachments, the first layout at the tab's size in
// the editor and a first paint with a compressor panel shown.
void openEffectsTab (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    BrisquellAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    if (auto* type = processor.apvts.getParameter ("master_fx2_type"))
        type->setValueNotifyingHost (type->convertTo0to1 (5.0f)); // Comp

    double worst = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        auto tab = std::make_unique<EffectsTabComponent> (processor.apvts, processor.busChain, processor.masterChain);
        tab->setBounds (1, 30, 1278, 569);
        tab->select (6);
        juce::Image image (juce::Image::ARGB, tab->getWidth(), tab->getHeight(), true);
        {
            juce::Graphics g (image);
            tab->paintEntireComponent (g, true);
        }
        benchmark::DoNotOptimize (image.getPixelAt (700, 300));
        worst = std::max (worst, std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count());

        state.PauseTiming();
        tab.reset();
        state.ResumeTiming();
    }
    state.counters["worst_ms"] = worst;
}
} // namespace

BENCHMARK (openEffectsTab)->Unit (benchmark::kMillisecond)->Iterations (20);
