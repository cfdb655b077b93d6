#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "EffectHost.h"
#include "EffectRig.h"
#include "ResponseSwap.h"
#include "ScratchDirectory.h"
#include "effects/ConvolReverb.h"
#include "effects/ImpulseLoadThread.h"
#include "effects/ImpulseResponseCache.h"
#include "effects/ImpulseResponseLoader.h"

#include <future>
#include <sys/stat.h>
#include <thread>

namespace
{
const juce::String reverbPrefix = "master_fx3_Reverb";

ParameterList reverbParameters()
{
    ParameterList parameters;
    ConvolReverb::addParameters (parameters, reverbPrefix, 6);
    return parameters;
}

// A room as the reverb installs it with the default shaping (all of it, "Fast Exp", no offset).
juce::AudioBuffer<float> shapedRoom (const juce::String& resource, double rate)
{
    return ConvolReverb::shapeResponse (*ImpulseResponseCache::get (resource, rate, ImpulseResponseCache::Form::firstTwoChannels), 1.0f, 0,
                                        0.0f, rate);
}


// Decaying noise of `channels` x `frames`, a room-like response.
juce::AudioBuffer<float> makeNoiseDecay (int channels, int frames, double rate)
{
    juce::Random random (9);
    juce::AudioBuffer<float> buffer (channels, frames);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < frames; ++i)
            buffer.setSample (ch, i, 0.3f * (random.nextFloat() - 0.5f) * (float) std::exp (-3.0 * i / rate));
    return buffer;
}

// A bound, prepared reverb with a scratch directory for user files.
class ReverbFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        reverb.prepare (48000.0, 2, 512);
        reverb.assignParameters (host.tree, reverbPrefix);
    }


    ConvolReverb& dsp() { return reverb.dsp; }

    juce::File file (const juce::String& name, const juce::AudioBuffer<float>& content, double rate = 48000.0, int bits = 24)
    {
        auto f = directory.getChildFile (name);
        EXPECT_TRUE (writeWavFile (f, content, rate, bits));
        return f;
    }

    void selectExternal (const juce::String& path)
    {
        dsp().setExternalIRPath (path);
        host.set (reverbPrefix + "_Rev_IR", 7.0f);
        dsp().finishLoading();
    }

    const juce::AudioBuffer<float>& shaped() { return *dsp().getShapedResponse(); }

    // What has been asked for so far installed, then one block.
    juce::AudioBuffer<float> run (juce::AudioBuffer<float> block)
    {
        dsp().finishLoading();
        reverb.process (block);
        return block;
    }

    EffectHost host { reverbParameters() };
    ConvolReverbAdapter reverb;
    const test::ScratchDirectory scratch { "reverbtest" };
    const juce::File& directory = scratch.folder;
};
} // namespace

TEST (ConvolReverbParameters, DeclaresSevenInOrderWithRangesAndDefaults)
{
    struct Row
    {
        const char *suffix, *name;
        float lo, hi, def;
    };
    const Row rows[] = {
        { "_Rev_On", " Rev On", 0, 1, 1 },
        { "_Rev_IR", " Rev IR", 1, 7, 1 },
        { "_Rev_Length", " Rev Length", 0, 1, 1 },
        { "_Rev_Shape", " Rev Shape", 0, 2, 0 },
        { "_Rev_StartOffset", " Rev Start Offset", -100, 100, 0 },
        { "_Rev_DryGain", " Rev Dry Gain", -60, 6, -60 },
        { "_Rev_WetGain", " Rev Wet Gain", -60, 6, 0 },
    };
    auto parameters = reverbParameters();
    ASSERT_EQ (parameters.size(), std::size (rows));
    for (size_t i = 0; i < parameters.size(); ++i)
    {
        auto& p = *parameters[i];
        EXPECT_EQ (p.getParameterID(), reverbPrefix + rows[i].suffix);
        EXPECT_EQ (p.getName (100), reverbPrefix + rows[i].name);
        EXPECT_EQ (p.getVersionHint(), 1);
        EXPECT_EQ (p.getNormalisableRange().start, rows[i].lo) << rows[i].suffix;
        EXPECT_EQ (p.getNormalisableRange().end, rows[i].hi) << rows[i].suffix;
        EXPECT_FLOAT_EQ (p.convertFrom0to1 (p.getDefaultValue()), rows[i].def) << rows[i].suffix;
        EXPECT_EQ (p.getLabel(), "");
        if (dynamic_cast<juce::AudioParameterFloat*> (&p) != nullptr)
        {
            EXPECT_FLOAT_EQ (p.getNormalisableRange().interval, 0.01f);
            EXPECT_FLOAT_EQ (p.getNormalisableRange().skew, 1.0f);
        }
    }
    EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (parameters[0].get()), nullptr);
    EXPECT_NE (dynamic_cast<juce::AudioParameterInt*> (parameters[1].get()), nullptr);
    auto* shape = dynamic_cast<juce::AudioParameterChoice*> (parameters[3].get());
    ASSERT_NE (shape, nullptr);
    EXPECT_EQ (shape->choices, (juce::StringArray { "Fast Exp", "Linear", "Slow Log" }));

    ParameterList none;
    ConvolReverb::addParameters (none, reverbPrefix, 0);
    EXPECT_EQ (dynamic_cast<juce::AudioParameterInt&> (*none[1]).getRange().getEnd(), 2);
}

TEST (ConvolReverbConstruction, StartsOnTheFirstRoomAndSharesItsDecode)
{
    ConvolReverbAdapter first;
    EXPECT_EQ (first.dsp.currentIR, 0);
    EXPECT_EQ (first.dsp.irNames[0], "Council Chamber");
    EXPECT_EQ (first.dsp.irResources[5], "Rectangular_room_large_wav");
    EXPECT_EQ (first.dsp.getShapedResponse()->getNumSamples(), 0); // nothing built on construction

    // Never prepared, as a panel's instance: the plot's response at 44100 Hz.
    first.dsp.finishLoading();
    EXPECT_TRUE (effecttest::identical (*first.dsp.getShapedResponse(), shapedRoom ("Council_Chamber_wav", 44100.0)));
    EXPECT_EQ (first.dsp.getShapedResponse()->getNumSamples(), (int) std::ceil (240000 * 44100.0 / 96000.0)); // 2.5 s at 96 kHz

    const auto decodes = ImpulseResponseCache::decodeCount();
    std::vector<std::unique_ptr<ConvolReverbAdapter>> more;
    for (int i = 0; i < 4; ++i)
    {
        more.push_back (std::make_unique<ConvolReverbAdapter>());
        more.back()->dsp.finishLoading();
    }
    EXPECT_EQ (ImpulseResponseCache::decodeCount(), decodes);
}

TEST_F (ReverbFixture, UnitImpulseFileGivesDryPlusWetWithDefaults)
{
    selectExternal (file ("unit.wav", unitImpulse (1, 1)).getFullPathName());
    ASSERT_EQ (shaped().getNumSamples(), 1);

    // A block longer than prepared is processed in full, in prepared-size parts: nothing is
    // allocated on the audio thread for it.
    juce::AudioBuffer<float> block (2, 1024);
    for (int i = 0; i < 1024; ++i)
        for (int ch = 0; ch < 2; ++ch)
            block.setSample (ch, i, std::sin (0.01f * (float) (i + 7 * ch)));
    dsp().finishLoading();
    auto out = block;
    {
        const allocations::Scope scope;
        reverb.process (out);
        EXPECT_EQ (scope.count(), 0);
    }
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 1024; ++i)
            ASSERT_NEAR (out.getSample (ch, i), 1.001f * block.getSample (ch, i), 1.0e-5f) << ch << " " << i;

    // Off: bit-identical.
    host.set (reverbPrefix + "_Rev_On", 0.0f);
    EXPECT_TRUE (effecttest::identical (run (block), block));
}

TEST (ConvolReverbShaping, LengthShapeAndEndFade)
{
    juce::AudioBuffer<float> ones (1, 1000);
    for (int i = 0; i < 1000; ++i)
        ones.setSample (0, i, 1.0f);

    auto out = ConvolReverb::shapeResponse (ones, 0.0f, 1, 0.0f, 48000.0); // Linear
    ASSERT_EQ (out.getNumSamples(), 16);                                   // the minimum, and no end fade
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ (out.getSample (0, i), 1.0f - (float) i / 16.0f);

    struct ShapeCase
    {
        int shape;
        float atHalf;
    };
    for (const auto& c : { ShapeCase { 0, 0.25f }, ShapeCase { 1, 0.5f }, ShapeCase { 2, std::sqrt (0.5f) } })
    {
        out = ConvolReverb::shapeResponse (ones, 1.0f, c.shape, 0.0f, 48000.0);
        ASSERT_EQ (out.getNumSamples(), 1000);
        EXPECT_NEAR (out.getSample (0, 500), c.atHalf, 1.0e-6f) << c.shape;
        // The end fade: the last 100 samples fall to 1/100 of the shaped value.
        const auto shapedAt = [&] (int i) {
            const auto t = (float) i / 1000.0f;
            return c.shape == 0 ? (1 - t) * (1 - t) : c.shape == 1 ? 1 - t : std::sqrt (1 - t);
        };
        EXPECT_NEAR (out.getSample (0, 899), shapedAt (899), 1.0e-6f);
        EXPECT_NEAR (out.getSample (0, 900), shapedAt (900), 1.0e-6f);
        EXPECT_NEAR (out.getSample (0, 950), shapedAt (950) * 0.5f, 1.0e-6f);
        EXPECT_NEAR (out.getSample (0, 999), shapedAt (999) * 0.01f, 1.0e-7f);
    }

    juce::AudioBuffer<float> longer (2, 240000);
    longer.clear();
    EXPECT_EQ (ConvolReverb::shapeResponse (longer, 0.5f, 0, 0.0f, 48000.0).getNumSamples(), 120000);
}

TEST_F (ReverbFixture, StartOffsetMovesTheResponseAndSilencesBothSidesWhenAllIsCut)
{
    juce::AudioBuffer<float> flat (2, 4000);
    for (int i = 0; i < 4000; ++i)
        for (int ch = 0; ch < 2; ++ch)
            flat.setSample (ch, i, 0.5f);

    auto out = ConvolReverb::shapeResponse (flat, 1.0f, 1, 10.0f, 48000.0);
    ASSERT_EQ (out.getNumSamples(), 4480); // 480 zeros at 48 kHz first
    EXPECT_EQ (out.getMagnitude (0, 0, 480), 0.0f);
    EXPECT_FLOAT_EQ (out.getSample (0, 480), 0.5f);

    out = ConvolReverb::shapeResponse (flat, 1.0f, 1, -10.0f, 48000.0);
    ASSERT_EQ (out.getNumSamples(), 3520);
    EXPECT_FLOAT_EQ (out.getSample (0, 0), 0.5f * (1.0f - 480.0f / 4000.0f));

    // -100 ms removes all of a 4000-sample response: the wet path is silent on both sides and
    // both sides keep the same dry gain.
    selectExternal (file ("flat.wav", flat).getFullPathName());
    host.set (reverbPrefix + "_Rev_StartOffset", -100.0f);
    host.set (reverbPrefix + "_Rev_DryGain", -6.0f);
    const auto silent = run (unitImpulse (2, 256, 0.8f));
    EXPECT_EQ (shaped().getNumSamples(), 0);
    const auto dry = juce::Decibels::decibelsToGain (-6.0f);
    EXPECT_NEAR (silent.getSample (0, 0), 0.8f * dry, 1.0e-6f);
    EXPECT_NEAR (silent.getSample (1, 0), 0.8f * dry, 1.0e-6f);
    EXPECT_NEAR (silent.getMagnitude (1, 1, 255), 0.0f, 1.0e-6f);

    // The next non-empty response plays again.
    host.set (reverbPrefix + "_Rev_StartOffset", 0.0f);
    EXPECT_GT (run (unitImpulse (2, 256, 0.8f)).getMagnitude (1, 1, 255), 0.1f);
}

namespace
{
// A WAV header alone, claiming `frames` frames of 16-bit stereo at `rate`, padded to 4 KB.
juce::File craftedWav (const juce::File& directory, const juce::String& name, juce::uint32 rate, juce::uint32 frames)
{
    juce::MemoryOutputStream out;
    const juce::uint32 dataBytes = frames * 4u;
    out.write ("RIFF", 4);
    out.writeInt ((int) (dataBytes + 36u));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1); // PCM
    out.writeShort (2);
    out.writeInt ((int) rate);
    out.writeInt ((int) (rate * 4u));
    out.writeShort (4);
    out.writeShort (16);
    out.write ("data", 4);
    out.writeInt ((int) dataBytes);
    while (out.getDataSize() < 4096)
        out.writeByte (0);
    auto f = directory.getChildFile (name);
    f.replaceWithData (out.getData(), out.getDataSize());
    return f;
}
} // namespace

TEST_F (ReverbFixture, ExternalEntryFallsBackToTheFirstRoom)
{
    const auto room = shapedRoom ("Council_Chamber_wav", 48000.0);
    const auto tooLong = file ("long.wav", juce::AudioBuffer<float> (1, 61 * 8000), 8000.0, 16);
    const auto tooSlow = file ("slow.wav", unitImpulse (1, 100), 7999.0, 16);
    const auto tooFast = file ("fast.wav", unitImpulse (1, 100), 384001.0, 16);
    // Headers whose claims the 4 KB file cannot hold: 53.7 s at 20 MHz, and 60 s at 48 kHz.
    const auto hugeRate = craftedWav (directory, "huge.wav", 20000000u, 1073741820u);
    const auto hugeClaim = craftedWav (directory, "claim.wav", 48000u, 2880000u);
    const auto notAudio = directory.getChildFile ("notes.txt");
    file ("unit.wav", unitImpulse (1, 1)).copyFileTo (notAudio); // WAV bytes behind a foreign extension

    for (const auto& f : { hugeRate, hugeClaim })
        EXPECT_EQ (ImpulseResponseLoader::openExternal (f.getFullPathName()), nullptr) << f.getFileName();

    for (const auto& path : { juce::String(), directory.getChildFile ("missing.wav").getFullPathName(), juce::String ("unit.wav"),
                              directory.getFullPathName(), tooLong.getFullPathName(), tooSlow.getFullPathName(), tooFast.getFullPathName(),
                              hugeRate.getFullPathName(), hugeClaim.getFullPathName(), notAudio.getFullPathName() })
    {
        selectExternal (path);
        EXPECT_EQ (dsp().currentIR, 6) << path;
        EXPECT_TRUE (effecttest::identical (shaped(), room)) << path;
        host.set (reverbPrefix + "_Rev_IR", 1.0f);
        dsp().finishLoading();
    }

    // The edges of the accepted range: 60 s at 8 kHz, and 384 kHz.
    selectExternal (file ("sixty.wav", unitImpulse (1, 60 * 8000), 8000.0, 16).getFullPathName());
    EXPECT_EQ (shaped().getNumSamples(), 60 * 48000);
    selectExternal (file ("fastest.wav", unitImpulse (1, 3840), 384000.0, 16).getFullPathName());
    EXPECT_EQ (shaped().getNumSamples(), 480);
}

TEST_F (ReverbFixture, AFifoPathDoesNotBlock)
{
    const auto fifo = directory.getChildFile ("pipe.wav");
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    // The load thread opens the file; a blocked open would hold it and every effect after it.
    auto load = std::async (std::launch::async, [&] { selectExternal (fifo.getFullPathName()); });
    if (load.wait_for (std::chrono::seconds (10)) != std::future_status::ready)
    {
        // Opening for writing releases a reader blocked in open().
        juce::FileOutputStream unblock (fifo);
        load.wait();
        FAIL() << "opening the FIFO blocked";
    }
    EXPECT_TRUE (effecttest::identical (shaped(), shapedRoom ("Council_Chamber_wav", 48000.0)));
}

TEST_F (ReverbFixture, MonoFileSoundsTheSameOnBothSidesAndExtraChannelsAreDropped)
{
    juce::AudioBuffer<float> mono (1, 300);
    for (int i = 0; i < 300; ++i)
        mono.setSample (0, i, 0.5f * std::sin (0.3f * (float) i) * std::exp (-0.01f * (float) i));
    selectExternal (file ("mono.wav", mono).getFullPathName());
    host.set (reverbPrefix + "_Rev_DryGain", -60.0f);
    auto out = run (unitImpulse (2, 512));
    EXPECT_GT (out.getMagnitude (0, 1, 300), 0.05f);
    for (int i = 0; i < 512; ++i)
        ASSERT_NEAR (out.getSample (0, i), out.getSample (1, i), 1.0e-6f) << i;

    juce::AudioBuffer<float> three (3, 1);
    three.setSample (0, 0, 0.5f);
    three.setSample (1, 0, 0.25f);
    three.setSample (2, 0, 0.75f);
    selectExternal (file ("three.wav", three, 48000.0, 32).getFullPathName());
    EXPECT_EQ (shaped().getNumChannels(), 2);
    out = run (unitImpulse (2, 64));
    EXPECT_NEAR (out.getSample (0, 0), 0.5f + 0.001f, 1.0e-5f);
    EXPECT_NEAR (out.getSample (1, 0), 0.25f + 0.001f, 1.0e-5f);
}

TEST_F (ReverbFixture, ReloadsOnlyOnAChangeOfSelection)
{
    host.set (reverbPrefix + "_Rev_IR", 3.0f);
    dsp().finishLoading();
    ASSERT_EQ (dsp().currentIR, 2);
    EXPECT_TRUE (effecttest::identical (shaped(), shapedRoom ("Forest_long_wav", 48000.0)));
    const auto built = dsp().getResponseVersion();

    host.set (reverbPrefix + "_Rev_IR", 3.0f);
    dsp().finishLoading();
    EXPECT_EQ (dsp().getResponseVersion(), built);

    // Out of range values change nothing.
    dsp().parameters[ConvolReverb::Params::ir].raw->store (9.0f);
    dsp().finishLoading();
    EXPECT_EQ (dsp().currentIR, 2);
    EXPECT_EQ (dsp().getResponseVersion(), built);

    host.set (reverbPrefix + "_Rev_IR", 7.0f);
    dsp().finishLoading();
    host.set (reverbPrefix + "_Rev_IR", 3.0f);
    dsp().finishLoading();
    EXPECT_EQ (dsp().getResponseVersion(), built + 2);
    EXPECT_TRUE (effecttest::identical (shaped(), shapedRoom ("Forest_long_wav", 48000.0)));
}

TEST_F (ReverbFixture, PrepareAtANewRateDecodesForIt)
{
    dsp().finishLoading();
    EXPECT_TRUE (effecttest::identical (shaped(), shapedRoom ("Council_Chamber_wav", 48000.0)));
    reverb.prepare (96000.0, 2, 512);
    dsp().finishLoading();
    EXPECT_TRUE (effecttest::identical (shaped(), shapedRoom ("Council_Chamber_wav", 96000.0)));

    // The user's file too.
    selectExternal (file ("short.wav", unitImpulse (1, 1000), 48000.0).getFullPathName());
    EXPECT_EQ (shaped().getNumSamples(), 2000);
    reverb.prepare (48000.0, 2, 512);
    dsp().finishLoading();
    EXPECT_EQ (shaped().getNumSamples(), 1000);

    // A room asked for at the old rate and still waiting for the load thread when audio
    // restarts at a new rate is built for the new rate, not installed at the old one.
    {
        const ImpulseLoadThread::ScopedPause pause;
        host.set (reverbPrefix + "_Rev_IR", 3.0f);
        dsp().checkParameters();
        reverb.prepare (96000.0, 2, 512);
    }
    dsp().finishLoading();
    EXPECT_TRUE (effecttest::identical (shaped(), shapedRoom ("Forest_long_wav", 96000.0)));
    EXPECT_EQ (dsp().core.getSampleRate(), 96000.0);
}

TEST_F (ReverbFixture, StateRestoreRereadsTheExternalPathWithoutDecodingIt)
{
    const auto a = file ("a.wav", unitImpulse (1, 10, 0.5f));
    const auto b = file ("b.wav", unitImpulse (1, 20, 0.25f));
    selectExternal (a.getFullPathName());
    EXPECT_EQ (dsp().getExternalIRPath(), a.getFullPathName());
    ASSERT_EQ (shaped().getNumSamples(), 10);

    // A restore replaces the state object; the reverb follows it without being bound again.
    // With the load thread held, the restore still returns, and nothing was decoded by it.
    auto restored = host.tree.copyState();
    restored.setProperty (reverbPrefix + "_Rev_ExtPath", b.getFullPathName(), nullptr);
    {
        const ImpulseLoadThread::ScopedPause pause;
        host.tree.replaceState (restored);
        EXPECT_EQ (dsp().externalPath, b.getFullPathName());
        EXPECT_EQ (shaped().getNumSamples(), 10);
    }
    dsp().finishLoading();
    EXPECT_EQ (shaped().getNumSamples(), 20);

    // A restored state without a path plays the first room, not the old file.
    auto withoutPath = host.tree.copyState();
    withoutPath.removeProperty (reverbPrefix + "_Rev_ExtPath", nullptr);
    host.tree.replaceState (withoutPath);
    dsp().finishLoading();
    EXPECT_TRUE (effecttest::identical (shaped(), shapedRoom ("Council_Chamber_wav", 48000.0)));
}

TEST (ImpulseResponseCacheSharing, ADecodeNeverHoldsUpAnotherKeyAndIsDoneOnce)
{
    // One thread's decode is held open; another key is looked up and made meanwhile.
    std::promise<void> release;
    auto held = release.get_future().share();
    std::atomic<int> made { 0 };
    auto slow = std::async (std::launch::async, [&] {
        return ImpulseResponseCache::getOrMake ("test|slow", [&] {
            ++made;
            held.wait();
            return std::make_shared<const juce::AudioBuffer<float>> (1, 3);
        });
    });
    while (made.load() == 0)
        std::this_thread::yield();

    auto quick = std::async (std::launch::async, [] {
        return ImpulseResponseCache::getOrMake ("test|quick", [] { return std::make_shared<const juce::AudioBuffer<float>> (1, 5); });
    });
    const auto quickDone = quick.wait_for (std::chrono::seconds (20)) == std::future_status::ready;
    release.set_value();
    ASSERT_TRUE (quickDone) << "a lookup of another key waited for a decode";
    EXPECT_EQ (quick.get()->getNumSamples(), 5);

    // The same key again shares the first result instead of making it twice.
    EXPECT_EQ (ImpulseResponseCache::getOrMake ("test|slow",
                                                [&] {
                                                    ++made;
                                                    return nullptr;
                                                }),
               slow.get());
    EXPECT_EQ (made.load(), 1);
}

TEST_F (ReverbFixture, AudioKeepsRunningWhileALongFileLoadsAndSwapsWithoutAllocating)
{
    // 60 s of stereo at 96 kHz: decoded, resampled and transformed on the load thread.
    auto longRoom = makeNoiseDecay (2, 60 * 96000, 96000.0);
    const auto path = file ("long-room.wav", longRoom, 96000.0, 16).getFullPathName();
    host.set (reverbPrefix + "_Rev_DryGain", -60.0f);
    dsp().finishLoading();
    const auto* before = dsp().core.installed();
    ASSERT_NE (before, nullptr);

    juce::AudioBuffer<float> block (2, 512);
    long audioAllocations = 0;
    auto render = [&] {
        block.clear();
        block.setSample (0, 0, 1.0f);
        block.setSample (1, 0, 1.0f);
        allocations::Scope scope;
        reverb.process (block);
        audioAllocations += scope.count();
    };

    {
        // The load cannot finish while held: the audio thread goes on with the old room.
        const ImpulseLoadThread::ScopedPause pause;
        dsp().setExternalIRPath (path);
        host.set (reverbPrefix + "_Rev_IR", 7.0f);
        for (int i = 0; i < 50; ++i)
            render();
        EXPECT_EQ (dsp().core.installed(), before);
        EXPECT_GT (block.getMagnitude (0, 0, 512), 0.0f);
    }

    // Blocks keep coming while the file loads; the new response is taken at a block boundary.
    int blocks = 0;
    while (dsp().core.installed() == before && blocks < 20000)
    {
        render();
        ++blocks;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    EXPECT_NE (dsp().core.installed(), before);
    EXPECT_EQ (dsp().getShapedResponse()->getNumSamples(), 60 * 48000);
    for (int i = 0; i < 200; ++i) // through the crossfade and the old engine's return
        render();
    EXPECT_EQ (audioAllocations, 0);
}

TEST_F (ReverbFixture, ALengthChangeMidNoteCrossfadesInsteadOfCutting)
{
    host.set (reverbPrefix + "_Rev_DryGain", -60.0f);
    dsp().finishLoading();

    // A steady tone into the room for 3.2 s, longer than the room, then Length falls to 0.3.
    const auto steps = swaptest::acrossASwap (reverb, dsp().core, 600, [this] { host.set (reverbPrefix + "_Rev_Length", 0.3f); });
    ASSERT_TRUE (steps.swapped);
    ASSERT_GT (steps.steady, 0.0f);
    EXPECT_GE (std::abs (steps.before), 0.9f * steps.peak) << "the swap fell where a cut would not be heard";
    // Cutting the built-up tail at once would step by about the tail's level in one sample.
    EXPECT_LT (steps.atSwap, 1.5f * steps.steady) << "peak " << steps.peak;
}

// Two renders of one project repeat bit for bit only if every engine lies on its slot's grid,
// whichever came first: the grid offset or the load thread's build.
TEST (ConvolutionGrid, AnEngineBuiltBeforeItsGridOffsetIsBuiltAgainOnIt)
{
    EffectHost firstHost { reverbParameters() }, secondHost { reverbParameters() };
    ConvolReverbAdapter offsetFirst, builtFirst;
    offsetFirst.dsp.core.setStagger (3);
    for (auto pair : { std::pair { &offsetFirst, &firstHost }, std::pair { &builtFirst, &secondHost } })
    {
        pair.first->prepare (48000.0, 2, 512);
        pair.first->assignParameters (pair.second->tree, reverbPrefix);
        pair.first->dsp.finishLoading();
    }
    builtFirst.dsp.core.setStagger (3);
    builtFirst.dsp.finishLoading();

    juce::Random random (5);
    for (int block = 0; block < 200; ++block)
    {
        juce::AudioBuffer<float> a (2, 512);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                a.setSample (ch, i, random.nextFloat() - 0.5f);
        auto b = a;
        offsetFirst.process (a);
        builtFirst.process (b);
        ASSERT_TRUE (effecttest::identical (a, b)) << "block " << block;
    }
}
