/*
 * Renders one wavetable sine note through a passthrough resonator with test::Renderer. It checks
 * the note's pitch, its level, the silence after release, when the voice is freed, and that the
 * audio thread allocated nothing.
 */
#include <gtest/gtest.h>

#include "AudioMeasure.h"
#include "Renderer.h"

TEST (SourcesEndToEnd, WavetableNoteThroughPassthroughSoundsAtItsPitchAndStopsAfterRelease)
{
    constexpr double rate = 48000.0;
    test::Renderer r (rate, 512);
    r.set ("src0_type", 1);           // Wavetable
    r.set ("src0_Wavetable_wave", 0); // Sine
    r.set ("src0_Wavetable_attack", 0.0f);
    r.set ("src0_Wavetable_release", 0.1f);
    r.set ("res0_type", 0); // Passthrough
    r.set ("mtx_g_0_0", 1.0f);
    r.prepare (rate, 512); // the voices copy their parameters when prepared

    // The note off comes at 0.5 s, and the 0.1 s release ends 4800 samples later. freedAfter is
    // 0.2 s, which is 9600 samples of quiet.
    constexpr int noteOff = 24000, releaseEnd = noteOff + 4800, freedAfter = (int) (0.2 * rate);
    r.noteOn (0, 69);
    r.noteOff (noteOff, 69);

    // Stops 1024 samples before the voice would be freed, so it is still active here.
    const auto held = r.render (releaseEnd + freedAfter - 1024);
    EXPECT_EQ (r.activeVoices(), 1);
    for (int ch = 0; ch < 2; ++ch)
    {
        const auto* x = held.getReadPointer (ch);
        // Skips the first 4800 samples (0.1 s) and measures up to the note off; note 69 is 440 Hz.
        EXPECT_NEAR (measure::dominantFrequency (x + 4800, noteOff - 4800, rate, 100.0, 2000.0), 440.0, 0.1) << ch;
        EXPECT_GT (measure::peak (x + 4800, noteOff - 4800), 0.1) << ch;
        // The release ends the sound; the voice only waits for its quiet time.
        EXPECT_LT (measure::peak (x + releaseEnd + 480, freedAfter - 1024 - 480), 1.0e-4) << ch;
    }

    const auto after = r.render (2048);
    // These 2048 samples cross the freeing point, so the voice is gone and the last 512 samples
    // are exactly zero.
    EXPECT_EQ (r.activeVoices(), 0);
    EXPECT_EQ (measure::peak (after.getReadPointer (0, 1536), 512), 0.0);
    EXPECT_EQ (r.audioThreadAllocations, 0);
}
