/*
 * Sends a 220 Hz sine through source type 4 and resonator type 0 at unit matrix gain, then checks
 * the output level and that rendering allocates nothing.
 */
#include <gtest/gtest.h>

#include "AudioMeasure.h"
#include "Renderer.h"

TEST (MainRoadSmoke, InputThroughPassthroughReachesOutput)
{
    test::Renderer r;
    r.set ("src0_type", 4);
    r.set ("src0_Input L_attack", 0.0f);
    r.set ("res0_type", 0);
    r.set ("mtx_g_0_0", 1.0f);
    r.prepare (44100.0, 512); // the voices copy their parameters when prepared
    // Only channel 0 carries signal, a sine of amplitude 0.25 indexed by sample k.
    r.input = [] (int c, juce::int64 k) { return c == 0 ? 0.25f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * k / 44100.0) : 0.0f; };
    r.noteOn (0, 60);
    auto out = r.render (4096);
    // Only the second half, samples 2048 to 4095, is measured.
    EXPECT_GT (measure::peak (out.getReadPointer (0, 2048), 2048), 0.3);
    EXPECT_EQ (r.audioThreadAllocations, 0);
}
