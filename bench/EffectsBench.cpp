/*
 * Benchmarks the seven bus effects on a 256-sample stereo block at 48 kHz, either all in series or
 * one at a time. Each effect is wrapped in an EffectAdapter that registers its parameters under a
 * "master_fx0_" prefix in one shared ParameterList. The list then becomes a test tree, and each
 * effect binds back to it by the same prefix. After binding, the effect is prepared and switched
 * on through its raw value. Every iteration copies a fixed sine-plus-noise block, then runs
 * setTempo, checkParameters and process on each chosen effect.
 */
#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include "ParameterTree.h"
#include "effects/Compressor.h"
#include "effects/EffectAdapter.h"
#include "effects/Equalizer.h"
#include "effects/Limiter.h"
#include "effects/Oct.h"
#include "effects/StereoDelay.h"
#include "effects/Transient.h"
#include "effects/Tube.h"

namespace
{
// Keeps the parameter prefix and the on-switch suffix with each effect, so runChain can build the
// switch's id, e.g. "master_fx0_Delay" + "_Del_On".
struct Entry
{
    std::unique_ptr<Effect> effect;
    juce::String prefix;
    juce::String onSuffix;
};

// Registers T's parameters under "master_fx0_<name>" while the list is still open;
// assignParameters later looks them up by this same prefix.
template <typename T>
Entry makeEntry (ParameterList& parameters, const juce::String& name, const juce::String& onSuffix)
{
    auto effect = std::make_unique<EffectAdapter<T>>();
    const auto prefix = "master_fx0_" + name;
    effect->addParametersToLayout (parameters, prefix);
    return { std::move (effect), prefix, onSuffix };
}

// The seven bus effects switched on, in their factory order, on one stereo bus; `only`
// picks a single one of them, -1 runs them all.
void runChain (benchmark::State& state, int only)
{
    juce::ScopedJuceInitialiser_GUI juce;
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;

    ParameterList parameters;
    std::vector<Entry> chain;
    chain.push_back (makeEntry<StereoDelay> (parameters, "Delay", "_Del_On"));
    chain.push_back (makeEntry<Tube> (parameters, "Tube", "_Tube_On"));
    chain.push_back (makeEntry<Equalizer> (parameters, "EQ", "_EQ_On"));
    chain.push_back (makeEntry<Oct> (parameters, "Oct", "_Oct_On"));
    chain.push_back (makeEntry<Compressor> (parameters, "Comp", "_Comp_On"));
    chain.push_back (makeEntry<Limiter> (parameters, "Limit", "_Lim_On"));
    chain.push_back (makeEntry<Transient> (parameters, "Transient", "_Trans_On"));

    // The list is moved into the tree here, so every makeEntry call must come first.
    test::ParameterTree parameterTree (std::move (parameters));
    auto& tree = parameterTree.tree;
    for (auto& entry : chain)
    {
        entry.effect->assignParameters (tree, entry.prefix);
        entry.effect->prepare (sampleRate, 2, blockSize);
        // The raw value is stored directly, with no host notification; effects read it in
        // checkParameters.
        tree.getRawParameterValue (entry.prefix + entry.onSuffix)->store (1.0f);
    }
    // Working settings: sag on a dynamic curve, compression and limiting that act.
    tree.getRawParameterValue ("master_fx0_Tube_Tube_Model")->store (1.0f);
    // Raw values are in plain units (dB, ratio, ms), not the 0 to 1 range a host sends.
    tree.getRawParameterValue ("master_fx0_Tube_Tube_Drive")->store (12.0f);
    tree.getRawParameterValue ("master_fx0_Comp_Comp_Thresh")->store (-20.0f);
    tree.getRawParameterValue ("master_fx0_Comp_Comp_Ratio")->store (4.0f);
    tree.getRawParameterValue ("master_fx0_Limit_Lim_Drive")->store (6.0f);
    tree.getRawParameterValue ("master_fx0_Transient_Trans_Attack")->store (50.0f);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::Random random (7);
    juce::AudioBuffer<float> source (2, blockSize);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            source.setSample (ch, i, 0.5f * (float) std::sin (i * 0.03) + 0.1f * (random.nextFloat() - 0.5f));

    for (auto _ : state)
    {
        // Restarting from the same source keeps the input level fixed, though each effect's
        // internal state carries over.
        buffer.makeCopyOf (source, true);
        for (size_t k = 0; k < chain.size(); ++k)
        {
            // With only = 4, every effect but Compressor is skipped.
            if (only >= 0 && (size_t) only != k)
                continue;
            auto& entry = chain[k];
            // These are the per-block calls a chain makes, so checkParameters picks up the stored
            // values before process.
            entry.effect->setTempo (120.0);
            entry.effect->checkParameters();
            entry.effect->process (buffer);
        }
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    // Seconds of audio per second of CPU time.
    state.counters["realtime"] = benchmark::Counter ((double) blockSize / sampleRate, benchmark::Counter::kIsIterationInvariantRate);
    // The label is the text after the prefix's last underscore, e.g. "master_fx0_Comp" gives
    // "Comp".
    if (only >= 0)
        state.SetLabel (chain[(size_t) only].prefix.fromLastOccurrenceOf ("_", false, false).toStdString());
}

void allSevenEffectsInAChain (benchmark::State& state)
{
    runChain (state, -1);
}
BENCHMARK (allSevenEffectsInAChain)->Unit (benchmark::kMicrosecond);

void oneEffectOfTheChain (benchmark::State& state)
{
    runChain (state, (int) state.range (0));
}
// DenseRange runs each index from 0 to 6 once, one effect per run.
BENCHMARK (oneEffectOfTheChain)->DenseRange (0, 6)->Unit (benchmark::kMicrosecond);
} // namespace
