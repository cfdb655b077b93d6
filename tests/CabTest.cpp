/*
 * Tests for the cabinet effect: its parameter list, per-side convolution with the bundled cabinet
 * responses, gain, mono blocks and bypass, the crossfade on a selection change, decoding files to
 * one channel with resampling, rate changes served from the shared cache, and the lifetime of the
 * load thread. Most tests bind a CabAdapter to an EffectHost parameter tree, change values with
 * host.set, and call finishLoading before process so that pending loads are in place when audio
 * runs. Output is checked against ImpulseResponseCache decodes of the same rows with worstError.
 */
#include <gtest/gtest.h>

#include "EffectHost.h"
#include "ResponseSwap.h"
#include "effects/Cab.h"
#include "effects/ConvolReverb.h"
#include "effects/ImpulseLoadThread.h"
#include "effects/ImpulseResponseCache.h"
#include "effects/ImpulseResponseLoader.h"
#include "resources/BinaryData.h"

namespace
{
const juce::String cabPrefix = "bus_fx1_Cab";

ParameterList cabParameters()
{
    ParameterList parameters;
    // The count 19 becomes the upper end of both IR selectors, as the range test checks.
    Cab::addParameters (parameters, cabPrefix, 19);
    return parameters;
}

juce::AudioBuffer<float> cabinet (int row, double rate)
{
    // Rows are zero-based while resource names are one-based and two digits wide, so row 4 gives
    // "Cab_05_wav".
    const auto name = "Cab_" + juce::String (row + 1).paddedLeft ('0', 2) + "_wav";
    // The pointer from the cache is dereferenced unchecked, so the named resource must decode at
    // this rate.
    return *ImpulseResponseCache::get (name, rate, ImpulseResponseCache::Form::mono);
}

// Output of one channel for a unit impulse against the expected response, over n samples.
double worstError (const juce::AudioBuffer<float>& out, int ch, const juce::AudioBuffer<float>& response, float gain, int n)
{
    double worst = 0.0;
    for (int i = 0; i < n; ++i)
    {
        // Past the end of the response the expected value is zero, so an n longer than the
        // response also checks that the tail is silent.
        const auto expected = i < response.getNumSamples() ? gain * response.getSample (0, i) : 0.0f;
        worst = std::max (worst, (double) std::abs (out.getSample (ch, i) - expected));
    }
    return worst;
}

class CabFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The rate matches the 48 kHz decodes that the tests compare against.
        cab.prepare (48000.0, 2, 512);
        cab.assignParameters (host.tree, cabPrefix);
    }

    // Selections made so far installed, then one block.
    juce::AudioBuffer<float> run (juce::AudioBuffer<float> block)
    {
        // Without this the block could still be convolved with the responses that were installed
        // before the latest host.set calls.
        cab.dsp.finishLoading();
        cab.process (block);
        return block;
    }

    // Declared before cab, so the parameter tree exists when SetUp binds to it and is destroyed
    // after the cabinet that refers to it.
    EffectHost host { cabParameters() };
    CabAdapter cab;
};

std::unique_ptr<juce::AudioFormatReader> readerOn (juce::MemoryBlock& bytes, const juce::AudioBuffer<float>& content, double rate)
{
    {
        juce::WavAudioFormat wav;
        auto* stream = new juce::MemoryOutputStream (bytes, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream, rate, (unsigned int) content.getNumChannels(), 32, {}, 0));
        writer->writeFromAudioSampleBuffer (content, 0, content.getNumSamples());
    }
    juce::WavAudioFormat wav;
    // The input stream reads bytes in place, so the caller's block must outlive the returned
    // reader.
    return std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (new juce::MemoryInputStream (bytes, false), true));
}
} // namespace

TEST (CabParameters, DeclaresFourInOrderWithRangesAndDefaults)
{
    auto parameters = cabParameters();
    ASSERT_EQ (parameters.size(), 4u);
    const char* ids[] = { "_Cab_On", "_Cab_IRL", "_Cab_IRR", "_Cab_Gain" };
    const char* names[] = { " Cab On", " Cab IR L", " Cab IR R", " Cab Gain" };
    // The right selector defaults to 2, so the two sides play different cabinets out of the box.
    const float lo[] = { 0, 1, 1, -24 }, hi[] = { 1, 19, 19, 24 }, def[] = { 1, 1, 2, 0 };
    for (size_t i = 0; i < 4; ++i)
    {
        auto& p = *parameters[i];
        EXPECT_EQ (p.getParameterID(), cabPrefix + ids[i]);
        EXPECT_EQ (p.getName (100), cabPrefix + names[i]);
        EXPECT_EQ (p.getVersionHint(), 1);
        EXPECT_EQ (p.getNormalisableRange().start, lo[i]);
        EXPECT_EQ (p.getNormalisableRange().end, hi[i]);
        // The default is stored normalised and is mapped back to plain units for comparison.
        EXPECT_FLOAT_EQ (p.convertFrom0to1 (p.getDefaultValue()), def[i]) << ids[i];
    }
    EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (parameters[0].get()), nullptr);
    EXPECT_NE (dynamic_cast<juce::AudioParameterInt*> (parameters[2].get()), nullptr);
    EXPECT_FLOAT_EQ (parameters[3]->getNormalisableRange().interval, 0.01f);
}

TEST_F (CabFixture, DefaultsConvolveLeftWithTheFirstAndRightWithTheSecondCabinet)
{
    EXPECT_EQ (cab.dsp.irNames[0], "Cab 01");
    EXPECT_EQ (cab.dsp.irResources[18], "Cab_19_wav");
    const auto out = run (unitImpulse (2, 8192));
    EXPECT_LT (worstError (out, 0, cabinet (0, 48000.0), 1.0f, 8192), 1.0e-5);
    EXPECT_LT (worstError (out, 1, cabinet (1, 48000.0), 1.0f, 8192), 1.0e-5);
    // A right side that had fallen back to the left cabinet would pass the line above's neighbour
    // but fail here.
    EXPECT_GT (worstError (out, 1, cabinet (0, 48000.0), 1.0f, 8192), 0.01); // the sides differ
}

TEST_F (CabFixture, SelectionGainAndMonoBlocks)
{
    host.set (cabPrefix + "_Cab_IRL", 5.0f);
    host.set (cabPrefix + "_Cab_IRR", 5.0f);
    host.set (cabPrefix + "_Cab_Gain", -24.0f);
    auto out = run (unitImpulse (2, 4096));
    // 10^(-24/20) = 10^(-1.2) ≈ 0.0631.
    const auto gain = std::pow (10.0f, -24.0f / 20.0f); // about 0.063
    EXPECT_LT (worstError (out, 0, cabinet (4, 48000.0), gain, 4096), 1.0e-6);
    EXPECT_LT (worstError (out, 1, cabinet (4, 48000.0), gain, 4096), 1.0e-6);

    // Out-of-range selections change nothing.
    host.set (cabPrefix + "_Cab_Gain", 0.0f);
    // Storing straight into the raw value skips the host's clamping, so checkParameters sees 0 and
    // 25, both outside 1..19, and keeps index 4 (cabinet 5) on both sides.
    cab.dsp.parameters[Cab::Params::irLeft].raw->store (0.0f);
    cab.dsp.parameters[Cab::Params::irRight].raw->store (25.0f);
    cab.dsp.checkParameters();
    EXPECT_EQ (cab.dsp.currentIR[0], 4);
    EXPECT_EQ (cab.dsp.currentIR[1], 4);

    // A one-channel block uses the left response only.
    juce::AudioBuffer<float> mono (1, 4096);
    mono.clear();
    mono.setSample (0, 0, 1.0f);
    // Without this the stereo run's convolution tail would add into the mono result.
    cab.prepare (48000.0, 2, 512); // drops the running state
    out = run (mono);
    EXPECT_LT (worstError (out, 0, cabinet (4, 48000.0), 1.0f, 4096), 1.0e-6);

    // Off: untouched.
    host.set (cabPrefix + "_Cab_On", 0.0f);
    auto block = unitImpulse (2, 64, 0.3f);
    out = run (block);
    // Sample 0 keeps the 0.3 impulse and sample 1 stays zero, so no convolution tail was added.
    EXPECT_EQ (out.getSample (0, 0), 0.3f);
    EXPECT_EQ (out.getSample (1, 1), 0.0f);
}

TEST_F (CabFixture, ASelectionChangeMidNoteCrossfadesInsteadOfCutting)
{
    cab.dsp.finishLoading();
    // Both selections change partway through the run, and the helper reports levels around the
    // moment the new engine takes over.
    const auto steps = swaptest::acrossASwap (cab, cab.dsp.core, 200, [this] {
        host.set (cabPrefix + "_Cab_IRL", 5.0f);
        host.set (cabPrefix + "_Cab_IRR", 9.0f);
    });
    ASSERT_TRUE (steps.swapped);
    ASSERT_GT (steps.steady, 0.0f);
    // The swap has to land near the output's peak, or a hard cut could pass this check unheard.
    EXPECT_GE (std::abs (steps.before), 0.9f * steps.peak) << "the swap fell where a cut would not be heard";
    // Swapping cabinets at once would step from the old one's output to the new one's first sample.
    EXPECT_LT (steps.atSwap, 1.5f * steps.steady) << "peak " << steps.peak;
}

// Decoding averages the channels, and x + (-x) is exactly zero in float arithmetic, so the
// magnitude can be required to be exactly 0.
TEST (CabDecoding, OppositeChannelsAverageToASilentSide)
{
    juce::AudioBuffer<float> opposite (2, 500);
    for (int i = 0; i < 500; ++i)
    {
        const auto x = 0.5f * std::sin (0.2f * (float) i);
        opposite.setSample (0, i, x);
        opposite.setSample (1, i, -x);
    }
    juce::MemoryBlock bytes;
    auto reader = readerOn (bytes, opposite, 48000.0);
    ASSERT_NE (reader, nullptr);
    const auto out = ImpulseResponseLoader::decodeMono (*reader, 48000.0);
    EXPECT_EQ (out.getNumChannels(), 1);
    EXPECT_EQ (out.getNumSamples(), 500);
    EXPECT_EQ (out.getMagnitude (0, out.getNumSamples()), 0.0f);
}

TEST (CabDecoding, ResamplesOnlyBeyondOneHertz)
{
    juce::AudioBuffer<float> noise (1, 100000);
    juce::Random random (5);
    for (int i = 0; i < noise.getNumSamples(); ++i)
        noise.setSample (0, i, random.nextFloat() - 0.5f);

    // Files within 1 Hz of 48 kHz keep all 100000 frames; 48002 Hz gives 100000·48000/48002 ≈
    // 99995.8, rounded up to 99996; 44100 Hz gives ≈ 108843.5, rounded up to 108844.
    for (const auto& [rate, frames] :
         { std::pair { 48001.0, 100000 }, std::pair { 47999.0, 100000 }, std::pair { 48002.0, 99996 }, std::pair { 44100.0, 108844 } })
    {
        juce::MemoryBlock bytes;
        auto reader = readerOn (bytes, noise, rate);
        EXPECT_EQ (ImpulseResponseLoader::decodeMono (*reader, 48000.0).getNumSamples(), frames) << rate;
    }
}

TEST_F (CabFixture, PrepareAtANewRateDecodesBothSidesForIt)
{
    cab.dsp.finishLoading();
    // The installed left response has the same length as the cache's 48 kHz decode of row 0.
    EXPECT_EQ (cab.dsp.getSideResponse (0)->getNumSamples(), cabinet (0, 48000.0).getNumSamples());
    cab.prepare (96000.0, 2, 256);
    cab.dsp.finishLoading();
    EXPECT_EQ (cab.dsp.getSideResponse (0)->getNumSamples(), cabinet (0, 96000.0).getNumSamples());
    EXPECT_EQ (cab.dsp.getSideResponse (1)->getNumSamples(), cabinet (1, 96000.0).getNumSamples());
    const auto out = run (unitImpulse (2, 16384));
    EXPECT_LT (worstError (out, 1, cabinet (1, 96000.0), 1.0f, 16384), 1.0e-5);

    // A new instance starts from the shared decode.
    const auto decodes = ImpulseResponseCache::decodeCount();
    CabAdapter another;
    another.prepare (96000.0, 2, 256);
    another.dsp.finishLoading();
    EXPECT_EQ (ImpulseResponseCache::decodeCount(), decodes);
    EXPECT_EQ (another.dsp.getSideResponse (1), cab.dsp.getSideResponse (1)); // the very same buffer
}

// The stereo cabinets play both of their channels, averaged: checked against the embedded
// file read here with the framework's own WAV reader, at the file's rate so nothing is
// resampled. The channels differ, so a side that dropped either one would show.
TEST (CabStereoResponses, PlayTheAverageOfBothChannels)
{
    // Zero-based rows of the stereo cabinet files.
    for (const int row : { 4, 5, 9, 10 }) // "Cab 05", "Cab 06", "Cab 10", "Cab 11"
    {
        const auto name = "Cab_" + juce::String (row + 1).paddedLeft ('0', 2) + "_wav";
        int size = 0;
        const auto* data = BinaryData::getNamedResource (name.toRawUTF8(), size);
        ASSERT_NE (data, nullptr) << name;
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (new juce::MemoryInputStream (data, (size_t) size, false), true));
        ASSERT_NE (reader, nullptr) << name;
        ASSERT_EQ (reader->numChannels, 2u) << name;
        // Preparing at the file's own rate means the decoder has no resampling to do.
        const auto frames = (int) reader->lengthInSamples;
        juce::AudioBuffer<float> file (2, frames);
        reader->read (&file, 0, frames, 0, true, true);
        juce::AudioBuffer<float> average (1, frames);
        for (int i = 0; i < frames; ++i)
            average.setSample (0, i, 0.5f * (file.getSample (0, i) + file.getSample (1, i)));

        EffectHost host { cabParameters() };
        CabAdapter cab;
        cab.prepare (reader->sampleRate, 2, 512);
        cab.assignParameters (host.tree, cabPrefix);
        host.set (cabPrefix + "_Cab_IRL", (float) (row + 1));
        host.set (cabPrefix + "_Cab_IRR", (float) (row + 1));
        cab.dsp.finishLoading();
        auto out = unitImpulse (2, frames + 512);
        cab.process (out);

        // The tolerances scale with the response's peak, so quiet and loud files are judged alike.
        const auto scale = (double) average.getMagnitude (0, 0, frames);
        ASSERT_GT (scale, 0.0) << name;
        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_LT (worstError (out, ch, average, 1.0f, frames + 512), 1.0e-5 * std::max (1.0, scale)) << name << " channel " << ch;
            for (int side = 0; side < 2; ++side)
            {
                // Wraps one of the file's channels without copying it; the output must differ from
                // that channel alone by more than 1% of the peak.
                juce::AudioBuffer<float> one (file.getArrayOfWritePointers() + side, 1, frames);
                EXPECT_GT (worstError (out, ch, one, 1.0f, frames), 0.01 * scale) << name << ": file channel " << side << " alone";
            }
        }
    }
}

// The load thread lives exactly as long as some convolution effect: a host that unloads the
// plug-in finds no thread left to stop (on Windows, stopping one while the library unloads
// would hang the host).
TEST (ImpulseLoading, ThreadStopsWithTheLastConvolutionEffect)
{
    // No convolution effect may be alive when the test starts, or the thread would already be
    // running.
    ASSERT_FALSE (ImpulseLoadThread::isRunning());
    {
        // The cabinet is kept on the heap so that it can outlive the reverb and then be destroyed
        // at a chosen point.
        auto cab = std::make_unique<Cab>();
        {
            ConvolReverb reverb;
            EXPECT_TRUE (ImpulseLoadThread::isRunning());
            reverb.finishLoading();
        }
        EXPECT_TRUE (ImpulseLoadThread::isRunning()) << "the cabinet still holds it";
        cab->finishLoading();
    }
    EXPECT_FALSE (ImpulseLoadThread::isRunning());

    // A new effect starts it again, and it works.
    Cab again;
    again.finishLoading();
    // A non-empty response shows that the restarted thread really built it.
    EXPECT_GT (again.getSideResponse (0)->getNumSamples(), 0);
}
