#include <gtest/gtest.h>

#include "EffectHost.h"
#include "effects/ConvolReverb.h"
#include "effects/ImpulseResponseCache.h"

#include <future>
#include <sys/stat.h>

namespace
{
const juce::String prefix = "master_fx3_Reverb";

ParameterList reverbParameters()
{
    ParameterList parameters;
    ConvolReverb::addParameters (parameters, prefix, 6);
    return parameters;
}

juce::AudioBuffer<float> councilChamber (double rate)
{
    return *ImpulseResponseCache::get ("Council_Chamber_wav", rate, ImpulseResponseCache::Form::firstTwoChannels);
}

bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}

// A bound, prepared reverb with a scratch directory for user files.
class ReverbFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        directory = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("reverbtest", "");
        directory.createDirectory();
        reverb.prepare (48000.0, 2, 512);
        reverb.assignParameters (host.tree, prefix);
    }

    void TearDown() override { directory.deleteRecursively(); }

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
        host.set (prefix + "_Rev_IR", 7.0f);
        dsp().checkParameters();
    }

    juce::AudioBuffer<float> run (juce::AudioBuffer<float> block)
    {
        reverb.process (block);
        return block;
    }

    EffectHost host { reverbParameters() };
    ConvolReverbAdapter reverb;
    juce::File directory;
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
        EXPECT_EQ (p.getParameterID(), prefix + rows[i].suffix);
        EXPECT_EQ (p.getName (100), prefix + rows[i].name);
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
    ConvolReverb::addParameters (none, prefix, 0);
    EXPECT_EQ (dynamic_cast<juce::AudioParameterInt&> (*none[1]).getRange().getEnd(), 2);
}

TEST (ConvolReverbConstruction, StartsOnTheFirstRoomAndSharesItsDecode)
{
    ConvolReverbAdapter first;
    EXPECT_EQ (first.dsp.currentIR, 0);
    EXPECT_EQ (first.dsp.irNames[0], "Council Chamber");
    EXPECT_EQ (first.dsp.irResources[5], "Rectangular_room_large_wav");
    EXPECT_TRUE (sameSamples (first.dsp.loadedIR, councilChamber (44100.0)));
    EXPECT_EQ (first.dsp.loadedIR.getNumSamples(), (int) std::ceil (240000 * 44100.0 / 96000.0)); // 2.5 s at 96 kHz

    const auto decodes = ImpulseResponseCache::decodeCount();
    std::vector<std::unique_ptr<ConvolReverbAdapter>> more;
    for (int i = 0; i < 4; ++i)
        more.push_back (std::make_unique<ConvolReverbAdapter>());
    EXPECT_EQ (ImpulseResponseCache::decodeCount(), decodes);
}

TEST_F (ReverbFixture, UnitImpulseFileGivesDryPlusWetWithDefaults)
{
    selectExternal (file ("unit.wav", unitImpulse (1, 1)).getFullPathName());
    ASSERT_EQ (dsp().loadedIR.getNumSamples(), 1);

    // A block longer than prepared grows the scratch and is processed in full.
    juce::AudioBuffer<float> block (2, 1024);
    for (int i = 0; i < 1024; ++i)
        for (int ch = 0; ch < 2; ++ch)
            block.setSample (ch, i, std::sin (0.01f * (float) (i + 7 * ch)));
    const auto out = run (block);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 1024; ++i)
            ASSERT_NEAR (out.getSample (ch, i), 1.001f * block.getSample (ch, i), 1.0e-5f) << ch << " " << i;

    // Off: bit-identical.
    host.set (prefix + "_Rev_On", 0.0f);
    EXPECT_TRUE (sameSamples (run (block), block));
}

TEST_F (ReverbFixture, LengthShapeAndEndFade)
{
    dsp().loadedIR = juce::AudioBuffer<float> (1, 1000);
    for (int i = 0; i < 1000; ++i)
        dsp().loadedIR.setSample (0, i, 1.0f);

    host.set (prefix + "_Rev_Length", 0.0f);
    host.set (prefix + "_Rev_Shape", 1.0f); // Linear
    dsp().checkParameters();
    ASSERT_EQ (dsp().modifiedIR.getNumSamples(), 16); // the minimum, and no end fade
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ (dsp().modifiedIR.getSample (0, i), 1.0f - (float) i / 16.0f);

    struct ShapeCase
    {
        int shape;
        float atHalf;
    };
    host.set (prefix + "_Rev_Length", 1.0f);
    for (const auto& c : { ShapeCase { 0, 0.25f }, ShapeCase { 1, 0.5f }, ShapeCase { 2, std::sqrt (0.5f) } })
    {
        host.set (prefix + "_Rev_Shape", (float) c.shape);
        dsp().checkParameters();
        ASSERT_EQ (dsp().modifiedIR.getNumSamples(), 1000);
        EXPECT_NEAR (dsp().modifiedIR.getSample (0, 500), c.atHalf, 1.0e-6f) << c.shape;
        // The end fade: the last 100 samples fall to 1/100 of the shaped value.
        const auto shaped = [&] (int i)
        {
            const auto t = (float) i / 1000.0f;
            return c.shape == 0 ? (1 - t) * (1 - t) : c.shape == 1 ? 1 - t : std::sqrt (1 - t);
        };
        EXPECT_NEAR (dsp().modifiedIR.getSample (0, 899), shaped (899), 1.0e-6f);
        EXPECT_NEAR (dsp().modifiedIR.getSample (0, 900), shaped (900), 1.0e-6f);
        EXPECT_NEAR (dsp().modifiedIR.getSample (0, 950), shaped (950) * 0.5f, 1.0e-6f);
        EXPECT_NEAR (dsp().modifiedIR.getSample (0, 999), shaped (999) * 0.01f, 1.0e-7f);
    }

    dsp().loadedIR.setSize (2, 240000);
    dsp().loadedIR.clear();
    dsp().loadedIR.setSample (0, 0, 1.0f);
    host.set (prefix + "_Rev_Length", 0.5f);
    dsp().checkParameters();
    EXPECT_EQ (dsp().modifiedIR.getNumSamples(), 120000);
}

TEST_F (ReverbFixture, StartOffsetMovesTheResponseAndSilencesBothSidesWhenAllIsCut)
{
    juce::AudioBuffer<float> ramp (2, 4000);
    for (int i = 0; i < 4000; ++i)
        for (int ch = 0; ch < 2; ++ch)
            ramp.setSample (ch, i, 0.5f);
    dsp().loadedIR = ramp;
    host.set (prefix + "_Rev_Shape", 1.0f);

    host.set (prefix + "_Rev_StartOffset", 10.0f);
    dsp().checkParameters();
    ASSERT_EQ (dsp().modifiedIR.getNumSamples(), 4480); // 480 zeros at 48 kHz first
    EXPECT_EQ (dsp().modifiedIR.getMagnitude (0, 0, 480), 0.0f);
    EXPECT_FLOAT_EQ (dsp().modifiedIR.getSample (0, 480), 0.5f);

    host.set (prefix + "_Rev_StartOffset", -10.0f);
    dsp().checkParameters();
    ASSERT_EQ (dsp().modifiedIR.getNumSamples(), 3520);
    EXPECT_FLOAT_EQ (dsp().modifiedIR.getSample (0, 0), 0.5f * (1.0f - 480.0f / 4000.0f));

    // -100 ms removes all of a 4000-sample response: the wet path is silent on both sides and
    // both sides keep the same dry gain.
    host.set (prefix + "_Rev_StartOffset", -100.0f);
    host.set (prefix + "_Rev_DryGain", -6.0f);
    dsp().checkParameters();
    auto block = unitImpulse (2, 256, 0.8f);
    const auto out = run (block);
    const auto dry = juce::Decibels::decibelsToGain (-6.0f);
    EXPECT_NEAR (out.getSample (0, 0), 0.8f * dry, 1.0e-6f);
    EXPECT_NEAR (out.getSample (1, 0), 0.8f * dry, 1.0e-6f);

    // The next non-empty response plays again.
    host.set (prefix + "_Rev_StartOffset", 0.0f);
    dsp().checkParameters();
    EXPECT_GT (run (unitImpulse (2, 256, 0.8f)).getMagnitude (1, 1, 255), 0.1f);
}

TEST_F (ReverbFixture, ExternalEntryFallsBackToTheFirstRoom)
{
    const auto room = councilChamber (48000.0);
    const auto tooLong = file ("long.wav", juce::AudioBuffer<float> (1, 61000), 1000.0, 16);
    const auto notAudio = directory.getChildFile ("notes.txt");
    file ("unit.wav", unitImpulse (1, 1)).copyFileTo (notAudio); // WAV bytes behind a foreign extension

    for (const auto& path : { juce::String(), directory.getChildFile ("missing.wav").getFullPathName(), juce::String ("unit.wav"),
                              directory.getFullPathName(), tooLong.getFullPathName(), notAudio.getFullPathName() })
    {
        dsp().loadedIR.setSize (1, 3);
        selectExternal (path);
        EXPECT_EQ (dsp().currentIR, 6) << path;
        EXPECT_TRUE (sameSamples (dsp().loadedIR, room)) << path;
        host.set (prefix + "_Rev_IR", 1.0f);
        dsp().checkParameters();
    }

    // 60 s at the file's own rate is still accepted.
    selectExternal (file ("sixty.wav", unitImpulse (1, 60000), 1000.0, 16).getFullPathName());
    EXPECT_EQ (dsp().loadedIR.getNumSamples(), 60000 * 48);
}

TEST_F (ReverbFixture, AFifoPathDoesNotBlock)
{
    const auto fifo = directory.getChildFile ("pipe.wav");
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    auto load = std::async (std::launch::async, [&] { selectExternal (fifo.getFullPathName()); });
    if (load.wait_for (std::chrono::seconds (10)) != std::future_status::ready)
    {
        // Opening for writing releases a reader blocked in open().
        juce::FileOutputStream unblock (fifo);
        load.wait();
        FAIL() << "opening the FIFO blocked";
    }
    EXPECT_TRUE (sameSamples (dsp().loadedIR, councilChamber (48000.0)));
}

TEST_F (ReverbFixture, MonoFileSoundsTheSameOnBothSidesAndExtraChannelsAreDropped)
{
    juce::AudioBuffer<float> mono (1, 300);
    for (int i = 0; i < 300; ++i)
        mono.setSample (0, i, 0.5f * std::sin (0.3f * (float) i) * std::exp (-0.01f * (float) i));
    selectExternal (file ("mono.wav", mono).getFullPathName());
    host.set (prefix + "_Rev_DryGain", -60.0f);
    auto out = run (unitImpulse (2, 512));
    EXPECT_GT (out.getMagnitude (0, 1, 300), 0.05f);
    for (int i = 0; i < 512; ++i)
        ASSERT_NEAR (out.getSample (0, i), out.getSample (1, i), 1.0e-6f) << i;

    juce::AudioBuffer<float> three (3, 1);
    three.setSample (0, 0, 0.5f);
    three.setSample (1, 0, 0.25f);
    three.setSample (2, 0, 0.75f);
    selectExternal (file ("three.wav", three, 48000.0, 32).getFullPathName());
    EXPECT_EQ (dsp().loadedIR.getNumChannels(), 2);
    out = run (unitImpulse (2, 64));
    EXPECT_NEAR (out.getSample (0, 0), 0.5f + 0.001f, 1.0e-5f);
    EXPECT_NEAR (out.getSample (1, 0), 0.25f + 0.001f, 1.0e-5f);
}

TEST_F (ReverbFixture, ReloadsOnlyOnAChangeOfSelection)
{
    host.set (prefix + "_Rev_IR", 3.0f);
    dsp().checkParameters();
    const auto forestLong = dsp().loadedIR;
    ASSERT_EQ (dsp().currentIR, 2);

    dsp().loadedIR.setSample (0, 0, 123.0f); // a reload would overwrite this
    host.set (prefix + "_Rev_IR", 3.0f);
    dsp().checkParameters();
    EXPECT_EQ (dsp().loadedIR.getSample (0, 0), 123.0f);

    // Out of range values change nothing.
    dsp().lastIR = -1;
    dsp().irValue->store (9.0f);
    dsp().checkParameters();
    EXPECT_EQ (dsp().currentIR, 2);

    host.set (prefix + "_Rev_IR", 7.0f);
    dsp().checkParameters();
    host.set (prefix + "_Rev_IR", 3.0f);
    dsp().checkParameters();
    EXPECT_TRUE (sameSamples (dsp().loadedIR, forestLong));
}

TEST_F (ReverbFixture, PrepareAtANewRateDecodesForIt)
{
    EXPECT_TRUE (sameSamples (dsp().loadedIR, councilChamber (48000.0)));
    reverb.prepare (96000.0, 2, 512);
    EXPECT_TRUE (sameSamples (dsp().loadedIR, councilChamber (96000.0)));

    // The user's file too.
    selectExternal (file ("short.wav", unitImpulse (1, 1000), 48000.0).getFullPathName());
    EXPECT_EQ (dsp().loadedIR.getNumSamples(), 2000);
    reverb.prepare (48000.0, 2, 512);
    EXPECT_EQ (dsp().loadedIR.getNumSamples(), 1000);
}

TEST_F (ReverbFixture, StateRestoreRereadsTheExternalPath)
{
    const auto a = file ("a.wav", unitImpulse (1, 10, 0.5f));
    const auto b = file ("b.wav", unitImpulse (1, 20, 0.25f));
    selectExternal (a.getFullPathName());
    EXPECT_EQ (dsp().getExternalIRPath(), a.getFullPathName());
    ASSERT_EQ (dsp().loadedIR.getNumSamples(), 10);

    // A restore replaces the state object; the reverb follows it without being bound again.
    auto restored = host.tree.copyState();
    restored.setProperty (prefix + "_Rev_ExtPath", b.getFullPathName(), nullptr);
    host.tree.replaceState (restored);
    EXPECT_EQ (dsp().externalPath, b.getFullPathName());
    EXPECT_EQ (dsp().loadedIR.getNumSamples(), 20);

    // A restored state without a path plays the first room, not the old file.
    auto withoutPath = host.tree.copyState();
    withoutPath.removeProperty (prefix + "_Rev_ExtPath", nullptr);
    host.tree.replaceState (withoutPath);
    EXPECT_TRUE (sameSamples (dsp().loadedIR, councilChamber (48000.0)));
}
