/*
 * Exercises the engine slots that pick a resonator, source or effect from a float type parameter.
 * It also covers the resonator's level ramp and global flag, and ParamSource's lookup, which lets
 * a per-voice copy of a parameter shadow the processor's tree. Slots bind to the tree through
 * assignParameters and read the raw atomics again on each checkParameters or refreshSelection
 * call. For that reason, every case stores a raw value first and checks the slot afterwards.
 */
#include <gtest/gtest.h>

#include "engine/BrisquellAudioProcessor.h"
#include "engine/EffectSlot.h"
#include "engine/ResonatorSlot.h"
#include "engine/SourceSlot.h"

TEST (Slots, SelectByTruncatedTypeValue)
{
    BrisquellAudioProcessor processor;
    ParamSource source (&processor.apvts);
    // Raw atomics let the test store values such as 9 or -1 that the parameter itself would clamp.
    auto* resonatorType = processor.apvts.getRawParameterValue ("res0_type");
    auto* sourceType = processor.apvts.getRawParameterValue ("src0_type");

    ResonatorSlot resonators;
    resonators.assignParameters (source, "res0");
    // Resonator indices truncate and clamp to 0..5: 5.9 gives 5, -1 gives 0, and 9 gives 5.
    for (auto [raw, expected] : { std::pair { 5.9f, 5 }, { -1.0f, 0 }, { 9.0f, 5 }, { 1.0f, 1 } })
    {
        resonatorType->store (raw);
        resonators.checkParameters();
        EXPECT_EQ (resonators.index, expected) << raw;
    }

    SourceSlot sources;
    sources.assignParameters (source, "src0");
    // Source type 0 means off, so the selected source sits at the value minus one. 1.0 gives 0,
    // and 5.5 gives 4 by truncation. 0.99 and 6.0 select nothing.
    for (auto [raw, expected] : { std::pair { 0.0f, -1 }, { 0.99f, -1 }, { 1.0f, 0 }, { 5.5f, 4 }, { 6.0f, -1 } })
    {
        sourceType->store (raw);
        sources.checkParameters();
        const auto* selected = sources.selected();
        // Converts the selected pointer into its position in sources, or -1 when nothing is
        // selected.
        EXPECT_EQ (selected == nullptr
                       ? -1
                       : (int) (std::find_if (sources.sources.begin(), sources.sources.end(), [&] (auto& s) { return s.get() == selected; })
                                - sources.sources.begin()),
                   expected)
            << raw;
    }

    EffectSlot effects;
    // Effect type 0 and type 10 give no effect, while 3 and 9 each select one.
    for (auto [raw, expected] : { std::pair { 0.0f, false }, { 3.0f, true }, { 9.0f, true }, { 10.0f, false } })
    {
        std::atomic<float> type { raw };
        effects.typeValue = &type;
        effects.refreshSelection();
        EXPECT_EQ (effects.selected() != nullptr, expected) << raw;
    }
    std::atomic<float> eq { 3.0f };
    effects.typeValue = &eq;
    effects.refreshSelection();
    // Type value 3 selects the third entry, again one below the value.
    EXPECT_EQ (effects.selected(), effects.effects[2].get());
}

TEST (Slots, ResonatorLevelJumpsFirstThenRampsOverTenMilliseconds)
{
    BrisquellAudioProcessor processor;
    ParamSource source (&processor.apvts);
    ResonatorSlot slot;
    slot.assignParameters (source, "res0");
    slot.prepare ({ 44100.0, 512, 1 });
    // With passthrough, processSample(1) returns the level gain itself.
    processor.apvts.getRawParameterValue ("res0_type")->store (0.0f); // passthrough

    auto* level = processor.apvts.getRawParameterValue ("res0_level");
    level->store (-60.0f);
    slot.checkParameters();
    // At the -60 dB floor the output is exactly zero, not 10^-3.
    EXPECT_EQ (slot.processSample (1.0f), 0.0f);

    level->store (-59.99f);
    // Calling prepare before checkParameters makes the new level take effect at once instead of
    // ramping.
    slot.prepare ({ 44100.0, 512, 1 });
    slot.checkParameters();
    EXPECT_FLOAT_EQ (slot.processSample (1.0f), std::pow (10.0f, -59.99f / 20.0f));

    level->store (0.0f);
    slot.prepare ({ 44100.0, 512, 1 });
    slot.checkParameters();
    level->store (-6.0f);
    slot.checkParameters();
    const auto target = std::pow (10.0f, -6.0f / 20.0f);
    float value = 0.0f;
    // 440 samples at 44100 Hz is just under 10 ms (441 samples), so the value is still above the
    // target; the 441st sample lands on it.
    for (int i = 0; i < 440; ++i)
        value = slot.processSample (1.0f);
    EXPECT_GT (value, target + 1.0e-4f);
    EXPECT_FLOAT_EQ (slot.processSample (1.0f), target);
}

TEST (Slots, GlobalFlagNeedsMoreThanHalf)
{
    BrisquellAudioProcessor processor;
    ParamSource source (&processor.apvts);
    ResonatorSlot slot;
    slot.assignParameters (source, "res0");
    auto* global = processor.apvts.getRawParameterValue ("res0_global");
    // A value of exactly 0.5 still counts as off; only values above it set isGlobal.
    for (auto [raw, expected] : { std::pair { 0.5f, false }, { 0.51f, true } })
    {
        global->store (raw);
        slot.checkParameters();
        EXPECT_EQ (slot.isGlobal, expected);
    }
}

TEST (ParamSourceLookup, PrefersAVoiceCopy)
{
    BrisquellAudioProcessor processor;
    ParamSource source (&processor.apvts);
    std::atomic<float> copy { 0.5f };
    // addOverride registers a voice-local atomic, which getRawParameterValue then returns in place
    // of the tree's.
    source.addOverride ("src0_Wavetable_attack", &copy);

    EXPECT_EQ (source.getRawParameterValue ("src0_Wavetable_attack"), &copy);
    EXPECT_EQ (source.getRawParameterValue ("outputVolume"), processor.apvts.getRawParameterValue ("outputVolume"));
    EXPECT_EQ (source.getRawParameterValue ("mod0_rate"), processor.apvts.getRawParameterValue ("mod0_rate"));
    // An unknown ID yields nullptr rather than any fallback.
    EXPECT_EQ (source.getRawParameterValue ("noSuchParameter"), nullptr);
}
