#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include "effects/ConvolutionCore.h"
#include "engine/BrisquellAudioProcessor.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <vector>

// Patch changes on a processor that is prepared but not processing, as a host or a validator
// calls them between plays: each call returns once the new patch's rooms and cabinets are
// installed. Counters in milliseconds: the median and the worst call of a pass, and for the
// random walk also the worst change to a program visited before.
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

template <typename Call>
double millisecondsOf (Call&& call)
{
    const auto start = std::chrono::steady_clock::now();
    call();
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
}

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

struct PreparedProcessor
{
    PreparedProcessor()
    {
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
    }

    juce::ScopedJuceInitialiser_GUI juce;
    BrisquellAudioProcessor processor;
};

void report (benchmark::State& state, const std::vector<double>& times)
{
    state.counters["median_ms"] = median (times);
    state.counters["worst_ms"] = times.empty() ? 0.0 : *std::max_element (times.begin(), times.end());
}

// Programs 1 to 18, twice: the second pass returns to programs heard before.
void programsTwice (benchmark::State& state)
{
    PreparedProcessor p;
    std::vector<double> first, second;
    for (auto _ : state)
        for (int pass = 0; pass < 2; ++pass)
            for (int program = 1; program < p.processor.getNumPrograms(); ++program)
                (pass == 0 ? first : second).push_back (millisecondsOf ([&] { p.processor.setCurrentProgram (program); }));

    auto both = first;
    both.insert (both.end(), second.begin(), second.end());
    report (state, both);
    state.counters["second_pass_median_ms"] = median (second);
    state.counters["second_pass_worst_ms"] = *std::max_element (second.begin(), second.end());
    state.counters["shelved_MiB"] = (double) ConvolutionCore::shelvedBytes() / (1 << 20);
}

// The saved state of each program, restored in turn, then the state already installed again.
void restores (benchmark::State& state)
{
    PreparedProcessor p;
    std::vector<juce::MemoryBlock> states;
    for (int program = 1; program < p.processor.getNumPrograms(); ++program)
    {
        p.processor.setCurrentProgram (program);
        p.processor.getStateInformation (states.emplace_back());
    }

    std::vector<double> each, same;
    long builtBySame = 0;
    for (auto _ : state)
    {
        for (const auto& saved : states)
            each.push_back (millisecondsOf ([&] { p.processor.setStateInformation (saved.getData(), (int) saved.getSize()); }));
        const auto& installed = states.back();
        for (int i = 0; i < 18; ++i)
        {
            const auto builds = ConvolutionCore::buildCount();
            same.push_back (millisecondsOf ([&] { p.processor.setStateInformation (installed.getData(), (int) installed.getSize()); }));
            builtBySame += ConvolutionCore::buildCount() - builds;
        }
    }
    report (state, each);
    state.counters["same_state_median_ms"] = median (same);
    state.counters["same_state_worst_ms"] = *std::max_element (same.begin(), same.end());
    state.counters["same_state_builds"] = (double) builtBySame;
}

// The state already installed, restored again and again: what a host does when it reloads a
// project it has open. Google Benchmark's own timing; builds counts responses built meanwhile.
void sameStateRestore (benchmark::State& state)
{
    PreparedProcessor p;
    p.processor.setCurrentProgram (10); // a room and a cabinet
    juce::MemoryBlock installed;
    p.processor.getStateInformation (installed);
    p.processor.setStateInformation (installed.getData(), (int) installed.getSize());
    const auto builds = ConvolutionCore::buildCount();
    const auto wakeUps = ImpulseLoadThread::wakeUps();
    for (auto _ : state)
        p.processor.setStateInformation (installed.getData(), (int) installed.getSize());
    state.counters["builds"] = (double) (ConvolutionCore::buildCount() - builds);
    state.counters["load_thread_wake_ups"] = (double) (ImpulseLoadThread::wakeUps() - wakeUps);
}

// 500 changes among programs 1 to 18 in a fixed random order.
void randomPrograms (benchmark::State& state)
{
    PreparedProcessor p;
    std::mt19937 random (3450444750u);
    std::uniform_int_distribution<int> pick (1, p.processor.getNumPrograms() - 1);
    std::vector<double> all, revisits;
    std::vector<bool> visited ((size_t) p.processor.getNumPrograms(), false);
    for (auto _ : state)
        for (int i = 0; i < 500; ++i)
        {
            const auto program = pick (random);
            const auto ms = millisecondsOf ([&] { p.processor.setCurrentProgram (program); });
            all.push_back (ms);
            if (visited[(size_t) program])
                revisits.push_back (ms);
            visited[(size_t) program] = true;
        }
    report (state, all);
    state.counters["revisit_worst_ms"] = revisits.empty() ? 0.0 : *std::max_element (revisits.begin(), revisits.end());
    state.counters["shelved_MiB"] = (double) ConvolutionCore::shelvedBytes() / (1 << 20);
}

// Several instances in one process, each prepared, walk programs 1 to 18 twice: program by
// program, every instance in turn (second argument 0), or one instance's whole walk after
// another's (1). The shelf is shared by the process and bounded, so second_pass_builds counts
// the responses it could not keep for the instances' return.
void shelfWithInstances (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    std::vector<std::unique_ptr<BrisquellAudioProcessor>> instances;
    for (int i = 0; i < state.range (0); ++i)
    {
        auto& processor = *instances.emplace_back (std::make_unique<BrisquellAudioProcessor>());
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
    }
    const auto programs = instances.front()->getNumPrograms();
    std::vector<double> second;
    long secondPassBuilds = 0;
    auto walk = [&] (std::vector<double>* times) {
        const auto change = [&] (BrisquellAudioProcessor& processor, int program) {
            const auto ms = millisecondsOf ([&] { processor.setCurrentProgram (program); });
            if (times != nullptr)
                times->push_back (ms);
        };
        if (state.range (1) == 0)
            for (int program = 1; program < programs; ++program)
                for (auto& instance : instances)
                    change (*instance, program);
        else
            for (auto& instance : instances)
                for (int program = 1; program < programs; ++program)
                    change (*instance, program);
    };
    for (auto _ : state)
    {
        walk (nullptr);
        const auto builds = ConvolutionCore::buildCount();
        walk (&second);
        secondPassBuilds += ConvolutionCore::buildCount() - builds;
    }
    state.SetLabel (state.range (1) == 0 ? "program by program" : "instance after instance");
    state.counters["second_pass_builds"] = (double) secondPassBuilds;
    state.counters["second_pass_median_ms"] = median (second);
    state.counters["second_pass_worst_ms"] = *std::max_element (second.begin(), second.end());
    state.counters["shelved_MiB"] = (double) ConvolutionCore::shelvedBytes() / (1 << 20);
}

// The block in which the audio thread starts a new patch, which silences every voice, resonator
// and effect tail, against the blocks that play on. Programs 1 to 18 chosen between blocks on the
// thread that renders, each then playing a chord; then the most a new patch can clear: every
// effect type of every slot run since the last one.
void newPatchBlock (benchmark::State& state)
{
    PreparedProcessor p;
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer none, chord;
    for (const auto note : { 60, 64, 67, 71 })
        chord.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
    const auto block = [&] (juce::MidiBuffer& midi) {
        buffer.clear();
        return millisecondsOf ([&] { p.processor.processBlock (buffer, midi); });
    };
    std::vector<double> starting, playing;
    double everyType = 0.0;
    for (auto _ : state)
    {
        for (int program = 1; program < p.processor.getNumPrograms(); ++program)
        {
            p.processor.setCurrentProgram (program);
            starting.push_back (block (none));
            block (chord);
            for (int i = 0; i < 40; ++i)
                playing.push_back (block (none));
        }
        for (const auto* chain : { "bus", "master" })
            for (int slot = 0; slot < 4; ++slot)
                for (int type = 1; type <= 9; ++type)
                {
                    auto* parameter = p.processor.apvts.getParameter (juce::String (chain) + "_fx" + juce::String (slot) + "_type");
                    parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) type));
                    block (chord);
                    block (none);
                }
        p.processor.setCurrentProgram (11);
        everyType = std::max (everyType, block (none));
    }
    report (state, starting);
    state.counters["playing_median_ms"] = median (playing);
    state.counters["playing_worst_ms"] = *std::max_element (playing.begin(), playing.end());
    state.counters["every_type_ms"] = everyType;
}

BENCHMARK (programsTwice)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (restores)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (randomPrograms)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (sameStateRestore)->Unit (benchmark::kMillisecond);
BENCHMARK (shelfWithInstances)->ArgsProduct ({ { 1, 2, 3, 4 }, { 0, 1 } })->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (newPatchBlock)->Iterations (3)->Unit (benchmark::kMillisecond);
} // namespace
