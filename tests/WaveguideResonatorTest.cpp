#include <gtest/gtest.h>

#include "AudioMeasure.h"
#include "Renderer.h"
#include "ResonatorHarness.h"
#include "modules/resonators/WaveguideResonator.h"

#include <cmath>
#include <complex>

using namespace resonatortest;

namespace
{
// Unbound: the fields are the settings.
struct Loop
{
    explicit Loop (double sampleRate = 48000.0) { waveguide.prepare ({ sampleRate, 256, 1 }); }

    // A note start: the loop jumps to the new geometry.
    void tune (float frequency)
    {
        waveguide.resetImpl();
        waveguide.noteFrequency = frequency;
        waveguide.checkParameters();
    }

    WaveguideResonator waveguide;
};

// Fundamental of a ringing loop, measured over the part of the response that still rings.
double fundamental (const std::vector<float>& x, double f0, double sampleRate)
{
    const auto level = measure::peak (x.data(), (int) x.size());
    auto length = (int) x.size();
    while (length > 8192 && std::abs (x[(size_t) length - 1]) < 1.0e-3 * level)
        --length;
    return measure::dominantFrequency (x.data(), length, sampleRate, 0.8 * f0, 1.25 * f0);
}
} // namespace

TEST (WaveguideResonator, GeometryFollowsTheNote)
{
    {
        Loop loop (44100.0);
        loop.tune (440.0f);
        // P = 100.227; eight all-passes of one sample each; the loop filter's share is
        // taken off per sample.
        EXPECT_NEAR (loop.waveguide.halfLengthTarget, (44100.0f / 440.0f - 8.0f) * 0.5f, 1.0e-4f);
        EXPECT_EQ (loop.waveguide.allpassTarget, 0.0f);
    }
    {
        Loop loop;
        loop.waveguide.fbCutoffOn = 20000.0f;
        for (auto [frequency, power] : { std::pair { 261.626f, 1.0f }, std::pair { 130.813f, 2.0f }, std::pair { 523.252f, 0.5f } })
        {
            loop.tune (frequency);
            EXPECT_NEAR (loop.waveguide.loopGainOn, std::pow (0.995f, power), 1.0e-6f) << frequency;
            EXPECT_NEAR (loop.waveguide.loopGainOff, std::pow (0.9f, power), 1.0e-6f) << frequency;
        }
        // 20000 Hz at an octave above middle C is 40000 Hz, above the Nyquist; at the note the
        // loop filter still loses what an analog one-pole at 40000 Hz would.
        EXPECT_NEAR (loop.waveguide.loopCutoffOn, 20000.0f / 0.5f, 0.01f);
        loop.waveguide.processSample (0.0f);
        const auto c = (double) loop.waveguide.loopFilterCoefficient;
        const auto w = 2.0 * juce::MathConstants<double>::pi * 523.252 / 48000.0;
        const auto gain = c / std::abs (1.0 - (1.0 - c) * std::polar (1.0, -w));
        EXPECT_NEAR (gain, 1.0 / std::sqrt (1.0 + std::pow (523.252 / 40000.0, 2.0)), 1.0e-6);
    }
    {
        Loop loop;
        loop.waveguide.dispersion = 1.0f;
        loop.tune (110.0f); // v = -0.941, limited
        EXPECT_FLOAT_EQ (loop.waveguide.allpassTarget, -0.85f);
        loop.tune (8000.0f); // v > 0
        EXPECT_EQ (loop.waveguide.allpassTarget, 0.0f);
    }
    {
        // Below 20 Hz the loop tunes to 20 Hz; above the top pitch it plays the top pitch.
        Loop loop;
        loop.tune (10.0f);
        EXPECT_NEAR (loop.waveguide.halfLengthTarget, (48000.0f / 20.0f - 8.0f) * 0.5f, 1.0e-3f);
        loop.tune (30000.0f);
        EXPECT_EQ (loop.waveguide.halfLengthTarget, (WaveguideResonator::minimumLoopPeriod - 8.0f) * 0.5f);
    }
    {
        // "inPos" 0.02 at a half loop of about 45.6: segment A is 2 samples, not 0.91.
        Loop loop (44100.0);
        loop.waveguide.rawInPos = 0.02f;
        loop.tune (440.0f);
        loop.waveguide.processSample (0.0f);
        const auto length = loop.waveguide.halfLength - 0.5f * loop.waveguide.filterDelay;
        EXPECT_EQ (loop.waveguide.segmentA, 2.0f);
        EXPECT_NEAR (loop.waveguide.segmentB, length - 2.0f, 1.0e-4f);
    }
}

// With dispersion 0 the fundamental is the tuned frequency, held (on settings) or released
// (off settings), whatever the loop cutoff from 2 kHz up.
TEST (WaveguideResonator, FundamentalIsInTune)
{
    constexpr double sampleRate = 48000.0;
    for (auto frequency : { 55.0f, 110.0f, 261.626f, 440.0f, 1000.0f })
        for (auto loopCutoff : { 2000.0f, 5000.0f, 12000.0f, 21600.0f })
            for (auto held : { true, false })
            {
                Loop loop;
                auto& w = loop.waveguide;
                w.fbGainOn = w.fbGainOff = 0.999f;
                // Given at middle C, so scaled to put the loop cutoff where wanted.
                const auto fbCutoff = loopCutoff * 261.626f / frequency;
                (held ? w.fbCutoffOn : w.fbCutoffOff) = fbCutoff;
                (held ? w.fbCutoffOff : w.fbCutoffOn) = 20000.0f;
                w.gate = w.gateTarget = held ? 1.0f : 0.0f;
                loop.tune (frequency);

                const auto x = impulseResponse (w, 48000);
                EXPECT_LT (std::abs (measure::cents (fundamental (x, frequency, sampleRate), frequency)), 3.0)
                    << frequency << " Hz, loop cutoff " << loopCutoff << (held ? " held" : " released");
            }
}

// The fundamental is the tuned pitch from 55 Hz to the top pitch (a loop of 20 samples,
// 2205 Hz at 44.1 kHz, above C7), held and released, for every feedback cutoff and dispersion: the
// all-passes and the loop filter are compensated by their delay at the decaying mode itself,
// and near the top the dispersion gives way where the loop has no room for it.
TEST (WaveguideResonator, TunedAcrossCutoffsAndDispersions)
{
    constexpr double sampleRate = 44100.0;
    for (auto fbCutoff : { 200.0f, 500.0f, 2000.0f, 20000.0f })
        for (auto dispersion : { 0.0f, 0.5f, 1.0f })
            for (auto frequency : { 55.0f, 220.0f, 880.0f, 1500.0f, 2093.0f, 2205.0f })
                for (auto held : { true, false })
                {
                    Loop loop (sampleRate);
                    auto& w = loop.waveguide;
                    w.fbGainOn = w.fbGainOff = 0.999f;
                    (held ? w.fbCutoffOn : w.fbCutoffOff) = fbCutoff;
                    (held ? w.fbCutoffOff : w.fbCutoffOn) = 20000.0f;
                    w.dispersion = dispersion;
                    w.gate = w.gateTarget = held ? 1.0f : 0.0f;
                    loop.tune (frequency);

                    const auto x = impulseResponse (w, 48000);
                    const auto heard = fundamental (x, frequency, sampleRate);
                    EXPECT_LT (std::abs (measure::cents (heard, frequency)), 3.0)
                        << frequency << " Hz, cutoff " << fbCutoff << ", dispersion " << dispersion << (held ? " held" : " released")
                        << ": " << heard;
                }
}

// The pitch stays while a release moves the loop cutoff from its held to its released value.
TEST (WaveguideResonator, ReleaseKeepsThePitch)
{
    constexpr double sampleRate = 48000.0;
    struct Case
    {
        float frequency, cutoffOff, dispersion;
    };
    // The second case falls to a loop cutoff of twice the note with strong dispersion: the
    // loop's delay moves most there, and is followed sample by sample.
    for (const auto c : { Case { 440.0f, 2000.0f, 0.0f }, Case { 220.0f, 500.0f, 1.0f } })
    {
        Loop loop;
        auto& w = loop.waveguide;
        w.fbGainOn = w.fbGainOff = 0.9995f;
        w.fbCutoffOn = 8000.0f;
        w.fbCutoffOff = c.cutoffOff;
        w.dispersion = c.dispersion;
        w.gateCoefficient = 1.0f - std::exp (-1.0f / (0.05f * (float) sampleRate));
        loop.tune (c.frequency);

        impulseResponse (w, 4800);
        w.gateTarget = 0.0f;
        const auto x = render (w, 24000, [] (int) { return 0.0f; });
        const auto early = measure::dominantFrequency (x.data(), 4800, sampleRate, 0.8 * c.frequency, 1.25 * c.frequency);
        const auto late = measure::dominantFrequency (x.data() + 19200, 4800, sampleRate, 0.8 * c.frequency, 1.25 * c.frequency);
        EXPECT_LT (std::abs (measure::cents (early, c.frequency)), 3.0) << c.frequency << " Hz: " << early;
        EXPECT_LT (std::abs (measure::cents (late, c.frequency)), 3.0) << c.frequency << " Hz: " << late;
    }
}

// With no feedback at the right end nothing may sound once the reflections from the left
// end have passed: a tap that reads the line's oldest slot would put the excitation back
// some 50 ms later.
TEST (WaveguideResonator, PickupNearTheExcitationHasNoLateEcho)
{
    for (auto offset : { 0.0f, 0.5f, 1.5f, -0.5f, -1.5f }) // samples from the excitation point
    {
        Loop loop;
        auto& w = loop.waveguide;
        w.fbGainOn = w.fbGainOff = 0.0f;
        w.rawInPos = 0.4f;
        loop.tune (200.0f);
        w.rawOutPos = 0.4f + offset / w.halfLengthTarget;
        loop.tune (200.0f);

        const auto x = impulseResponse (w, 4800);
        const auto early = measure::peak (x.data(), 480);
        const auto late = measure::peak (x.data() + 1200, 3600); // 25 to 100 ms
        EXPECT_GT (early, 0.1) << offset;
        EXPECT_LT (late, 1.0e-6) << offset;
    }
}

TEST (WaveguideResonator, FullFeedbackStaysBoundedOnNoise)
{
    for (auto frequency : { 30.0f, 440.0f, 1900.0f, 8000.0f })
        for (auto dispersion : { 0.0f, 1.0f })
        {
            Loop loop;
            auto& w = loop.waveguide;
            w.fbGainOn = 1.0f;
            w.fbCutoffOn = 20000.0f;
            w.dispersion = dispersion;
            loop.tune (frequency);

            std::minstd_rand random (3);
            std::uniform_real_distribution<float> noise (-0.1f, 0.1f);
            const auto x = render (w, 48000 * 4, [&] (int) { return noise (random); });
            const auto n = (int) x.size();
            ASSERT_TRUE (measure::allFinite (x.data(), n)) << frequency << " " << dispersion;
            // A lossless loop may only gather the noise like a random walk, not grow exponentially.
            const auto second = measure::rms (x.data() + 48000, 48000), last = measure::rms (x.data() + n - 48000, 48000);
            EXPECT_LT (measure::peak (x.data(), n), 100.0) << frequency << " " << dispersion;
            EXPECT_LT (last, 2.0 * second) << frequency << " " << dispersion;
        }
}

// The host's block size is no part of the sound: the loop's per-block check must leave a held
// note and its release exactly where a check at other boundaries leaves them.
TEST (WaveguideResonator, ReleaseIsTheSameAtEveryBlockSize)
{
    constexpr double rate = 48000.0;
    constexpr int noteOff = 24000, length = 48000;
    const auto play = [] (int blockSize) {
        test::Renderer r (rate, blockSize);
        r.set ("src0_type", 1);           // Wavetable
        r.set ("src0_Wavetable_wave", 2); // Saw
        r.set ("res0_type", 2);           // Waveguide
        r.set ("mtx_g_0_0", 1.0f);
        r.prepare (rate, blockSize);
        r.noteOn (0, 57);
        r.noteOff (noteOff, 57);
        return r.render (length);
    };

    const auto reference = play (4096);
    ASSERT_GT (measure::peak (reference.getReadPointer (0, noteOff), length - noteOff), 0.1);
    for (const auto blockSize : { 1, 64, 256 })
    {
        const auto heard = play (blockSize);
        for (int ch = 0; ch < 2; ++ch)
        {
            double worst = 0.0;
            for (int i = 0; i < length; ++i)
                worst = std::max (worst, (double) std::abs (heard.getSample (ch, i) - reference.getSample (ch, i)));
            EXPECT_LT (worst, 1.0e-6) << "blocks of " << blockSize << ", channel " << ch;
        }
    }
}


// A string in the top octave rings as long and as loud at every rate. Its loop is 21 samples
// at 44.1 kHz and 92 at 192 kHz: a loop filter whose loss at the note strays near the Nyquist,
// or a pluck and a pickup pushed toward the middle by the short lines, differ by rate.
TEST (WaveguideResonator, TopOctaveRingsAlikeAtEveryRate)
{
    struct Setting
    {
        float gain, cutoff, inPos, outPos;
    };
    for (const auto setting :
         { Setting { 0.995f, 8000.0f, 0.12f, 0.85f }, Setting { 0.97f, 2500.0f, 0.12f, 0.85f }, Setting { 0.995f, 6000.0f, 0.2f, 0.5f } })
        for (const auto frequency : { 1046.5f, 2093.0f })
        {
            SCOPED_TRACE (testing::Message() << frequency << " Hz, feedback " << setting.gain << ", cutoff " << setting.cutoff);
            std::vector<double> decays, levels;
            for (const auto rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
            {
                Loop loop (rate);
                loop.waveguide.fbGainOn = setting.gain;
                loop.waveguide.fbCutoffOn = setting.cutoff;
                loop.waveguide.rawInPos = setting.inPos;
                loop.waveguide.rawOutPos = setting.outPos;
                loop.tune (frequency);

                // Driven at the note, then let go: the level a held source at its pitch gets out
                // of the string, and how long the note rings on after it.
                const auto w = 2.0 * juce::MathConstants<double>::pi * frequency / rate;
                const auto end = (int) (0.5 * rate);
                const auto out = render (loop.waveguide, 2 * end, [w, end] (int i) { return i < end ? (float) std::sin (w * i) : 0.0f; });
                levels.push_back (20.0 * std::log10 (measure::rms (out.data() + (int) (0.3 * rate), (int) (0.2 * rate))));
                decays.push_back (decayTimeConstant (out, rate, 0.55, 0.75, (int) (0.02 * rate)));
            }
            for (size_t i = 1; i < decays.size(); ++i)
            {
                EXPECT_NEAR (decays[i] / decays[0], 1.0, 0.15) << "decay, rate " << i;
                EXPECT_NEAR (levels[i], levels[0], 1.5) << "level, rate " << i;
            }
        }
}

// A dispersive string spreads its partials alike at every rate: the same coefficient in its
// all-passes spreads them about as the cube of the rate less as the rate rises.
TEST (WaveguideResonator, DispersionSpreadsPartialsAlikeAtEveryRate)
{
    for (const auto amount : { 0.1f, 0.35f })
        for (const auto frequency : { 523.25f, 2093.0f })
        {
            SCOPED_TRACE (testing::Message() << frequency << " Hz, dispersion " << amount);
            std::vector<double> stretches;
            for (const auto rate : { 48000.0, 44100.0, 96000.0, 192000.0 })
            {
                Loop loop (rate);
                loop.waveguide.dispersion = amount;
                loop.waveguide.fbGainOn = 0.999f;
                loop.waveguide.fbCutoffOn = 20000.0f;
                loop.tune (frequency);
                const auto x = impulseResponse (loop.waveguide, (int) rate);
                const auto first = measure::dominantFrequency (x.data(), (int) x.size(), rate, 0.9 * frequency, 1.1 * frequency);
                const auto fourth = measure::dominantFrequency (x.data(), (int) x.size(), rate, 3.6 * frequency, 4.8 * frequency);
                stretches.push_back (measure::cents (fourth, 4.0 * first));
            }
            for (size_t i = 1; i < stretches.size(); ++i)
                EXPECT_NEAR (stretches[i], stretches[0], 0.15 * std::abs (stretches[0]) + 2.0)
                    << "fourth partial's stretch in cents, rate " << i;
        }
}
