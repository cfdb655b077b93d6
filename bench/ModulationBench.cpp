#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include "engine/BrisquellAudioProcessor.h"
#include "engine/ModEngine.h"
#include "engine/ParamSource.h"
#include "engine/VoiceModEngine.h"

#include <memory>
#include <vector>

namespace
{
void setPlain (juce::AudioProcessorValueTreeState& tree, const juce::String& id, float value)
{
    if (auto* p = tree.getParameter (id))
        p->setValueNotifyingHost (p->convertTo0to1 (value));
}

// The first targets of the list whose identifiers begin with one of the prefixes.
juce::StringArray targetsStartingWith (const juce::StringArray& choices, std::initializer_list<const char*> prefixes, int count)
{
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

// Twelve busy slots: six LFOs on shared effect and matrix targets (matrix targets stand
// in for effect targets a build lacks) and six envelopes on per-voice targets, run for
// the global engine and eight sounding voices, as a real-time factor.
void modulationAllSlotsEightVoices (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;

    BrisquellAudioProcessor processor;
    auto& tree = processor.apvts;
    const auto choices = dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter ("mod0_target"))->choices;

    auto lfoTargets = targetsStartingWith (choices, { "bus_fx", "master_fx" }, 3);
    lfoTargets.addArray (targetsStartingWith (choices, { "mtx_" }, 6 - lfoTargets.size()));
    const auto envelopeTargets = targetsStartingWith (choices, { "src0_Wavetable", "res0_Plate", "mtx_g_1" }, 6);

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

    ModEngine engine;
    engine.prepare (sampleRate);
    engine.assignParameters (tree);
    engine.heldNotes = 8;

    std::vector<std::unique_ptr<VoiceModEngine>> voices;
    std::vector<std::unique_ptr<ParamSource>> sources;
    for (int v = 0; v < 8; ++v)
    {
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
        ppq += blockSize / sampleRate * 2.0;
        benchmark::ClobberMemory();
    }

    state.counters["realtime"] = benchmark::Counter (blockSize / sampleRate, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK (modulationAllSlotsEightVoices)->Unit (benchmark::kMicrosecond);
} // namespace
