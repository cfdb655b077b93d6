#include "AudioMeasure.h"
#include "EffectRig.h"

#include "effects/Oct.h"
#include "effects/Tube.h"

using namespace effecttest;

namespace
{
void neutralTube (EffectRig<Tube>& rig, int model, float bias, float sag)
{
    rig.set ("_Tube_On", 1.0f);
    rig.set ("_Tube_Model", (float) model);
    rig.set ("_Tube_Bias", bias);
    rig.set ("_Tube_Sag", sag);
}
} // namespace

// The first sample passes the DC blocker and the tone stages (tone 0) unchanged, so it shows
// the curve itself.
TEST (Tube, CurvesAtTheirCheckPoints)
{
    struct Case
    {
        int model;
        float bias, input, expected;
    };
    const Case cases[] = {
        { Tube::standard, 0.0f, 0.5f, std::tanh (0.5f) },
        { Tube::standard, 0.2f, 0.3f, std::tanh (0.5f) },
        { Tube::dynamic, 0.0f, -0.7f, std::tanh (-0.7f) },
        { Tube::triode, 0.0f, 2.0f, (1.0f - std::exp (-4.0f)) / 2.0f },
        { Tube::triode, 0.0f, -2.0f, (std::exp (-2.4f) - 1.0f) / 1.2f },
        { Tube::triode, 0.0f, 30.0f, 0.5f },          // positive side saturates at v/2
        { Tube::triode, 0.0f, -30.0f, -1.0f / 1.2f }, // negative side at -v/1.2
        { Tube::classAB, 0.0f, 0.8f, std::tanh (0.8f) },
        { Tube::classAB, 0.0f, -0.8f, -std::tanh (0.8f) },
        { Tube::classAB, 0.3f, 0.1f, std::tanh (0.4f) - std::tanh (0.2f) }, // both halves conduct
    };
    for (const auto& c : cases)
    {
        EffectRig<Tube> rig;
        neutralTube (rig, c.model, c.bias, 0.0f);
        auto buffer = makeBuffer (2, 1, [&c] (int, int) { return c.input; });
        rig.process (buffer);
        EXPECT_NEAR (buffer.getSample (0, 0), c.expected, 1e-5f) << "model " << c.model << " input " << c.input;
    }
}

TEST (Tube, DcBlockerRemovesTheBiasOffset)
{
    EffectRig<Tube> rig;
    neutralTube (rig, Tube::standard, 0.5f, 0.0f);
    auto buffer = makeBuffer (2, 48000, [] (int, int) { return 0.0f; });
    rig.process (buffer);
    EXPECT_NEAR (buffer.getSample (0, 0), std::tanh (0.5f), 1e-5f);
    EXPECT_LT (std::abs (buffer.getSample (0, 47999)), 1e-4f);
}

// The headroom falls toward 1 - sag·p/(1 + p) with 10 ms and recovers with 200 ms, never
// below 0.1; the plain curve ignores sag.
TEST (Tube, SagFollowsTheLinkedLevel)
{
    struct Case
    {
        int model;
        float driveDb;
        float after10ms, after200ms, afterRecovery;
    };
    const auto e = std::exp (-1.0f);
    const Case cases[] = {
        { Tube::dynamic, 0.0f, 0.5f + 0.5f * e, 0.5f, 1.0f - 0.5f * e }, // target 0.5 at peak 1
        { Tube::triode, 40.0f, -1.0f, 0.1f, -1.0f },                     // target below the floor
        { Tube::standard, 20.0f, 1.0f, 1.0f, 1.0f },
    };
    for (const auto& c : cases)
    {
        EffectRig<Tube> rig;
        neutralTube (rig, c.model, 0.0f, 1.0f);
        rig.set ("_Tube_Drive", c.driveDb);
        // Full level on the left only: the detector takes the larger channel.
        auto loud = makeBuffer (2, 480, [] (int ch, int) { return ch == 0 ? 1.0f : 0.0f; });
        rig.process (loud);
        if (c.after10ms > 0.0f)
        {
            EXPECT_NEAR (rig.dsp().getHeadroom(), c.after10ms, 0.01f) << c.model;
        }
        auto more = makeBuffer (2, 9120, [] (int ch, int) { return ch == 0 ? 1.0f : 0.0f; });
        rig.process (more);
        EXPECT_NEAR (rig.dsp().getHeadroom(), c.after200ms, 0.01f) << c.model;
        EXPECT_GE (rig.dsp().getHeadroom(), 0.1f);
        auto silence = makeBuffer (2, 9600, [] (int, int) { return 0.0f; });
        rig.process (silence);
        if (c.afterRecovery > 0.0f)
        {
            EXPECT_NEAR (rig.dsp().getHeadroom(), c.afterRecovery, 0.01f) << c.model;
        }
    }
}

// Tone tilts the curve's drive around 1500 Hz and tilts back after it. A quiet 5 kHz tone,
// where the curve is straight, comes out alike at both ends (the two shelves leave the same
// colour whichever way they tilt); a loud one is driven four times harder into the curve at
// +1, so it comes out squashed and rich in its third harmonic, and four times softer at -1,
// nearly clean. At 0 nothing tilts.
TEST (Tube, ToneAtBothEnds)
{
    struct Heard
    {
        double fundamentalDb, third;
    };
    const auto play = [] (float tone, float amplitude) {
        EffectRig<Tube> rig;
        neutralTube (rig, Tube::standard, 0.0f, 0.0f);
        rig.set ("_Tube_Tone", tone);
        auto buffer = makeBuffer (2, 9600, sine (5000.0, 48000.0, amplitude));
        rig.process (buffer);
        const auto* tail = buffer.getReadPointer (0, 4800);
        return Heard { toDb (measure::magnitudeAt (tail, 4800, 48000.0, 5000.0) / amplitude),
                       measure::magnitudeAt (tail, 4800, 48000.0, 15000.0) / amplitude };
    };

    EXPECT_NEAR (play (0.0f, 0.001f).fundamentalDb, 0.0, 0.05);
    const auto quietUp = play (1.0f, 0.001f), quietDown = play (-1.0f, 0.001f);
    EXPECT_NEAR (quietUp.fundamentalDb, quietDown.fundamentalDb, 0.05);
    EXPECT_LT (std::max (quietUp.third, quietDown.third), 0.001);

    const auto loudUp = play (1.0f, 0.5f), loudDown = play (-1.0f, 0.5f);
    EXPECT_LT (loudUp.fundamentalDb, loudDown.fundamentalDb - 3.0);
    EXPECT_NEAR (loudDown.fundamentalDb, quietDown.fundamentalDb, 0.5);
    EXPECT_GT (loudUp.third, 0.05);
    EXPECT_LT (loudDown.third, 0.01);
}

TEST (Tube, FiveChannelsPassUntouched)
{
    EffectRig<Tube> rig;
    neutralTube (rig, Tube::triode, 0.2f, 0.5f);
    rig.set ("_Tube_Drive", 20.0f);
    for (const int channels : { 4, 5 })
    {
        auto buffer = makeNoise (channels, 512);
        const auto input = buffer;
        rig.process (buffer);
        EXPECT_EQ (identical (buffer, input), channels == 5);
    }
}

namespace
{
void octaves (EffectRig<Oct>& rig, float dryDb, float oct1Db, float oct2Db)
{
    rig.set ("_Oct_Dry", dryDb);
    rig.set ("_Oct_Oct1", oct1Db);
    rig.set ("_Oct_Oct2", oct2Db);
}
} // namespace

// A steady 200 Hz sine becomes a 100 Hz square one octave down and a 50 Hz square two
// octaves down, each at the level of the input envelope.
TEST (Oct, DividesA200HzSineByTwoAndFour)
{
    const double sampleRate = 44100.0;
    struct Case
    {
        float oct1Db, oct2Db;
        double expected;
    };
    for (const auto& c : { Case { 0.0f, -60.0f, 100.0 }, Case { -60.0f, 0.0f, 50.0 } })
    {
        EffectRig<Oct> rig (sampleRate);
        octaves (rig, -60.0f, c.oct1Db, c.oct2Db);
        const int n = 88200;
        auto buffer = makeBuffer (2, n, sine (200.0, sampleRate, 0.5f));
        rig.process (buffer);
        const auto* tail = buffer.getReadPointer (1) + n / 2;
        EXPECT_NEAR (measure::dominantFrequency (tail, n / 2, sampleRate, 20.0, 1000.0), c.expected, 1.0) << c.expected;
        EXPECT_NEAR (measure::peak (tail, n / 2), 0.5, 0.05) << c.expected;
        // A square: its third harmonic is a third of the fundamental, less the tone low-pass.
        const auto ratio =
            measure::magnitudeAt (tail, n / 2, sampleRate, 3.0 * c.expected) / measure::magnitudeAt (tail, n / 2, sampleRate, c.expected);
        EXPECT_NEAR (ratio, 1.0 / 3.0, 0.07) << c.expected;
    }
}

// Below -50 dB the dividers hold: the square keeps its (initially negative) sign.
TEST (Oct, GateHoldsTheDividersOnQuietInput)
{
    for (const float amplitude : { 0.002f, 0.01f })
    {
        EffectRig<Oct> rig (44100.0);
        octaves (rig, -60.0f, 0.0f, -60.0f);
        auto buffer = makeBuffer (1, 44100, sine (200.0, 44100.0, amplitude));
        rig.process (buffer);
        const auto highest = *std::max_element (buffer.getReadPointer (0), buffer.getReadPointer (0) + 44100);
        if (amplitude < Oct::gate)
        {
            EXPECT_LE (highest, 0.0f);
        }
        else
        {
            EXPECT_GT (highest, 0.5f * amplitude);
        }
    }
}

// At 44100 Hz with detect 400 Hz the hold-off is 38 samples: a 1500 Hz input crosses every
// 29.4 samples, so only every second crossing toggles and the octave comes out at 375 Hz.
TEST (Oct, HoldOffSkipsCrossingsThatComeTooSoon)
{
    const double sampleRate = 44100.0;
    EffectRig<Oct> rig (sampleRate);
    octaves (rig, -60.0f, 0.0f, -60.0f);
    rig.set ("_Oct_Tone", 10000.0f);
    rig.effect.checkParameters();
    EXPECT_EQ (rig.dsp().getHoldOffSamples(), 38);

    const int n = 44100;
    auto buffer = makeBuffer (2, n, sine (1500.0, sampleRate, 0.5f));
    rig.process (buffer);
    EXPECT_NEAR (measure::dominantFrequency (buffer.getReadPointer (0) + n / 2, n / 2, sampleRate, 100.0, 2000.0), 375.0, 3.0);
}

TEST (Oct, DryOnlyIsTheIdentity)
{
    EffectRig<Oct> rig;
    octaves (rig, 0.0f, -60.0f, -60.0f);
    auto buffer = makeNoise (3, 4096); // more channels than prepared: the state grows
    const auto input = buffer;
    rig.process (buffer);
    EXPECT_TRUE (identical (buffer, input));
}
