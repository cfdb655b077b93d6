#include "AudioMeasure.h"
#include "EffectRig.h"

#include "effects/Compressor.h"
#include "effects/Limiter.h"
#include "effects/Transient.h"

using namespace effecttest;

namespace
{
juce::AudioBuffer<float> constant (int numChannels, int numSamples, float level)
{
    return makeBuffer (numChannels, numSamples, [level] (int, int) { return level; });
}

float decibels (float dB)
{
    return std::pow (10.0f, dB / 20.0f);
}
} // namespace

// The static curve, hard and soft knee, reached by a settled envelope on a steady level.
TEST (Compressor, SettledGainFollowsTheStaticCurve)
{
    struct Case
    {
        float thresholdDb, ratio, kneeDb, levelDb, expectedReductionDb;
    };
    const Case cases[] = {
        { -20.0f, 4.0f, 0.0f, -8.0f, -9.0f },     { -20.0f, 4.0f, 0.0f, -21.0f, 0.0f },
        { -20.0f, 4.0f, 12.0f, -26.0f, 0.0f },    // foot of the knee
        { -20.0f, 4.0f, 12.0f, -20.0f, -1.125f }, // middle: (1/R - 1)(K/2)^2 / 2K
        { -20.0f, 4.0f, 12.0f, -14.0f, -4.5f },   // top of the knee: full ratio from here
        { -60.0f, 1.0f, 24.0f, 0.0f, 0.0f },      // ratio 1 never reduces
    };
    for (const auto& c : cases)
    {
        EffectRig<Compressor> rig;
        rig.set ("_Comp_On", 1.0f);
        rig.set ("_Comp_Thresh", c.thresholdDb);
        rig.set ("_Comp_Ratio", c.ratio);
        rig.set ("_Comp_Knee", c.kneeDb);
        rig.set ("_Comp_Attack", 0.1f);
        rig.set ("_Comp_Release", 10.0f);
        const auto level = decibels (c.levelDb);
        auto buffer = constant (2, 24000, level);
        rig.process (buffer);
        const auto expected = decibels (c.expectedReductionDb);
        EXPECT_NEAR (rig.dsp().currentGain.load(), expected, 0.002f) << c.levelDb << " dB, knee " << c.kneeDb;
        EXPECT_NEAR (buffer.getSample (1, 23999), level * expected, 0.002f * level);
    }
}

TEST (Compressor, MakeUpAndPreGainScaleTheOutput)
{
    EffectRig<Compressor> rig;
    rig.set ("_Comp_On", 1.0f);
    rig.set ("_Comp_PreGain", 6.0f);
    rig.set ("_Comp_Gain", -12.0f);
    auto buffer = makeNoise (2, 1000, 0.1f);
    const auto input = buffer;
    rig.process (buffer);
    for (int i = 0; i < 1000; ++i)
        ASSERT_NEAR (buffer.getSample (0, i), input.getSample (0, i) * decibels (-6.0f), 1e-6f);
    EXPECT_FLOAT_EQ (rig.dsp().currentGain.load(), 1.0f);
}

// One detector for all channels: a loud left channel turns the quiet right one down alike.
TEST (Compressor, LinkedChannelsShareOneGain)
{
    EffectRig<Compressor> rig;
    rig.set ("_Comp_On", 1.0f);
    rig.set ("_Comp_Thresh", -30.0f);
    rig.set ("_Comp_Ratio", 8.0f);
    auto buffer = makeBuffer (2, 9600, [] (int ch, int i) { return ch == 0 ? 0.8f * (float) std::sin (i * 0.05) : 0.01f; });
    const auto input = buffer;
    rig.process (buffer);
    const auto rightGain = buffer.getSample (1, 9599) / input.getSample (1, 9599);
    EXPECT_LT (rightGain, 0.3f);
    EXPECT_NEAR (rightGain, rig.dsp().currentGain.load(), 1e-5f);
    for (int i = 9000; i < 9600; ++i)
        if (std::abs (input.getSample (0, i)) > 0.1f)
        {
            ASSERT_NEAR (buffer.getSample (0, i) / input.getSample (0, i), buffer.getSample (1, i) / input.getSample (1, i), 1e-4f);
        }
}

// After a loud stretch the gain recovers; Opto slows with the depth of the reduction,
// Vintage with how long the reduction lasted, Linear with neither.
TEST (Compressor, ReleaseModesRecoverDifferently)
{
    // dB regained in 100 ms of near silence after the loud stretch.
    const auto recoveryDb = [] (int mode, int loudSamples) {
        EffectRig<Compressor> rig;
        rig.set ("_Comp_On", 1.0f);
        rig.set ("_Comp_Thresh", -40.0f);
        rig.set ("_Comp_Ratio", 10.0f);
        rig.set ("_Comp_Attack", 0.1f);
        rig.set ("_Comp_Release", 100.0f);
        rig.set ("_Comp_RelMode", (float) mode);
        auto loud = constant (2, loudSamples, 1.0f);
        rig.process (loud);
        const auto compressed = rig.dsp().currentGain.load();
        auto quiet = constant (2, 4800, 0.001f);
        rig.process (quiet);
        return toDb (rig.dsp().currentGain.load() / compressed);
    };

    const auto linearShort = recoveryDb (Compressor::linear, 960);
    const auto linearLong = recoveryDb (Compressor::linear, 48000);
    const auto optoLong = recoveryDb (Compressor::opto, 48000);
    const auto vintageShort = recoveryDb (Compressor::vintage, 960);
    const auto vintageLong = recoveryDb (Compressor::vintage, 48000);

    EXPECT_GT (linearLong, 3.0);
    EXPECT_NEAR (linearShort, linearLong, 0.01);
    EXPECT_LT (optoLong, 0.5 * linearLong);
    EXPECT_LT (vintageLong, 0.5 * linearLong);
    EXPECT_LT (vintageLong, 0.5 * vintageShort);
}

// The detector blends the linked peak with its 10 ms RMS: on a steady sine, whose RMS is
// 3 dB under its peak, blend 0 compresses the peak level, blend 1 a level 3 dB lower (so
// 0.75 x 3 dB less reduction at ratio 4), blend 0.5 the level halfway between in linear terms.
TEST (Compressor, PeakRmsBlendSetsTheDetectedLevel)
{
    struct Case
    {
        float blend;
        double detectedDb;
    };
    const auto peakDb = toDb (0.5);
    for (const auto c :
         { Case { 0.0f, peakDb }, Case { 1.0f, peakDb - 3.0103 }, Case { 0.5f, toDb (0.5 * (1.0 + std::sqrt (0.5)) / 2.0) } })
    {
        EffectRig<Compressor> rig;
        rig.set ("_Comp_On", 1.0f);
        rig.set ("_Comp_Thresh", -30.0f);
        rig.set ("_Comp_Ratio", 4.0f);
        rig.set ("_Comp_Attack", 0.1f);
        rig.set ("_Comp_Release", 2000.0f);
        rig.set ("_Comp_PeakRms", c.blend);
        auto buffer = makeBuffer (2, 48000, sine (1000.0, 48000.0, 0.5f));
        const auto input = buffer;
        rig.process (buffer);
        const auto gainDb =
            toDb (measure::rms (buffer.getReadPointer (0, 43200), 4800) / measure::rms (input.getReadPointer (0, 43200), 4800));
        EXPECT_NEAR (gainDb, 0.75 * (-30.0 - c.detectedDb), 0.15) << "blend " << c.blend;
    }
}

TEST (Limiter, LookAheadDelaysByTwoMilliseconds)
{
    const std::pair<double, int> cases[] = { { 44100.0, 88 }, { 48000.0, 96 }, { 96000.0, 192 } };
    for (const auto& [sampleRate, expected] : cases)
    {
        EffectRig<Limiter> rig (sampleRate);
        rig.set ("_Lim_On", 1.0f);
        rig.set ("_Lim_Ceiling", 0.0f);
        EXPECT_EQ (rig.dsp().getLookAheadSamples(), expected);
        auto buffer = makeNoise (2, 1024, 0.9f);
        const auto input = buffer;
        rig.process (buffer, 100);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 1024; ++i)
                ASSERT_NEAR (buffer.getSample (ch, i), i < expected ? 0.0f : input.getSample (ch, i - expected), 1e-6f)
                    << sampleRate << " " << i;
    }
}

TEST (Limiter, OutputNeverExceedsTheCeiling)
{
    for (const float ceilingDb : { -0.3f, -6.0f, -24.0f })
    {
        EffectRig<Limiter> rig;
        rig.set ("_Lim_On", 1.0f);
        rig.set ("_Lim_Drive", 24.0f);
        rig.set ("_Lim_Ceiling", ceilingDb);
        rig.set ("_Lim_Release", 1.0f);
        auto buffer = makeNoise (2, 48000, 1.0f);
        rig.process (buffer);
        const auto ceiling = decibels (ceilingDb);
        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_LE (measure::peak (buffer.getReadPointer (ch), 48000), ceiling) << ceilingDb;
            EXPECT_GT (measure::peak (buffer.getReadPointer (ch), 48000), 0.9 * ceiling) << ceilingDb;
        }
    }
}

// Two delay lines after a stereo preparation: the left peak lowers the right channel too,
// and a third channel passes untouched.
TEST (Limiter, LinksPreparedChannelsAndLeavesOthers)
{
    EffectRig<Limiter> rig;
    rig.set ("_Lim_On", 1.0f);
    rig.set ("_Lim_Ceiling", -6.0f);
    auto buffer = makeBuffer (3, 4800, [] (int ch, int i) { return ch == 0 ? 1.0f : ch == 1 ? 0.1f : 0.3f * (float) std::sin (i * 0.01); });
    const auto input = buffer;
    rig.process (buffer);
    EXPECT_EQ (std::memcmp (buffer.getReadPointer (2), input.getReadPointer (2), sizeof (float) * 4800), 0);
    EXPECT_NEAR (buffer.getSample (1, 4799), 0.1f * decibels (-6.0f), 1e-3f);
    EXPECT_NEAR (rig.dsp().currentGain.load(), decibels (-6.0f), 1e-3f);
}

// One peak pulls the gain down; it comes back with the release as a one-pole time constant.
TEST (Limiter, ReleaseIsAOnePoleTimeConstant)
{
    EffectRig<Limiter> rig;
    rig.set ("_Lim_On", 1.0f);
    rig.set ("_Lim_Ceiling", 0.0f);
    rig.set ("_Lim_Release", 500.0f);
    auto peak = makeBuffer (2, 1, [] (int, int) { return 4.0f; });
    rig.process (peak);
    const auto afterPeak = 1.0f - rig.dsp().currentGain.load();
    auto silence = constant (2, 24000, 0.0f); // 500 ms
    rig.process (silence);
    const auto afterRelease = 1.0f - rig.dsp().currentGain.load();
    EXPECT_GT (afterPeak, 0.01f);
    EXPECT_NEAR (afterRelease / afterPeak, std::exp (-1.0f), 0.01f);
}

TEST (Transient, NeutralAmountsApplyOnlyTheGains)
{
    EffectRig<Transient> rig;
    rig.set ("_Trans_On", 1.0f);
    rig.set ("_Trans_Gain", 6.0f);
    rig.set ("_Trans_PreGain", -12.0f);
    auto buffer = makeNoise (2, 4800, 0.5f);
    const auto input = buffer;
    rig.process (buffer);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 4800; ++i)
            ASSERT_NEAR (buffer.getSample (ch, i), input.getSample (ch, i) * decibels (-6.0f), 1e-6f);
    EXPECT_NEAR (rig.dsp().currentGain.load(), decibels (6.0f), 1e-5f);
}

// Per-sample gain on a steady step and on a decaying tail: attack lifts or ducks the onset
// and returns to unity, sustain acts on the tail, and nothing leaves ±18 dB.
TEST (Transient, StepAndTailResponseWithinBounds)
{
    struct Case
    {
        float attack, sustain;
        bool tail;
        float extremeDbAtLeast; // signed: the gain must reach at least this far
    };
    const Case cases[] = {
        { 100.0f, 0.0f, false, 9.0f }, { -100.0f, 0.0f, false, -9.0f }, { 0.0f, -100.0f, true, -6.0f },
        { 0.0f, 100.0f, true, 6.0f },  { 100.0f, 100.0f, false, 9.0f }, { -100.0f, -100.0f, true, -6.0f },
    };
    for (const auto& c : cases)
    {
        EffectRig<Transient> rig;
        rig.set ("_Trans_On", 1.0f);
        rig.set ("_Trans_Attack", c.attack);
        rig.set ("_Trans_Sustain", c.sustain);
        const int onset = 480, n = 48000;
        auto buffer = makeBuffer (2, n, [&c, onset] (int, int i) {
            if (i < onset)
                return 0.0f;
            if (c.tail && i > 24000)
                return 0.5f * std::exp (-(float) (i - 24000) / 2400.0f); // 50 ms decay
            return 0.5f;
        });
        const auto input = buffer;
        rig.process (buffer);

        float lowest = 100.0f, highest = -100.0f;
        for (int i = onset; i < n; ++i)
        {
            const auto in = input.getSample (0, i);
            if (in < 1e-6f)
                continue;
            const auto gainDb = (float) toDb (buffer.getSample (0, i) / in);
            ASSERT_NEAR (buffer.getSample (1, i), buffer.getSample (0, i), 1e-7f);
            lowest = std::min (lowest, gainDb);
            highest = std::max (highest, gainDb);
        }
        EXPECT_LE (highest, 18.0f + 1e-3f) << c.attack << " " << c.sustain;
        EXPECT_GE (lowest, -18.0f - 1e-3f) << c.attack << " " << c.sustain;
        if (c.extremeDbAtLeast > 0.0f)
        {
            EXPECT_GE (highest, c.extremeDbAtLeast) << c.attack << " " << c.sustain;
        }
        else
        {
            EXPECT_LE (lowest, c.extremeDbAtLeast) << c.attack << " " << c.sustain;
        }
        if (! c.tail) // the slow follower has caught up with the steady level
        {
            EXPECT_NEAR (toDb (rig.dsp().currentGain.load()), 0.0, 0.05) << c.attack << " " << c.sustain;
        }
    }
}

// A change of character retimes the followers but keeps their levels: on a steady tone the
// shaper stays at 0 dB through the change instead of hearing a new onset from silence.
TEST (Transient, CharacterChangeKeepsTheFollowers)
{
    for (const auto character : { 0.0f, 2.0f })
    {
        EffectRig<Transient> rig;
        rig.set ("_Trans_On", 1.0f);
        rig.set ("_Trans_Attack", 100.0f);
        rig.set ("_Trans_Sustain", 100.0f);
        auto settle = constant (2, 48000, 0.5f);
        rig.process (settle);
        ASSERT_NEAR (toDb (rig.dsp().currentGain.load()), 0.0, 0.05);

        rig.set ("_Trans_Character", character);
        auto after = constant (2, 4800, 0.5f);
        rig.process (after);
        EXPECT_LT (measure::peak (after.getReadPointer (0), 4800), 0.5 * decibels (0.1f)) << "character " << character;
        EXPECT_GT (measure::peak (after.getReadPointer (0), 4800), 0.5 * decibels (-0.1f)) << "character " << character;
    }
}
