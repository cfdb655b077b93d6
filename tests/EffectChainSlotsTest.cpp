/*
 * Checks that an EffectChain bound under the "master" prefix runs, in each slot, the effect that
 * slot's type parameter selects, using that slot's own parameters. It also checks that a tempo set
 * on the chain reaches the delay in every slot. ChainRig declares the chain's parameters into a
 * test tree, prepares the chain at 48 kHz stereo with 256-sample blocks, then binds it. Tests
 * write raw parameter values and drive the chain block by block.
 */
#include "EffectRig.h"

#include "effects/Compressor.h"
#include "effects/Equalizer.h"
#include "effects/Limiter.h"
#include "effects/Oct.h"
#include "effects/StereoDelay.h"
#include "effects/Transient.h"
#include "effects/Tube.h"
#include "engine/EffectChain.h"

using namespace effecttest;

namespace
{
struct ChainRig
{
    // The list is built in a lambda so parameters is complete before tree refers to it; the chain
    // is prepared before it is bound.
    ChainRig()
        : parameters ([] {
              ParameterList list;
              EffectChain::addParameters (list, "master");
              return list;
          }())
    {
        chain.prepare (48000.0, 2, 256);
        chain.assignParameters (tree, "master");
    }

    // Writes straight into the raw value, with no normalisation or notification; the chain picks
    // it up on its next checkParameters.
    void set (const juce::String& id, float value)
    {
        auto* raw = tree.getRawParameterValue (id);
        ASSERT_NE (raw, nullptr) << id;
        raw->store (value);
    }

    test::ParameterTree parameters;
    juce::AudioProcessorValueTreeState& tree = parameters.tree;
    EffectChain chain;
};

// A slot running type `T` must sound exactly like a lone instance of `T` given the same values.
template <typename T>
void expectSlotRunsType (int typeValue, int slot, const juce::String& name, const std::vector<std::pair<juce::String, float>>& settings)
{
    ChainRig rig;
    const auto prefix = EffectChain::slotPrefix ("master", slot) + "_" + name;
    // Type values 1 to 7 select the seven effects tested below.
    rig.set (EffectChain::slotPrefix ("master", slot) + "_type", (float) typeValue);

    EffectRig<T> lone (48000.0, 2, 256, prefix);
    for (const auto& [suffix, value] : settings)
    {
        rig.set (prefix + suffix, value);
        lone.set (suffix, value);
    }

    auto viaChain = makeNoise (2, 2048, 0.7f);
    auto alone = viaChain;
    const auto input = viaChain;
    // Eight 256-sample views over the 2048 samples. Chain and lone effect see the same samples in
    // the same block sizes, with tempo and parameter check before each block.
    for (int start = 0; start < 2048; start += 256)
    {
        juce::AudioBuffer<float> block (viaChain.getArrayOfWritePointers(), 2, start, 256);
        rig.chain.setTempo (60.0);
        rig.chain.checkParameters();
        rig.chain.process (block);

        juce::AudioBuffer<float> loneBlock (alone.getArrayOfWritePointers(), 2, start, 256);
        lone.effect.setTempo (60.0);
        lone.effect.checkParameters();
        lone.effect.process (loneBlock);
    }
    // The first check shows the settings change the sound; the second requires the chain to match
    // the lone effect bit for bit.
    EXPECT_FALSE (identical (viaChain, input)) << name;
    EXPECT_TRUE (identical (viaChain, alone)) << name;
}
} // namespace

TEST (EffectChainSlots, EverySlotRunsTheSelectedEffectOnItsOwnParameters)
{
    expectSlotRunsType<StereoDelay> (1, 0, "Delay", { { "_Del_DelayL", 0.01f }, { "_Del_WetGain", 0.0f } });
    expectSlotRunsType<Tube> (2, 1, "Tube", { { "_Tube_On", 1.0f }, { "_Tube_Drive", 12.0f } });
    expectSlotRunsType<Equalizer> (3, 2, "EQ", { { "_EQ_On", 1.0f }, { "_EQ_B2_Gain", 9.0f } });
    expectSlotRunsType<Oct> (4, 3, "Oct", { { "_Oct_Oct1", 0.0f } });
    expectSlotRunsType<Compressor> (5, 0, "Comp", { { "_Comp_On", 1.0f }, { "_Comp_Thresh", -30.0f }, { "_Comp_Ratio", 4.0f } });
    expectSlotRunsType<Limiter> (6, 1, "Limit", { { "_Lim_On", 1.0f }, { "_Lim_Drive", 12.0f } });
    expectSlotRunsType<Transient> (7, 2, "Transient", { { "_Trans_On", 1.0f }, { "_Trans_Attack", 100.0f } });
}

// The chain hands its tempo to the delays of every slot, selected or not.
TEST (EffectChainSlots, TempoReachesEveryDelay)
{
    ChainRig rig;
    rig.chain.setTempo (93.0);
    for (auto& slot : rig.chain.slots)
    {
        // The first effect of each slot is expected to be the StereoDelay adapter.
        auto* delay = dynamic_cast<EffectAdapter<StereoDelay>*> (slot.effects[0].get());
        ASSERT_NE (delay, nullptr);
        EXPECT_EQ (delay->dsp.bpm.load(), 93.0);
        // Half a beat at 93 bpm: 0.5 × 60 / 93 × 48000 ≈ 15483.87, truncated to 15483 samples.
        EXPECT_EQ (delay->dsp.getDelaySamplesLeft(), (int) (0.5 * 60.0 / 93.0 * 48000.0));
    }
}
