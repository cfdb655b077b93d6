/*
 * Benchmarks the cost of twelve routed modulation slots, first on the two modulation engines alone
 * and then inside the whole processor. routeTwelveSlots writes every slot through the processor's
 * parameter tree, using the plain-value helper and the prefix search. Both benchmarks build a
 * fresh processor with its tree per run, route the slots, then time 256-sample blocks at 48 kHz.
 * Each reports audio seconds per measured second as "realtime".
 */
#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include "core/ParamSource.h"
#include "effects/EffectFactory.h"
#include "engine/BrisquellAudioProcessor.h"
#include "engine/ModEngine.h"
#include "engine/VoiceModEngine.h"
#include "modules/resonators/ResonatorFactory.h"

#include <memory>
#include <vector>

namespace
{
// Converts a plain value to the parameter's 0 to 1 range before setting it; an unknown id is
// skipped silently.
void setPlain (juce::AudioProcessorValueTreeState& tree, const juce::String& id, float value)
{
    if (auto* p = tree.getParameter (id))
        p->setValueNotifyingHost (p->convertTo0to1 (value));
}

// The first targets of the list whose identifiers begin with one of the prefixes.
juce::StringArray targetsStartingWith (const juce::StringArray& choices, std::initializer_list<const char*> prefixes, int count)
{
    // Only the first prefix that matches an identifier adds it, so one identifier is never added
    // twice. The loop goes on scanning after count is reached but adds nothing more.
    juce::StringArray found;
    for (const auto& id : choices)
        for (const auto* prefix : prefixes)
            if (found.size() < count && id.startsWith (prefix) && ! id.endsWith ("_type"))
            {
                found.add (id);
                break;
            }
    return found;
}

// Six LFOs on shared targets (three parameters of the first effect type, selected in
// master slot 0, and three matrix parameters) and six envelopes on per-voice targets.
void routeTwelveSlots (juce::AudioProcessorValueTreeState& tree)
{
    // Indices from slot 0's choice list are written into every slot's target, so all twelve slots
    // must offer the same choices in the same order.
    const auto choices = dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter ("mod0_target"))->choices;

    setPlain (tree, "master_fx0_type", 1.0f);
    const auto effectPrefix = "master_fx0_" + EffectFactory::types().front().name + "_";
    auto lfoTargets = targetsStartingWith (choices, { effectPrefix.toRawUTF8() }, 3);
    lfoTargets.addArray (juce::StringArray { "mtx_pan_0", "mtx_send_0", "mtx_g_1_0" });
    // Keeps at most six targets, one for each LFO slot k = 0..5.
    lfoTargets.removeRange (6, lfoTargets.size());
    const juce::StringArray envelopeTargets {
        "src0_Wavetable_cutoff", "src0_Wavetable_level", "res0_Plate_aspect", "res0_level", "mtx_g_0_0", "mtx_level_0"
    };

    // Slots 0 to 5 get type 0 and the LFO targets; slots 6 to 11 get type 1 and the envelope
    // targets. For example, k = 7 gets "src0_Wavetable_level", shape 2, rate 7.5 and polarity 1.
    for (int k = 0; k < 12; ++k)
    {
        const auto prefix = "mod" + juce::String (k) + "_";
        const auto isLfo = k < 6;
        const auto& target = isLfo ? lfoTargets[k] : envelopeTargets[k - 6];
        setPlain (tree, prefix + "target", (float) choices.indexOf (target));
        setPlain (tree, prefix + "type", isLfo ? 0.0f : 1.0f);
        setPlain (tree, prefix + "shape", (float) (k % 5));
        setPlain (tree, prefix + "rate", 0.5f + (float) k);
        setPlain (tree, prefix + "depth", 0.3f);
        setPlain (tree, prefix + "attack", 0.2f);
        setPlain (tree, prefix + "decay", 0.5f);
        setPlain (tree, prefix + "polarity", (float) (k % 2));
    }
}

// The two engines alone, for the global engine and eight sounding voices, as a
// real-time factor.
void modulationEnginesTwelveSlotsEightVoices (benchmark::State& state)
{
    // Declared first so JUCE stays initialised until the processor is destroyed.
    juce::ScopedJuceInitialiser_GUI juce;
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;

    BrisquellAudioProcessor processor;
    auto& tree = processor.apvts;
    // Routing is done before the engines are handed the tree.
    routeTwelveSlots (tree);

    ModEngine engine;
    engine.prepare (sampleRate);
    engine.assignParameters (tree);
    engine.heldNotes = 8;

    std::vector<std::unique_ptr<VoiceModEngine>> voices;
    std::vector<std::unique_ptr<ParamSource>> sources;
    for (int v = 0; v < 8; ++v)
    {
        // Each voice gets its own ParamSource over the same tree, held in a vector for the whole
        // run.
        sources.push_back (std::make_unique<ParamSource> (&tree));
        voices.push_back (std::make_unique<VoiceModEngine>());
        voices.back()->setSampleRate (sampleRate);
        voices.back()->buildCopies (tree, *sources.back());
        voices.back()->noteOn();
    }

    double ppq = 0.0;
    for (auto _ : state)
    {
        engine.process (blockSize, 120.0, ppq, false);
        for (auto& voice : voices)
            voice->process (blockSize);
        // At 120 bpm, two quarter notes pass per second, so each 256-sample block advances ppq by
        // 256 / 48000 × 2 ≈ 0.0107.
        ppq += blockSize / sampleRate * 2.0;
        // Keeps the engines' writes from being discarded as unused work.
        benchmark::ClobberMemory();
    }

    // The counter is multiplied by the iteration count and divided by measured time. If one
    // iteration takes 53 µs against 5.33 ms of audio, it reads about 100.
    state.counters["realtime"] = benchmark::Counter (blockSize / sampleRate, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK (modulationEnginesTwelveSlotsEightVoices)->Unit (benchmark::kMicrosecond);

// The whole instrument with the same twelve slots, eight held notes of the wavetable
// through a plate, against the same patch with the slots off (argument 0): what the
// modulation costs once the modules recompute what it moves.
void modulationProcessorEightVoices (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;

    BrisquellAudioProcessor processor;
    auto& tree = processor.apvts;
    const auto& resonatorTypes = ResonatorFactory::types();
    for (size_t i = 0; i < resonatorTypes.size(); ++i)
        if (resonatorTypes[i].id == "Plate")
            setPlain (tree, "res0_type", (float) i);
    setPlain (tree, "src0_type", 1.0f);          // wavetable
    setPlain (tree, "mtx_g_0_0", 60.0f / 66.0f); // 0 dB from source 0 into resonator 0
    // Argument 0 leaves every slot unrouted, giving the baseline for the same patch.
    if (state.range (0) != 0)
        routeTwelveSlots (tree);

    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer notes, none;
    for (int v = 0; v < 8; ++v)
        notes.addEvent (juce::MidiMessage::noteOn (1, 48 + 3 * v, 0.8f), v);
    buffer.clear();
    processor.processBlock (buffer, notes);

    for (auto _ : state)
    {
        buffer.clear();
        // Empty MIDI keeps the eight notes held through every timed block.
        processor.processBlock (buffer, none);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.counters["realtime"] = benchmark::Counter (blockSize / sampleRate, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK (modulationProcessorEightVoices)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
} // namespace
