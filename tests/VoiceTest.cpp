#include <gtest/gtest.h>

#include "AudioMeasure.h"
#include "Renderer.h"

namespace
{
constexpr int inputLeft = 4;
constexpr int noise = 2;

float sine (int channel, juce::int64 k)
{
    return channel == 0 ? 0.25f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * (double) k / 44100.0) : 0.0f;
}

// Source slot 0 plays `type` with the given envelope straight into a passthrough row at
// about 0 dB. Set before preparing: the voices take their parameter copies then.
void playThroughPassthrough (test::Renderer& r, int type, float attack, float release, float sustain = 1.0f)
{
    const auto prefix = juce::String ("src0_") + (type == inputLeft ? "Input L" : "Noise");
    r.set ("src0_type", (float) type);
    r.set (prefix + "_attack", attack);
    r.set (prefix + "_decay", 0.01f);
    r.set (prefix + "_sustain", sustain);
    r.set (prefix + "_release", release);
    r.set ("res0_type", 0);
    r.set ("mtx_g_0_0", 60.0f / 66.0f);
    r.prepare (r.sampleRate, r.hostBlockSize);
}
} // namespace

TEST (VoiceAllocation, LimitOfThreeStealsTheOldestOfTheFirstThree)
{
    test::Renderer r;
    r.set ("numVoices", 3);
    playThroughPassthrough (r, noise, 0.0f, 0.1f);
    r.noteOn (0, 60);
    r.noteOn (10, 62);
    r.noteOn (20, 64);
    r.noteOn (600, 65);
    r.render (1024);

    EXPECT_EQ (r.voice (0).getCurrentlyPlayingNote(), 65);
    EXPECT_EQ (r.voice (1).getCurrentlyPlayingNote(), 62);
    EXPECT_EQ (r.voice (2).getCurrentlyPlayingNote(), 64);
    for (int v = 3; v < 8; ++v)
        EXPECT_FALSE (r.voice (v).isVoiceActive()) << v;

    // Voices beyond a lowered limit play on; new notes only take the first one.
    r.set ("numVoices", 1);
    r.noteOn (1100, 67);
    r.render (512);
    EXPECT_EQ (r.voice (0).getCurrentlyPlayingNote(), 67);
    EXPECT_EQ (r.voice (1).getCurrentlyPlayingNote(), 62);
    EXPECT_EQ (r.voice (2).getCurrentlyPlayingNote(), 64);
}

TEST (VoiceAllocation, LimitNeverDropsBelowOneVoice)
{
    test::Renderer r;
    playThroughPassthrough (r, noise, 0.0f, 0.1f);
    r.setRaw ("numVoices", 0.0f);
    r.noteOn (0, 60);
    r.noteOn (100, 62);
    r.render (512);
    EXPECT_EQ (r.voice (0).getCurrentlyPlayingNote(), 62);
    EXPECT_EQ (r.activeVoices(), 1);
}

TEST (VoiceNote, FrequencyFollowsEqualTemperament)
{
    for (auto [note, hz] :
         { std::pair { 69, 440.0f }, std::pair { 60, 261.6256f }, std::pair { 0, 8.175799f }, std::pair { 127, 12543.85f } })
        EXPECT_NEAR (SynthVoice::noteToFrequency (note), hz, hz * 1.0e-6f) << note;

    test::Renderer r;
    r.noteOn (0, 69);
    r.render (512);
    EXPECT_EQ (r.voice (0).targetFrequency, 440.0f);
    EXPECT_EQ (r.voice (0).currentFrequency, 440.0f);
    EXPECT_EQ (r.voice (0).resonatorSlots[2].noteFrequency, 440.0f);
}

TEST (VoiceNote, VelocityScalesLevelAndCutoffWithinLimits)
{
    struct Case
    {
        double rate;
        float cutoff, velLevel, velCutoff;
        int velocity;
        float level, scaledCutoff;
    };
    const Case cases[] = {
        { 44100.0, 20000.0f, 0.0f, 0.0f, 64, 1.0f, 20000.0f },           // no velocity amounts
        { 44100.0, 20000.0f, 1.0f, 0.0f, 64, 64.0f / 127.0f, 20000.0f }, // level follows velocity
        { 44100.0, 1000.0f, 0.0f, 1.0f, 1, 1.0f, 20.0f },                // 7.9 Hz raised to 20 Hz
        { 44100.0, 1000.0f, 0.5f, 0.5f, 127, 1.0f, 1000.0f },            // full velocity changes nothing
        { 32000.0, 20000.0f, 0.0f, 0.0f, 100, 1.0f, 15680.0f },          // 0.49 of the rate
    };
    for (const auto& c : cases)
    {
        test::Renderer r (c.rate);
        r.set ("src0_type", (float) noise);
        r.set ("src0_Noise_cutoff", c.cutoff);
        r.set ("src0_Noise_velLevel", c.velLevel);
        r.set ("src0_Noise_velCutoff", c.velCutoff);
        r.prepare (c.rate, 512);
        r.noteOn (0, 60, (float) c.velocity / 127.0f);
        r.render (512);
        const auto& source = *r.voice (0).sourceSlots[0].selected();
        EXPECT_NEAR (source.smoothedLevel.getTargetValue(), c.level, 1.0e-6f) << c.velocity;
        EXPECT_NEAR (source.smoothedCutoff.getTargetValue(), c.scaledCutoff, 0.01f) << c.velocity;
        EXPECT_FALSE (source.smoothedCutoff.isSmoothing()) << "a note starts at its values";
    }
}

TEST (VoiceNote, PortamentoGlidesFromTheSecondNoteOfAVoice)
{
    for (const auto milliseconds : { 0.5f, 100.0f })
    {
        test::Renderer r;
        r.set ("numVoices", 1);
        playThroughPassthrough (r, noise, 0.0f, 0.01f);
        r.setRaw ("portamento", milliseconds); // 0.5 ms is below the knob's 1 ms step
        r.noteOn (0, 60);
        r.render (512);
        EXPECT_EQ (r.voice (0).currentFrequency, SynthVoice::noteToFrequency (60)) << "a first note never glides";

        // The stolen voice fades for 220 samples, then the note begins at 1244, inside the
        // engine's sub-block that ends at 1248.
        r.noteOn (1024, 72);
        r.render (1248 - 512);
        const auto from = SynthVoice::noteToFrequency (60);
        const auto to = SynthVoice::noteToFrequency (72);
        if (milliseconds < 1.0f)
        {
            EXPECT_EQ (r.voice (0).currentFrequency, to);
            continue;
        }
        EXPECT_EQ (r.voice (0).currentFrequency, from) << "the glide starts at the next sub-block";

        r.render (512);
        const auto a = std::exp (-(512.0 / 44100.0) / 0.1);
        const auto expected = std::exp (std::log ((double) from) + (std::log ((double) to) - std::log ((double) from)) * (1.0 - a));
        EXPECT_NEAR (r.voice (0).currentFrequency, expected, 1.0e-3);
        EXPECT_NEAR (r.voice (0).sourceSlots[0].selected() != nullptr ? r.voice (0).resonatorSlots[0].noteFrequency : 0.0f, expected,
                     1.0e-3);

        r.render (44100);
        EXPECT_EQ (r.voice (0).currentFrequency, to) << "close enough snaps onto the target";
    }
}

// The old note of a stolen voice fades out linearly over 220 samples (5 ms at 44.1 kHz)
// and the new note begins when the fade ends. A note that steals the voice again during the
// fade continues the fade from the gain it has reached instead of bringing the old sound
// back to full level, and begins at the same sample.
TEST (VoiceNote, StealFadesTheOldSoundOutOverFiveMilliseconds)
{
    const auto prepared = [] (test::Renderer& r) {
        r.set ("numVoices", 1);
        r.input = sine;
        playThroughPassthrough (r, inputLeft, 0.0f, 1.0f);
        r.noteOn (0, 60);
    };
    // What a steal at 1000 releases, heard without a fade.
    test::Renderer reference;
    prepared (reference);
    reference.noteOff (1000, 60);
    const auto released = reference.render (1219);

    for (const auto& steals : { std::vector<int> { 1000 }, std::vector<int> { 1000, 1110 }, std::vector<int> { 1000, 1110, 1218 } })
    {
        test::Renderer r;
        prepared (r);
        for (size_t k = 0; k < steals.size(); ++k)
            r.noteOn (steals[k], 62 + (int) k);
        const auto out = r.render (1219);
        ASSERT_GT (measure::peak (released.getReadPointer (0, 1000), 219), 0.1);
        for (int k = 0; k < 219; ++k)
            ASSERT_NEAR (out.getSample (0, 1000 + k), released.getSample (0, 1000 + k) * (1.0f - (float) k / 220.0f), 1.0e-5f)
                << "sample " << 1000 + k << ", " << steals.size() << " steals";
        EXPECT_TRUE (r.voice (0).fadePending);

        r.render (1);
        EXPECT_FALSE (r.voice (0).fadePending);
        EXPECT_EQ (r.voice (0).getCurrentlyPlayingNote(), 62 + (int) steals.size() - 1);
    }
}

TEST (VoiceNote, NoteOnAnIdleVoiceSoundsAtItsSample)
{
    test::Renderer r;
    r.input = sine;
    playThroughPassthrough (r, inputLeft, 0.0f, 0.0f);
    r.input = [] (int, juce::int64) { return 0.5f; };
    r.noteOn (300, 60);
    const auto out = r.render (512);
    EXPECT_EQ (out.getSample (0, 299), 0.0f);
    EXPECT_NE (out.getSample (0, 300), 0.0f);
}

TEST (VoiceNote, RestartFromALastSampleDecaysItsOffset)
{
    test::Renderer r;
    r.voice (0).lastOutput[0] = 0.5f;
    r.voice (0).lastOutput[1] = -0.5f;
    r.noteOn (0, 60); // every source slot is off: only the offset sounds
    const auto out = r.render (512);
    EXPECT_FLOAT_EQ (out.getSample (0, 0), 0.5f);
    EXPECT_FLOAT_EQ (out.getSample (1, 0), -0.5f);
    EXPECT_NEAR (out.getSample (0, 110), 0.5 * std::exp (-110.0 / 110.25), 1.0e-6);
}

TEST (VoiceRelease, NewSampleRateEndsEveryNoteWithoutTail)
{
    test::Renderer r;
    playThroughPassthrough (r, noise, 0.0f, 1.0f);
    r.noteOn (0, 60);
    r.noteOn (0, 64);
    r.render (512);
    ASSERT_EQ (r.activeVoices(), 2);
    r.prepare (48000.0, 512);
    EXPECT_EQ (r.activeVoices(), 0);
    const auto out = r.render (512);
    EXPECT_EQ (measure::peak (out.getReadPointer (0), 512), 0.0);
}

TEST (VoiceRelease, FreedAtTheEndOfTheEighteenthQuietBlock)
{
    test::Renderer r;
    playThroughPassthrough (r, inputLeft, 0.0f, 0.0f); // no host input: silent
    r.noteOn (0, 60);
    r.noteOff (512, 60);
    r.render (512 * 18); // one sounding block, then 17 quiet: 8704 samples
    EXPECT_TRUE (r.voice (0).isVoiceActive());
    r.render (512); // 9216 > 8820
    EXPECT_FALSE (r.voice (0).isVoiceActive());
}

TEST (VoiceRelease, VoiceWithoutSourcesIsFreedWhileItsKeyIsHeld)
{
    test::Renderer r;
    r.noteOn (0, 60);
    r.render (512 * 17);
    EXPECT_TRUE (r.voice (0).isVoiceActive());
    r.render (512);
    EXPECT_FALSE (r.voice (0).isVoiceActive());
}

TEST (VoiceRelease, SustainAtZeroStillHoldsTheVoice)
{
    test::Renderer r;
    playThroughPassthrough (r, inputLeft, 0.0f, 0.0f, 0.0f);
    r.noteOn (0, 60);
    r.render (2 * 44100);
    EXPECT_TRUE (r.voice (0).isVoiceActive());
}

// A note-off (or all-notes-off) that reaches a stealing note during its fade ends that note:
// lost, it would let the note begin afterwards and hold forever.
TEST (VoiceRelease, NoteEndedDuringTheFadeIsReleasedNotHeld)
{
    enum class End { noteOff, allNotesOff, allSoundOff };
    for (const auto end : { End::noteOff, End::allNotesOff, End::allSoundOff })
    {
        test::Renderer r;
        r.set ("numVoices", 1);
        playThroughPassthrough (r, noise, 0.0f, 0.05f);
        r.noteOn (0, 60);
        r.noteOn (2048, 62);
        if (end == End::noteOff)
            r.noteOff (2148, 62);
        else
            r.controller (2148, end == End::allNotesOff ? 123 : 120, 0, 7);
        r.render (2048 + 220 + 2205);
        EXPECT_TRUE (r.voice (0).isVoiceActive());
        EXPECT_EQ (r.voice (0).getCurrentlyPlayingNote(), 62);
        r.render (8820 + 4096); // 0.2 s of quiet after the release, with room for the DC tail
        EXPECT_FALSE (r.voice (0).isVoiceActive()) << (int) end;
    }
}

TEST (VoiceRelease, AllNotesOffOnAnyChannelReleasesEveryVoice)
{
    for (const auto number : { 120, 123 })
    {
        test::Renderer r;
        playThroughPassthrough (r, noise, 0.0f, 0.01f);
        r.noteOn (0, 60, 1.0f, 1);
        r.noteOn (0, 64, 1.0f, 2);
        r.controller (1024, number, 0, 9);
        r.render (1024);
        EXPECT_EQ (r.activeVoices(), 2);
        // Release, the DC blocker's fading tail, then 0.2 s of quiet.
        r.render (441 + 8820 + 8192);
        EXPECT_EQ (r.activeVoices(), 0) << number;
        EXPECT_EQ (r.processor.getModEngine().heldNotes, 0);
    }
}

namespace
{
constexpr int waveguide = 2;
constexpr float zeroDb = 60.0f / 66.0f; // a matrix gain knob at 0 dB

juce::String waveguideId (int slot, const char* name)
{
    return "res" + juce::String (slot) + "_Waveguide_" + name;
}

// A 32-sample burst of host input at the start, then silence.
float burst (int channel, juce::int64 k)
{
    return channel == 0 && k < 32 ? 0.5f : 0.0f;
}

double rmsOf (const juce::AudioBuffer<float>& out, int from, int to)
{
    return measure::rms (out.getReadPointer (0, from), to - from);
}
} // namespace

// The source's filter shapes what the voice plays: a 5 kHz input through a source whose
// low-pass sits at 5 kHz (-3 dB at resonance 0.707) and at 500 Hz (two poles, 40 dB down a
// decade above), against the same input with the filter at 20 kHz.
TEST (VoiceRender, SourceFilterIsInThePath)
{
    const auto level = [] (float cutoff) {
        test::Renderer r;
        r.set ("src0_Input L_cutoff", cutoff);
        r.input = [] (int channel, juce::int64 k) {
            return channel == 0 ? 0.25f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 5000.0 * (double) k / 44100.0) : 0.0f;
        };
        playThroughPassthrough (r, inputLeft, 0.0f, 0.0f);
        r.noteOn (0, 60);
        const auto out = r.render (8192);
        return rmsOf (out, 4096, 8192);
    };
    const auto open = level (20000.0f);
    ASSERT_GT (open, 0.05);
    EXPECT_NEAR (level (5000.0f) / open, std::sqrt (0.5), 0.02);
    EXPECT_LT (level (500.0f) / open, 0.015);
}

// A note-off closes the resonators' gates, so the released feedback takes over: a string
// that would ring for seconds while held dies within the release time once the key is up.
TEST (VoiceRender, NoteOffHandsTheResonatorToItsReleaseDamping)
{
    const auto play = [] (bool release) {
        test::Renderer r;
        r.set ("res0_type", (float) waveguide);
        r.set (waveguideId (0, "fbGainOn"), 0.999f);
        r.set (waveguideId (0, "fbGainOff"), 0.5f);
        r.set (waveguideId (0, "noteRel"), 10.0f);
        r.input = burst;
        playThroughPassthrough (r, inputLeft, 0.0f, 0.0f);
        r.set ("res0_type", (float) waveguide);
        r.prepare (r.sampleRate, r.hostBlockSize);
        r.noteOn (0, 60);
        if (release)
            r.noteOff (4410, 60);
        return r.render (13230);
    };
    const auto held = play (false), released = play (true);
    ASSERT_GT (rmsOf (held, 8820, 13230), 0.3 * rmsOf (held, 2205, 4410)) << "held, the string rings on";
    EXPECT_LT (rmsOf (released, 8820, 13230), 1.0e-3 * rmsOf (held, 8820, 13230));
}

// A note that restarts a ringing voice starts from silent resonators and a cleared matrix:
// neither the strings' own ringing nor the matrix's last outputs (row 0 feeds row 1) may
// carry the old note into the new one, which here has no excitation of its own.
TEST (VoiceRender, NoteStartResetsResonatorsAndMatrix)
{
    test::Renderer r;
    r.set ("numVoices", 1);
    for (int slot : { 0, 1 })
    {
        r.set ("res" + juce::String (slot) + "_type", (float) waveguide);
        r.set (waveguideId (slot, "fbGainOn"), 0.9999f);
        r.set (waveguideId (slot, "fbGainOff"), 0.9999f);
    }
    r.set ("mtx_g_1_4", zeroDb);
    r.input = burst;
    playThroughPassthrough (r, inputLeft, 0.0f, 0.0f);
    r.set ("res0_type", (float) waveguide);
    r.prepare (r.sampleRate, r.hostBlockSize);

    r.noteOn (0, 60);
    r.noteOn (4410, 60 + 7); // stolen: the new note begins after the 220-sample fade
    const auto out = r.render (4410 + 220 + 8820);
    const auto before = rmsOf (out, 2205, 4410);
    ASSERT_GT (before, 0.01);
    EXPECT_LT (rmsOf (out, 4630 + 441, 4630 + 8820), 1.0e-4 * before);
}

// Per-voice modulation reaches a note that starts on an idle voice in its first block: an
// envelope that opens the source's low-pass at rest (the copy reads 1 - envelope) lets a
// 2 kHz input through from the note's first sample, although the knob sits at 20 Hz.
TEST (VoiceRender, NoteOnAnIdleVoiceHearsItsModulationAtOnce)
{
    test::Renderer r;
    const juce::String target = "src0_Input L_cutoff";
    auto& choice = dynamic_cast<juce::AudioParameterChoice&> (*r.processor.apvts.getParameter ("mod0_target"));
    ASSERT_GT (choice.choices.indexOf (target), 0);
    r.set ("mod0_target", (float) choice.choices.indexOf (target));
    r.set ("mod0_type", 1.0f);
    r.set ("mod0_attack", 1.0f);
    r.set ("mod0_decay", 0.0f);
    r.set ("mod0_sustain", 1.0f);
    r.set ("mod0_amount", 1.0f);
    r.set ("mod0_polarity", 1.0f);
    r.set (target, 20.0f);
    r.input = [] (int channel, juce::int64 k) {
        return channel == 0 ? 0.25f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 2000.0 * (double) k / 44100.0) : 0.0f;
    };
    playThroughPassthrough (r, inputLeft, 0.0f, 0.0f);
    r.noteOn (100, 60);
    const auto out = r.render (512);
    EXPECT_GT (rmsOf (out, 200, 512), 0.5 * 0.25 / std::sqrt (2.0)) << "the main mix's centre pan takes 3 dB";
}

// A global slot rings at its own "res<i>_globalFreq", whatever note excites it.
TEST (VoiceRender, GlobalSlotTunesToItsOwnFrequency)
{
    for (auto frequency : { 150.0f, 370.0f }) // away from the 110 Hz a slot holds before any note
    {
        test::Renderer r;
        r.set ("res0_global", 1.0f);
        r.set ("res0_globalFreq", frequency);
        r.set (waveguideId (0, "fbGainOn"), 0.999f);
        r.input = burst;
        playThroughPassthrough (r, inputLeft, 0.0f, 0.0f);
        r.set ("res0_type", (float) waveguide);
        r.prepare (r.sampleRate, r.hostBlockSize);
        r.noteOn (0, 60);
        const auto out = r.render (44100);
        const auto heard = measure::dominantFrequency (out.getReadPointer (0, 2205), 32768, 44100.0, 0.7 * frequency, 1.4 * frequency);
        EXPECT_LT (std::abs (measure::cents (heard, frequency)), 5.0) << frequency << " Hz heard as " << heard;
    }
}

// Global slots feeding each other hear each other one sample late, in either direction:
// the slot that is fed plays exactly what its feeder played a sample before.
TEST (VoiceRender, GlobalSlotsFeedEachOtherOneSampleLate)
{
    struct Case
    {
        int fed, feeder;
    };
    for (const auto c : { Case { 1, 0 }, Case { 0, 1 } })
    {
        const auto play = [c] (int heard) {
            test::Renderer r;
            for (int slot : { 0, 1 })
            {
                r.set ("res" + juce::String (slot) + "_global", 1.0f);
                r.set ("mtx_level_" + juce::String (slot), slot == heard ? 0.0f : -60.0f);
            }
            r.set ("mtx_g_0_0", 0.0f);
            r.set ("mtx_g_" + juce::String (c.feeder) + "_0", zeroDb);
            r.set ("mtx_g_" + juce::String (c.fed) + "_" + juce::String (4 + c.feeder), zeroDb);
            r.input = [] (int channel, juce::int64 k) {
                return channel == 0 && k == 100 ? 0.1f : 0.0f;
            }; // small: the rows' soft clip stays linear
            playThroughPassthrough (r, inputLeft, 0.0f, 0.0f);
            r.set ("res1_type", 0.0f);
            r.set ("mtx_g_0_0", c.feeder == 0 ? zeroDb : 0.0f);
            r.prepare (r.sampleRate, r.hostBlockSize);
            r.noteOn (0, 60);
            return r.render (512);
        };
        const auto feeder = play (c.feeder), fed = play (c.fed);
        const auto peak = measure::peak (feeder.getReadPointer (0), 512);
        ASSERT_GT (peak, 0.03);
        double late = 0.0, same = 0.0;
        for (int k = 1; k < 512; ++k)
        {
            late = std::max (late, (double) std::abs (fed.getSample (0, k) - feeder.getSample (0, k - 1)));
            same = std::max (same, (double) std::abs (fed.getSample (0, k) - feeder.getSample (0, k)));
        }
        EXPECT_LT (late, 2.0e-3 * peak) << c.feeder << " into " << c.fed;
        EXPECT_GT (same, 0.1 * peak) << c.feeder << " into " << c.fed;
    }
}
