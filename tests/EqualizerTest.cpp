#include "AudioMeasure.h"
#include "EffectRig.h"

#include "effects/Equalizer.h"

using namespace effecttest;

namespace
{
const juce::String bandIds[] = { "_EQ_LS", "_EQ_B1", "_EQ_B2", "_EQ_B3", "_EQ_HS" };

void setAllBands (EffectRig<Equalizer>& rig, int type, float gainDb, float q = 1.0f)
{
    for (const auto& band : bandIds)
    {
        rig.set (band + "_Type", (float) type);
        rig.set (band + "_Gain", gainDb);
        rig.set (band + "_Q", q);
    }
}

// Steady-state gain at a frequency: the sine's level out over its level in, after settling.
double gainAt (EffectRig<Equalizer>& rig, double frequency, double sampleRate)
{
    const int n = 16384;
    auto buffer = makeBuffer (2, n, sine (frequency, sampleRate, 0.1f));
    const auto input = buffer;
    rig.process (buffer);
    const int skip = 4096;
    const auto in = measure::magnitudeAt (input.getReadPointer (0) + skip, n - skip, sampleRate, frequency);
    const auto out = measure::magnitudeAt (buffer.getReadPointer (0) + skip, n - skip, sampleRate, frequency);
    EXPECT_TRUE (measure::allFinite (buffer.getReadPointer (0), n));
    return out / in;
}
} // namespace

// Gain 0 makes peak and shelf bands transparent; the post gain scales everything.
TEST (Equalizer, UnityBandsAndPostGain)
{
    struct Case
    {
        int type;
        float postGainDb;
        float expectedGain;
    };
    const Case cases[] = {
        { Equalizer::peak, 0.0f, 1.0f },         { Equalizer::lowShelf, 0.0f, 1.0f },    { Equalizer::highShelf, 0.0f, 1.0f },
        { Equalizer::peak, -24.0f, 0.0630957f }, { Equalizer::peak, 24.0f, 15.848932f },
    };
    for (const auto& c : cases)
    {
        EffectRig<Equalizer> rig;
        rig.set ("_EQ_On", 1.0f);
        rig.set ("_EQ_PostGain", c.postGainDb);
        setAllBands (rig, c.type, 0.0f, 3.0f);
        auto buffer = makeNoise (2, 4096, 0.5f);
        const auto input = buffer;
        rig.process (buffer);
        double worst = 0.0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                worst = std::max (worst, (double) std::abs (buffer.getSample (ch, i) - c.expectedGain * input.getSample (ch, i)));
        EXPECT_LT (worst, 1e-5 * c.expectedGain) << "type " << c.type << " post " << c.postGainDb;
    }
}

// A peak band lifts its own frequency by its gain; a band set at or beyond 0.49 of the rate
// sits at 0.49 of the rate instead of folding over or going unstable.
TEST (Equalizer, PeakGainAtItsFrequencyWithinTheRateLimit)
{
    struct Case
    {
        double sampleRate;
        float bandFrequency;
        double peakAt;
    };
    const Case cases[] = {
        { 48000.0, 1000.0f, 1000.0 },
        { 44100.0, 20000.0f, 20000.0 }, // below 0.49 × 44100 = 21609: used as set
        { 32000.0, 20000.0f, 15680.0 }, // limited to 0.49 × 32000
    };
    for (const auto& c : cases)
    {
        EffectRig<Equalizer> rig (c.sampleRate);
        rig.set ("_EQ_On", 1.0f);
        setAllBands (rig, Equalizer::peak, 0.0f);
        rig.set ("_EQ_B1_Gain", 12.0f);
        rig.set ("_EQ_B1_Q", 2.0f);
        rig.set ("_EQ_B1_Freq", c.bandFrequency);
        EXPECT_NEAR (toDb (gainAt (rig, c.peakAt, c.sampleRate)), 12.0, 0.2) << c.sampleRate << " Hz rate";
        EXPECT_NEAR (toDb (gainAt (rig, c.peakAt / 4.0, c.sampleRate)), 0.0, 1.0) << c.sampleRate << " Hz rate";
    }
}

// One band of each filter type heard at the points where the cookbook response is known
// exactly or nearly: a low-pass or high-pass band gives Q at its frequency and passes far
// from it, a shelf gives half its gain at its frequency and all of it far inside its shelf.
// Low-pass and high-pass ignore the gain, shelves ignore Q: each case sets both.
TEST (Equalizer, FilterTypesFollowTheCookbookResponse)
{
    constexpr double sampleRate = 48000.0;
    struct Case
    {
        int type;
        float frequency, q, gainDb;
        double probe, expectedDb, toleranceDb;
    };
    const Case cases[] = {
        { Equalizer::lowPass, 1000.0f, 2.0f, 12.0f, 1000.0, 6.0206, 0.05 }, // 20 log10 (Q)
        { Equalizer::lowPass, 1000.0f, 2.0f, 12.0f, 100.0, 0.0, 0.1 },
        { Equalizer::lowPass, 1000.0f, 2.0f, 12.0f, 8000.0, -37.0, 2.0 }, // two poles: -12 dB per octave
        { Equalizer::highPass, 1000.0f, 0.7071f, -12.0f, 1000.0, -3.0103, 0.05 },
        { Equalizer::highPass, 1000.0f, 0.7071f, -12.0f, 10000.0, 0.0, 0.1 },
        { Equalizer::highPass, 1000.0f, 0.7071f, -12.0f, 125.0, -36.1, 1.0 },
        // Shelves of slope 1: an octave off their frequency they are 0.9 dB from flat.
        { Equalizer::lowShelf, 300.0f, 5.0f, 12.0f, 300.0, 6.0, 0.05 },
        { Equalizer::lowShelf, 300.0f, 5.0f, 12.0f, 20.0, 12.0, 0.1 },
        { Equalizer::lowShelf, 300.0f, 5.0f, 12.0f, 600.0, 0.896, 0.1 },
        { Equalizer::lowShelf, 300.0f, 5.0f, 12.0f, 10000.0, 0.0, 0.1 },
        { Equalizer::highShelf, 3000.0f, 0.2f, -12.0f, 3000.0, -6.0, 0.05 },
        { Equalizer::highShelf, 3000.0f, 0.2f, -12.0f, 100.0, 0.0, 0.1 },
        { Equalizer::highShelf, 3000.0f, 0.2f, -12.0f, 1500.0, -0.867, 0.1 },
        { Equalizer::highShelf, 3000.0f, 0.2f, -12.0f, 20000.0, -12.0, 0.1 },
    };
    for (const auto& c : cases)
    {
        EffectRig<Equalizer> rig (sampleRate);
        rig.set ("_EQ_On", 1.0f);
        setAllBands (rig, Equalizer::peak, 0.0f);
        rig.set ("_EQ_B2_Type", (float) c.type);
        rig.set ("_EQ_B2_Freq", c.frequency);
        rig.set ("_EQ_B2_Q", c.q);
        rig.set ("_EQ_B2_Gain", c.gainDb);
        EXPECT_NEAR (toDb (gainAt (rig, c.probe, sampleRate)), c.expectedDb, c.toleranceDb)
            << "type " << c.type << " at " << c.frequency << " Hz, heard at " << c.probe << " Hz";
    }
}

TEST (Equalizer, LowPassAtTheLowestQStaysStable)
{
    for (const double sampleRate : { 32000.0, 96000.0 })
        for (const float frequency : { 20.0f, 20000.0f })
        {
            EffectRig<Equalizer> rig (sampleRate);
            rig.set ("_EQ_On", 1.0f);
            setAllBands (rig, Equalizer::lowPass, 0.0f, 0.1f);
            for (const auto& band : bandIds)
                rig.set (band + "_Freq", frequency);
            const int n = (int) sampleRate * 2;
            auto buffer = makeNoise (2, n, 1.0f);
            for (int ch = 0; ch < 2; ++ch)
                buffer.clear (ch, n / 2, n / 2);
            rig.process (buffer);
            EXPECT_TRUE (measure::allFinite (buffer.getReadPointer (0), n)) << frequency << " Hz at " << sampleRate;
            EXPECT_LT (measure::peak (buffer.getReadPointer (0) + n - 1000, 1000), 1e-3) << frequency << " Hz at " << sampleRate;
        }
}

// A coefficient update keeps the filter states: a Q change on a shelf (which ignores Q)
// recomputes identical coefficients and must leave the output bit-identical.
TEST (Equalizer, CoefficientUpdateKeepsFilterState)
{
    EffectRig<Equalizer> steady, changed;
    for (auto* rig : { &steady, &changed })
    {
        rig->set ("_EQ_On", 1.0f);
        rig->set ("_EQ_LS_Gain", 9.0f);
        rig->set ("_EQ_B2_Gain", -6.0f);
    }
    auto a = makeNoise (2, 2048, 0.5f);
    auto b = a;
    steady.process (a);

    juce::AudioBuffer<float> firstHalf (b.getArrayOfWritePointers(), 2, 0, 1024);
    juce::AudioBuffer<float> secondHalf (b.getArrayOfWritePointers(), 2, 1024, 1024);
    changed.process (firstHalf);
    changed.set ("_EQ_LS_Q", 4.0f);
    changed.process (secondHalf);
    EXPECT_TRUE (identical (a, b));
}

// Off, or a buffer wider than the four channel records: untouched.
TEST (Equalizer, LeavesBufferUntouchedWhenOffOrTooWide)
{
    struct Case
    {
        int channels;
        bool on;
        bool touched;
    };
    const Case cases[] = { { 2, true, true }, { 4, true, true }, { 5, true, false }, { 2, false, false } };
    for (const auto& c : cases)
    {
        EffectRig<Equalizer> rig;
        rig.set ("_EQ_On", c.on ? 1.0f : 0.0f);
        rig.set ("_EQ_B1_Gain", 12.0f);
        auto buffer = makeNoise (c.channels, 1024);
        const auto input = buffer;
        rig.process (buffer);
        EXPECT_EQ (! identical (buffer, input), c.touched) << c.channels << " channels, on " << c.on;
    }
}
