#include "AudioMeasure.h"
#include "EffectRig.h"

#include "effects/StereoDelay.h"

using namespace effecttest;

namespace
{
// Only the first echo of each line is loud: dry and feedback at their lowest (0.001), wet 0 dB.
void echoesOnly (EffectRig<StereoDelay>& rig)
{
    rig.set ("_Del_DryGain", -60.0f);
    rig.set ("_Del_WetGain", 0.0f);
    rig.set ("_Del_FdbkL", -60.0f);
    rig.set ("_Del_FdbkR", -60.0f);
    rig.set ("_Del_CrossFdbk", -60.0f);
}

int loudestAfterStart (const juce::AudioBuffer<float>& buffer, int channel)
{
    const auto* x = buffer.getReadPointer (channel);
    return (int) (std::max_element (x + 1, x + buffer.getNumSamples(), [] (float a, float b) { return std::abs (a) < std::abs (b); }) - x);
}

juce::AudioBuffer<float> impulse (int numChannels, int numSamples)
{
    return makeBuffer (numChannels, numSamples, [] (int, int i) { return i == 0 ? 1.0f : 0.0f; });
}
} // namespace

// Beats become samples with the tempo handed over before the block; a tempo change alone
// moves the echoes, 0 or less stands for 120, and the lengths stay within the line.
TEST (StereoDelay, EchoesLandWhereTempoAndBeatsPutThem)
{
    struct Case
    {
        double tempo;
        float beatsLeft, beatsRight;
        int expectedLeft, expectedRight;
    };
    const Case cases[] = {
        { 120.0, 0.5f, 0.75f, 12000, 18000 }, { 60.0, 0.5f, 0.75f, 24000, 36000 }, { 0.0, 0.5f, 0.75f, 12000, 18000 },
        { -30.0, 0.5f, 0.75f, 12000, 18000 }, { 120.0, 0.0f, 0.0f, 1, 1 }, // 0 beats is one sample
        { 30.0, 2.0f, 1.0f, 95999, 95999 },                                // 4 s and 2 s: both limited to the line minus one
    };
    for (const auto& c : cases)
    {
        EffectRig<StereoDelay> rig (48000.0);
        echoesOnly (rig);
        rig.set ("_Del_DelayL", c.beatsLeft);
        rig.set ("_Del_DelayR", c.beatsRight);
        auto settle = makeBuffer (2, 256, [] (int, int) { return 0.0f; });
        rig.process (settle);
        rig.effect.setTempo (90.0);
        rig.effect.setTempo (c.tempo);
        EXPECT_EQ (rig.dsp().bpm.load(), c.tempo > 0.0 ? c.tempo : 120.0);

        auto buffer = impulse (2, 100000);
        rig.process (buffer, 4096);
        EXPECT_EQ (loudestAfterStart (buffer, 0), c.expectedLeft) << c.tempo << " BPM";
        EXPECT_EQ (loudestAfterStart (buffer, 1), c.expectedRight) << c.tempo << " BPM";
        EXPECT_NEAR (buffer.getSample (0, c.expectedLeft), 1.0f, 1e-6f);
    }
}

// Cross feedback sends each line's echo into the other line: an impulse in the left input
// echoes left after the left time, then right after left plus right, then left again after
// twice the left time plus the right; the right line never echoes on its own, and neither
// line repeats itself (own feedback at its lowest).
TEST (StereoDelay, CrossFeedbackPingPongs)
{
    EffectRig<StereoDelay> rig (48000.0);
    echoesOnly (rig);
    rig.set ("_Del_CrossFdbk", 0.0f);
    rig.set ("_Del_DelayL", 0.25f);  // 6000 samples at 120 beats per minute
    rig.set ("_Del_DelayR", 0.375f); // 9000
    auto buffer = makeBuffer (2, 40000, [] (int channel, int i) { return channel == 0 && i == 0 ? 1.0f : 0.0f; });
    rig.process (buffer, 4096);

    // The echo's energy around a sample: the feedback low-pass spreads it over a few samples.
    const auto around = [&buffer] (int channel, int at) { return measure::rms (buffer.getReadPointer (channel, at - 32), 64) * 8.0; };
    EXPECT_GT (around (0, 6000), 0.9);
    EXPECT_GT (around (1, 15000), 0.5);
    EXPECT_GT (around (0, 21000), 0.3);
    EXPECT_LT (around (1, 9000), 1.0e-3);
    EXPECT_LT (around (0, 12000), 1.0e-2);
    EXPECT_LT (around (1, 24000), 1.0e-2);
}

// Each line's input is limited to ±1, so even the loudest feedback through the most resonant
// filter stays within dry·|input| + wet; and the filter stays stable at rates where the top
// cutoff reaches half the rate.
TEST (StereoDelay, FeedbackStaysBoundedAndFiniteAtEveryRate)
{
    struct Case
    {
        double sampleRate;
        float feedbackDb, crossDb, q, wetDb;
    };
    const Case cases[] = {
        { 22050.0, -6.0f, -60.0f, 0.707f, -6.0f }, // the defaults
        { 32000.0, -6.0f, -60.0f, 0.707f, -6.0f },
        { 32000.0, 6.0f, 6.0f, 10.0f, 6.0f },
        { 48000.0, 6.0f, 6.0f, 10.0f, 6.0f },
    };
    for (const auto& c : cases)
    {
        EffectRig<StereoDelay> rig (c.sampleRate);
        rig.set ("_Del_FdbkL", c.feedbackDb);
        rig.set ("_Del_FdbkR", c.feedbackDb);
        rig.set ("_Del_CrossFdbk", c.crossDb);
        rig.set ("_Del_FilterQ", c.q);
        rig.set ("_Del_WetGain", c.wetDb);
        rig.set ("_Del_DelayL", 0.01f);
        rig.set ("_Del_DelayR", 0.02f);
        const int n = (int) c.sampleRate * 3;
        auto buffer = makeNoise (2, n, 0.5f);
        for (int ch = 0; ch < 2; ++ch)
            buffer.clear (ch, n / 3, n - n / 3);
        const auto input = buffer;
        rig.process (buffer);

        const auto wet = std::pow (10.0f, c.wetDb / 20.0f);
        for (int ch = 0; ch < 2; ++ch)
        {
            ASSERT_TRUE (measure::allFinite (buffer.getReadPointer (ch), n)) << c.sampleRate;
            for (int i = 0; i < n; ++i)
                ASSERT_LE (std::abs (buffer.getSample (ch, i)), std::abs (input.getSample (ch, i)) + wet + 1e-5f)
                    << c.sampleRate << " " << i;
        }
        EXPECT_GT (measure::peak (buffer.getReadPointer (0) + n / 3, n / 3), 0.01) << c.sampleRate; // echoes do sound
    }
}

// A new rate takes effect on the feedback filter in prepare, without any parameter change:
// a delay moved from 96 kHz to 48 kHz sounds exactly like one prepared at 48 kHz only.
TEST (StereoDelay, PrepareRecomputesTheFilterForTheNewRate)
{
    EffectRig<StereoDelay> moved (96000.0), fresh (48000.0);
    for (auto* rig : { &moved, &fresh })
    {
        rig->set ("_Del_FilterCutoff", 2000.0f);
        rig->set ("_Del_FdbkL", 0.0f);
        rig->set ("_Del_DelayL", 0.05f);
    }
    auto warmUp = makeBuffer (2, 512, [] (int, int) { return 0.0f; });
    moved.process (warmUp);
    moved.effect.prepare (48000.0, 2, 512);

    auto a = makeBuffer (2, 24000, [] (int, int i) { return i < 480 ? 0.5f * (float) std::sin (i * 0.5) : 0.0f; });
    auto b = a;
    moved.process (a);
    fresh.process (b);
    EXPECT_TRUE (identical (a, b));
}

// One channel is the left of a pair with a silent right input; a third channel is left alone.
TEST (StereoDelay, ChannelHandling)
{
    EffectRig<StereoDelay> mono, stereo, wide;
    for (auto* rig : { &mono, &stereo, &wide })
        rig->set ("_Del_CrossFdbk", 0.0f);

    auto one = impulse (1, 40000);
    mono.process (one);
    auto two = impulse (2, 40000);
    two.clear (1, 0, 40000);
    stereo.process (two);
    EXPECT_EQ (std::memcmp (one.getReadPointer (0), two.getReadPointer (0), sizeof (float) * 40000), 0);
    EXPECT_EQ (loudestAfterStart (one, 0), 12000);

    auto three = makeNoise (3, 16000);
    const auto input = three;
    wide.process (three);
    EXPECT_EQ (std::memcmp (three.getReadPointer (2), input.getReadPointer (2), sizeof (float) * 16000), 0);
    EXPECT_NE (std::memcmp (three.getReadPointer (0), input.getReadPointer (0), sizeof (float) * 16000), 0);
}

// Off leaves the buffer untouched and the lines as they are: the echo comes after the delay
// time counted in processed samples only.
TEST (StereoDelay, OffFreezesTheLines)
{
    EffectRig<StereoDelay> rig;
    echoesOnly (rig);
    auto first = impulse (2, 1000);
    rig.process (first);

    rig.set ("_Del_On", 0.0f);
    auto paused = makeNoise (2, 20000);
    const auto input = paused;
    rig.process (paused);
    EXPECT_TRUE (identical (paused, input));

    rig.set ("_Del_On", 1.0f);
    auto resumed = makeBuffer (2, 12000, [] (int, int) { return 0.0f; });
    rig.process (resumed);
    EXPECT_EQ (loudestAfterStart (resumed, 0), 11000);
    EXPECT_NEAR (resumed.getSample (0, 11000), 1.0f, 1e-6f);
}
