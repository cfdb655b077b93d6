#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include "engine/BrisquellAudioProcessor.h"
#include "modules/resonators/PlateResonator.h"
#include "modules/resonators/ResonatorFactory.h"
#include "modules/sources/SourceFactory.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <vector>

// The voice path's yardsticks, all at 48 kHz on one core, at host blocks of 64, 256 and
// 1024 samples (the engine renders in sub-blocks of its own whatever the host's block, so
// the host's block changes only the per-block overhead): real-time factors of the heaviest
// patch with and without modulation and of a typical one, the idle cost, and the mode bank
// per mode and sample beside its literal loop. Each reports its slowest block too, since a
// dropout comes from the worst block.
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

void setPlain (BrisquellAudioProcessor& processor, const juce::String& id, float value)
{
    if (auto* parameter = processor.apvts.getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

int sourceIndex (const char* name)
{
    return SourceFactory::typeChoices().indexOf (name);
}
int resonatorIndex (const char* id)
{
    return ResonatorFactory::indexOf (id);
}

// 8 held voices, noise in all four source slots, four plates of 128 modes and all 32
// matrix cells routed.
void worstCasePatch (BrisquellAudioProcessor& processor)
{
    for (int i = 0; i < 4; ++i)
    {
        const auto slot = juce::String (i);
        setPlain (processor, "src" + slot + "_type", (float) sourceIndex ("Noise"));
        setPlain (processor, "src" + slot + "_Noise_attack", 0.0f);
        setPlain (processor, "res" + slot + "_type", (float) resonatorIndex ("Plate"));
        setPlain (processor, "res" + slot + "_Plate_modes", 128.0f);
        setPlain (processor, "mtx_send_" + slot, -6.0f);
        for (int column = 0; column < 9; ++column)
            if (column != i + 4)
                setPlain (processor, "mtx_g_" + slot + "_" + juce::String (column), 0.5f);
    }
}

// Twelve LFOs, three per plate: its aspect, its excitation point and its held damping,
// so that every plate of every voice changes geometry and damping in every block.
void plateGeometryLfos (BrisquellAudioProcessor& processor)
{
    const auto choices = dynamic_cast<juce::AudioParameterChoice*> (processor.apvts.getParameter ("mod0_target"))->choices;
    const char* names[] = { "aspect", "inX", "resOn" };
    for (int k = 0; k < 12; ++k)
    {
        const auto prefix = "mod" + juce::String (k) + "_";
        const auto target = "res" + juce::String (k / 3) + "_Plate_" + names[k % 3];
        setPlain (processor, prefix + "target", (float) choices.indexOf (target));
        setPlain (processor, prefix + "type", 0.0f);
        setPlain (processor, prefix + "shape", 0.0f);
        setPlain (processor, prefix + "rate", 0.3f + 0.37f * (float) k);
        setPlain (processor, prefix + "depth", 0.4f);
    }
}

// Eight notes of the wavetable into one plate of 32 modes.
void typicalPatch (BrisquellAudioProcessor& processor)
{
    setPlain (processor, "src0_type", (float) sourceIndex ("Wavetable"));
    setPlain (processor, "res0_type", (float) resonatorIndex ("Plate"));
    setPlain (processor, "res0_Plate_modes", 32.0f);
    setPlain (processor, "mtx_g_0_0", 60.0f / 66.0f); // 0 dB
}

// Renders about a second per iteration in host blocks of hostBlock samples and reports
// seconds of audio per second of CPU and the slowest block in microseconds (a 64-sample
// block lasts 1333 us, a 256-sample one 5333 us, a 1024-sample one 21333 us).
void renderProcessor (benchmark::State& state, BrisquellAudioProcessor& processor, int notes, int hostBlock)
{
    const auto blocksPerIteration = (int) std::lround (sampleRate / hostBlock);
    processor.setRateAndBufferSizeDetails (sampleRate, hostBlock);
    processor.prepareToPlay (sampleRate, hostBlock);

    juce::AudioBuffer<float> buffer (2, hostBlock);
    juce::MidiBuffer noteOns, none;
    for (int v = 0; v < notes; ++v)
        noteOns.addEvent (juce::MidiMessage::noteOn (1, 48 + 3 * v, 0.8f), 0);
    buffer.clear();
    processor.processBlock (buffer, noteOns);

    double worst = 0.0;
    for (auto _ : state)
    {
        for (int b = 0; b < blocksPerIteration; ++b)
        {
            const auto start = std::chrono::steady_clock::now();
            buffer.clear();
            processor.processBlock (buffer, none);
            worst = std::max (worst, std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
        }
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    const auto audioSeconds = (double) state.iterations() * blocksPerIteration * hostBlock / sampleRate;
    state.counters["realtime_factor"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
    state.counters["worst_block_us"] = worst * 1.0e6;
    state.counters["worst_block_pct"] = 100.0 * worst * sampleRate / hostBlock;
}

// The first argument 1 adds the twelve LFOs on plate geometry and damping; the second is
// the host's block.
void voicePathWorstCase (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    BrisquellAudioProcessor processor;
    worstCasePatch (processor);
    if (state.range (0) != 0)
        plateGeometryLfos (processor);
    state.SetLabel (state.range (0) != 0 ? "12 LFOs on plate geometry" : "no modulation");
    renderProcessor (state, processor, 8, (int) state.range (1));
}
BENCHMARK (voicePathWorstCase)->ArgsProduct ({ { 0, 1 }, { 64, 256, 1024 } })->Unit (benchmark::kMillisecond);

void voicePathTypical (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    BrisquellAudioProcessor processor;
    typicalPatch (processor);
    renderProcessor (state, processor, 8, (int) state.range (0));
}
BENCHMARK (voicePathTypical)->Arg (64)->Arg (256)->Arg (1024)->Unit (benchmark::kMillisecond);

// No notes and the default empty effect slots: what the instrument costs while it waits.
void voicePathIdle (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    BrisquellAudioProcessor processor;
    renderProcessor (state, processor, 0, (int) state.range (0));
    const auto audioSecondsPerIteration = std::lround (sampleRate / (double) state.range (0)) * (double) state.range (0) / sampleRate;
    state.counters["percent_of_core"] =
        benchmark::Counter (audioSecondsPerIteration / 100.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK (voicePathIdle)->Arg (64)->Arg (256)->Arg (1024)->Unit (benchmark::kMillisecond);

// One plate's bank at the given mode count, by the second argument: 0 called once per
// sample as a voice with feedback calls it, 1 the literal per-mode loop on the same modes,
// 2 the block form over the 256 samples in calls of one engine sub-block each, as a voice
// without feedback calls it. ns_per_mode_sample comes from CPU time, so a busy machine inflates it less
// than a clock.
void modeBankPerModeSample (benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    PlateResonator plate;
    plate.modeCount = (int) state.range (0);
    plate.aspect = 1.7f;
    plate.prepare ({ sampleRate, (juce::uint32) blockSize, 1 });
    plate.noteFrequency = 55.0f;
    plate.checkParameters();
    auto& bank = plate.bank;
    const auto variant = state.range (1);

    std::minstd_rand random (11);
    std::uniform_real_distribution<float> dist (-0.01f, 0.01f);
    std::vector<float> input (blockSize), output (blockSize);
    for (auto& x : input)
        x = dist (random);

    float sink = 0.0f;
    for (auto _ : state)
    {
        if (variant == 2)
        {
            for (int t = 0; t < blockSize; t += BrisquellAudioProcessor::subBlockLength)
                bank.processBlock (input.data() + t, output.data() + t, BrisquellAudioProcessor::subBlockLength);
            sink += output[blockSize - 1];
        }
        else if (variant == 1)
            for (auto x : input)
                sink += bank.processReference (x);
        else
            for (auto x : input)
                sink += bank.process (x);
    }
    benchmark::DoNotOptimize (sink);

    state.counters["ns_per_mode_sample"] = benchmark::Counter (1.0e-9 * blockSize * bank.activeModes(),
                                                               benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    const auto kernel = juce::String (ModeBank::kernelName (bank.kernel()));
    state.SetLabel ((variant == 1 ? juce::String ("literal loop") : variant == 2 ? kernel + " block" : kernel).toStdString());
}
BENCHMARK (modeBankPerModeSample)->ArgsProduct ({ { 16, 32, 64, 128 }, { 0, 2, 1 } });
} // namespace
