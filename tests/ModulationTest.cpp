#include <gtest/gtest.h>

#include "Renderer.h"
#include "core/ParamSource.h"
#include "engine/BrisquellAudioProcessor.h"
#include "engine/Lfo.h"
#include "engine/ModEngine.h"
#include "engine/VoiceModEngine.h"

#include <bit>
#include <functional>
#include <memory>
#include <random>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int eighthSecond = 6000; // a block of 1/8 s keeps LFO phases on exact binary fractions

enum SlotType { lfo = 0, adsr = 1 };

// The engines on the parameter tree of a real processor, driven block by block.
class ModulationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        engine.prepare (sampleRate);
        engine.assignParameters (tree);
    }

    juce::RangedAudioParameter& param (const juce::String& id)
    {
        auto* p = tree.getParameter (id);
        if (p == nullptr)
            throw std::runtime_error (("no parameter " + id).toStdString());
        return *p;
    }

    void setValue (const juce::String& id, float plain) { param (id).setValueNotifyingHost (param (id).convertTo0to1 (plain)); }
    void setNormalised (const juce::String& id, float normalised) { param (id).setValueNotifyingHost (normalised); }
    float raw (const juce::String& id) { return tree.getRawParameterValue (id)->load(); }
    float rawNormalised (const juce::String& id) { return param (id).getNormalisableRange().convertTo0to1 (raw (id)); }
    // What the tree holds for the parameter when nothing modulates it.
    float setRaw (const juce::String& id) { return param (id).convertFrom0to1 (param (id).getValue()); }

    int targetIndex (const juce::String& id)
    {
        const auto index = dynamic_cast<juce::AudioParameterChoice&> (param ("mod0_target")).choices.indexOf (id);
        EXPECT_GT (index, 0) << id;
        return index;
    }

    static juce::String slotId (int k, const char* name) { return "mod" + juce::String (k) + "_" + name; }

    void route (int k, const juce::String& target, SlotType type)
    {
        setValue (slotId (k, "target"), (float) targetIndex (target));
        setValue (slotId (k, "type"), (float) type);
    }

    void squareLfo (int k, const juce::String& target, float depth, float hz = 1.0f)
    {
        route (k, target, lfo);
        setValue (slotId (k, "shape"), (float) qorl::Lfo::square);
        setValue (slotId (k, "rate"), hz);
        setValue (slotId (k, "depth"), depth);
    }

    void envelope (int k, const juce::String& target, float attack, float decay, float sustain, float release, float amount, bool positive)
    {
        route (k, target, adsr);
        setValue (slotId (k, "attack"), attack);
        setValue (slotId (k, "decay"), decay);
        setValue (slotId (k, "sustain"), sustain);
        setValue (slotId (k, "release"), release);
        setValue (slotId (k, "amount"), amount);
        setValue (slotId (k, "polarity"), positive ? 1.0f : 0.0f);
    }

    void block (int n = eighthSecond, double bpm = 120.0, double ppq = 0.0, bool playing = false) { engine.process (n, bpm, ppq, playing); }

    BrisquellAudioProcessor processor;
    juce::AudioProcessorValueTreeState& tree = processor.apvts;
    ModEngine engine;
};

constexpr float tolerance = 1.0e-4f;
} // namespace

TEST (ModulationLfo, ShapesPhaseWrapAndSyncDivisions)
{
    using qorl::Lfo;
    struct Case
    {
        int shape;
        float phase, expected;
    };
    for (const auto& c : { Case { Lfo::sine, 0.25f, 1.0f }, Case { Lfo::sine, 0.75f, -1.0f }, Case { Lfo::triangle, 0.0f, -1.0f },
                           Case { Lfo::triangle, 0.25f, 0.0f }, Case { Lfo::triangle, 0.5f, 1.0f }, Case { Lfo::triangle, 0.75f, 0.0f },
                           Case { Lfo::square, 0.49f, 1.0f }, Case { Lfo::square, 0.5f, -1.0f }, Case { Lfo::sawUp, 0.0f, -1.0f },
                           Case { Lfo::sawUp, 0.75f, 0.5f }, Case { Lfo::sawDown, 0.25f, 0.5f }, Case { 9, 0.25f, 1.0f } })
        EXPECT_NEAR (Lfo::shapeValue (c.shape, c.phase), c.expected, 1.0e-6f) << "shape " << c.shape << " phase " << c.phase;

    // Negative positions (a host in pre-roll) wrap forwards, never to a negative phase.
    for (const auto& [p, expected] : { std::pair { -0.25, 0.75f }, { -3.5, 0.5f }, { -1.0, 0.0f }, { 2.125, 0.125f }, { -1.0e-12, 0.0f } })
    {
        const auto wrapped = Lfo::wrapPhase (p);
        EXPECT_NEAR (wrapped, expected, 1.0e-6f) << p;
        EXPECT_GE (wrapped, 0.0f);
        EXPECT_LT (wrapped, 1.0f);
    }

    // Each division plays what its text says: "1/N" is a whole note (four beats) over N, and a
    // T makes it a triplet, two thirds as long.
    for (int i = 0; i < Lfo::numSyncRates; ++i)
    {
        const juce::String name (Lfo::syncRates[i].name);
        ASSERT_TRUE (name.startsWith ("1/")) << name;
        const auto triplet = name.endsWith ("T");
        const auto beats = 4.0 / name.substring (2).getIntValue() * (triplet ? 2.0 / 3.0 : 1.0);
        EXPECT_DOUBLE_EQ (Lfo::syncRateBeats (i), beats) << name;
    }
    EXPECT_DOUBLE_EQ (Lfo::syncRateBeats (-2), Lfo::syncRates[0].beats);
    EXPECT_DOUBLE_EQ (Lfo::syncRateBeats (12), Lfo::syncRates[Lfo::numSyncRates - 1].beats);
}

TEST_F (ModulationTest, TargetTablesFollowTheTargetListAndResonatorGlobalFlags)
{
    const auto& choices = dynamic_cast<juce::AudioParameterChoice&> (param ("mod0_target")).choices;
    ASSERT_EQ (engine.targetParameters.size(), (size_t) choices.size());
    EXPECT_EQ (engine.targetParameters[0], nullptr);

    const auto aspect = targetIndex ("res2_Plate_aspect");
    EXPECT_EQ (engine.targetParameters[(size_t) aspect], &param ("res2_Plate_aspect"));
    EXPECT_EQ (engine.targetValues[(size_t) aspect], tree.getRawParameterValue ("res2_Plate_aspect"));
    EXPECT_TRUE (engine.targetIsPerVoice[(size_t) aspect]);
    EXPECT_EQ (engine.targetResGlobalValues[(size_t) aspect], tree.getRawParameterValue ("res2_global"));

    for (const auto* id : { "src1_Noise_cutoff", "mtx_g_0_1" })
    {
        EXPECT_TRUE (engine.targetIsPerVoice[(size_t) targetIndex (id)]) << id;
        EXPECT_EQ (engine.targetResGlobalValues[(size_t) targetIndex (id)], nullptr) << id;
    }
    EXPECT_FALSE (engine.targetIsPerVoice[(size_t) targetIndex ("mod3_rate")]);
    EXPECT_EQ (engine.slots[4].depthParameter, &param ("mod4_depth"));
    EXPECT_EQ (engine.slots[11].polarity, tree.getRawParameterValue ("mod11_polarity"));

    EXPECT_EQ (ModEngine::resGlobalFlagId ("res10x"), "res10_global");
    EXPECT_EQ (ModEngine::resGlobalFlagId ("resX_level"), "");
    EXPECT_EQ (ModEngine::resGlobalFlagId ("src0_level"), "");
}

// A square LFO alternates between set value + depth and set value - depth, each end
// clamped to the range, every half period; the parameter object never moves.
TEST_F (ModulationTest, SquareLfoAlternatesBetweenClampedEnds)
{
    const juce::String target = "src0_Wavetable_cutoff";
    struct Case
    {
        float set, depth, top, bottom;
    };
    for (const auto& c : { Case { 0.5f, 0.5f, 1.0f, 0.0f }, Case { 0.5f, 1.0f, 1.0f, 0.0f }, Case { 0.8f, 0.5f, 1.0f, 0.3f } })
    {
        SCOPED_TRACE (testing::Message() << "set " << c.set << " depth " << c.depth);
        engine.prepare (sampleRate);
        setNormalised (target, c.set);
        squareLfo (0, target, c.depth);
        const auto set = param (target).getValue();

        // 1 Hz in blocks of 1/8 s: phases 1/8 to 3/8 high, 4/8 to 7/8 low, then high again.
        for (int b = 1; b <= 9; ++b)
        {
            block();
            const auto high = (b % 8) < 4;
            EXPECT_NEAR (rawNormalised (target), high ? c.top : c.bottom, tolerance) << "block " << b;
        }
        EXPECT_EQ (param (target).getValue(), set);
        EXPECT_FLOAT_EQ (raw (target), param (target).getNormalisableRange().convertFrom0to1 (c.top));
    }
}

// Offsets of all slots on one target add up before a single clamp.
TEST_F (ModulationTest, SlotsOnOneTargetAddBeforeTheClamp)
{
    const juce::String target = "mtx_pan_1";
    struct Case
    {
        float set, depthA, depthB, expected;
    };
    // 0.9 + 0.5 - 0.5: clamping after each slot would give 0.5.
    // 0.2 + 0.3 + 0.3: a later slot overwriting an earlier one would give 0.5.
    // 0.5 + 1 + 1 stays at the top of the range.
    for (const auto& c : { Case { 0.9f, 0.5f, -0.5f, 0.9f }, Case { 0.2f, 0.3f, 0.3f, 0.8f }, Case { 0.5f, 1.0f, 1.0f, 1.0f } })
    {
        SCOPED_TRACE (testing::Message() << "set " << c.set << " depths " << c.depthA << ", " << c.depthB);
        engine.prepare (sampleRate);
        setNormalised (target, c.set);
        squareLfo (2, target, c.depthA);
        squareLfo (7, target, c.depthB);
        block();
        EXPECT_NEAR (rawNormalised (target), c.expected, tolerance);
    }
}

// Synced LFOs follow the host position while it plays and run at the tempo's rate while
// it is stopped; free LFOs ignore the transport.
TEST_F (ModulationTest, SyncedAndFreeRates)
{
    struct Case
    {
        const char* what;
        bool sync;
        int syncRate;
        float freeHz;
        bool playing;
        double ppq;
        int samples;
        float startPhase, expectedPhase;
    };
    const Case cases[] {
        { "1/4 playing at 3.25", true, 2, 1.0f, true, 3.25, 480, 0.9f, 0.25f },
        { "1/4 playing, position ignores elapsed time", true, 2, 1.0f, true, 3.5, 48000, 0.0f, 0.5f },
        { "1/1 in pre-roll at -1", true, 0, 1.0f, true, -1.0, 480, 0.0f, 0.75f },
        { "1/4 stopped: 2 Hz from the phase it had", true, 2, 1.0f, false, 3.25, eighthSecond, 0.5f, 0.75f },
        { "1/8T stopped: 6 Hz", true, 5, 1.0f, false, 0.0, 2000, 0.0f, 0.25f },
        { "free 2 Hz while playing", false, 2, 2.0f, true, 3.0, eighthSecond, 0.125f, 0.375f },
        { "free 2 Hz while stopped, wrapping", false, 2, 2.0f, false, 0.0, eighthSecond, 0.875f, 0.125f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        route (0, "mtx_level_0", lfo);
        setValue ("mod0_sync", c.sync ? 1.0f : 0.0f);
        setValue ("mod0_syncrate", (float) c.syncRate);
        setValue ("mod0_rate", c.freeHz);
        engine.slots[0].phase = c.startPhase;
        block (c.samples, 120.0, c.ppq, c.playing);
        EXPECT_NEAR (engine.slots[0].phase, c.expectedPhase, 1.0e-5f);
    }
}

// The shape is chosen by the text a player reads in the box: each name plays its own
// curve ("Saw Up" rises through the cycle, "Saw Dn" falls), whatever order the enum keeps.
TEST_F (ModulationTest, EachShapeNamePlaysItsCurve)
{
    const juce::String target = "mtx_level_1";
    const auto pi = juce::MathConstants<float>::pi;
    const std::pair<const char*, std::function<float (float)>> shapes[] = {
        { "Sine", [pi] (float p) { return std::sin (2.0f * pi * p); } },
        { "Tri", [] (float p) { return p < 0.5f ? 4.0f * p - 1.0f : 3.0f - 4.0f * p; } },
        { "Square", [] (float p) { return p < 0.5f ? 1.0f : -1.0f; } },
        { "Saw Up", [] (float p) { return 2.0f * p - 1.0f; } },
        { "Saw Dn", [] (float p) { return 1.0f - 2.0f * p; } },
    };
    const auto& names = dynamic_cast<juce::AudioParameterChoice&> (param ("mod0_shape")).choices;
    EXPECT_EQ (names.size(), (int) std::size (shapes));
    for (const auto& [name, curve] : shapes)
    {
        SCOPED_TRACE (name);
        engine.prepare (sampleRate);
        setNormalised (target, 0.5f);
        route (0, target, lfo);
        setValue ("mod0_shape", (float) names.indexOf (name));
        setValue ("mod0_rate", 1.0f);
        setValue ("mod0_depth", 0.5f);
        float previous = 0.0f;
        // 1 Hz in blocks of 1/8 s: the phase after block b is b/8.
        for (int b = 1; b < 8; ++b)
        {
            block();
            const auto value = rawNormalised (target);
            EXPECT_NEAR (value, 0.5f + 0.5f * curve ((float) b / 8.0f), tolerance) << "block " << b;
            if (b > 1 && juce::String (name).startsWith ("Saw"))
            {
                EXPECT_EQ (value > previous, juce::String (name) == "Saw Up") << "block " << b;
            }
            previous = value;
        }
    }
}

// Before the phase wrapped forwards, a negative host position left a negative phase and
// the saw and triangle swung past their depth.
TEST_F (ModulationTest, PreRollKeepsSawWithinItsDepth)
{
    const juce::String target = "mtx_level_2";
    setNormalised (target, 0.5f);
    route (0, target, lfo);
    setValue ("mod0_shape", (float) qorl::Lfo::sawUp);
    setValue ("mod0_depth", 0.5f);
    setValue ("mod0_sync", 1.0f);
    setValue ("mod0_syncrate", 2.0f); // 1/4

    block (480, 120.0, -0.25, true); // phase 0.75: saw +0.5
    EXPECT_NEAR (rawNormalised (target), 0.75f, tolerance);
    block (480, 120.0, -0.5, true); // phase 0.5: saw 0
    EXPECT_NEAR (rawNormalised (target), 0.5f, tolerance);
}

// Shared-target envelopes: at rest the target sits "amount" of the way to the polarity's
// end, at the peak at its set value, in sustain in between; held notes gate them.
TEST_F (ModulationTest, GlobalEnvelopeAtRestPeakAndSustain)
{
    struct Case
    {
        bool positive;
        float amount, set, sustain, rest, peak, sustained;
    };
    for (const auto& c : { Case { true, 1.0f, 0.25f, 0.6f, 1.0f, 0.25f, 0.25f + 0.4f * 0.75f },
                           Case { false, 0.5f, 0.6f, 0.6f, 0.3f, 0.6f, 0.6f - 0.4f * 0.5f * 0.6f } })
    {
        SCOPED_TRACE (c.positive ? "+" : "-");
        engine.prepare (sampleRate);
        engine.heldNotes = 0;
        const juce::String target = "mod9_depth"; // linear range, shared by all voices
        setNormalised (target, c.set);
        envelope (3, target, 0.0f, 10.0f, c.sustain, 0.0f, c.amount, c.positive);

        block();
        EXPECT_NEAR (rawNormalised (target), c.rest, tolerance) << "at rest";

        engine.heldNotes = 1;
        block (1); // no attack: jumps to 1, then a ten-second decay has barely begun
        EXPECT_NEAR (rawNormalised (target), c.peak, tolerance) << "at the peak";

        setValue ("mod3_decay", 0.0f);
        block();
        EXPECT_NEAR (rawNormalised (target), c.sustained, tolerance) << "in sustain";

        engine.heldNotes = 0; // release 0: back at rest at once
        block();
        EXPECT_NEAR (rawNormalised (target), c.rest, tolerance) << "released";
        EXPECT_FLOAT_EQ (param (target).getValue(), c.set);
    }
}

// The gate follows the held-note count crossing zero, not its changes: another key while
// one is held neither restarts the envelope nor does releasing one of two close it.
TEST_F (ModulationTest, GlobalEnvelopeGateFollowsTheHeldNoteCount)
{
    const juce::String target = "mod6_rate";
    envelope (0, target, 0.5f, 0.0f, 1.0f, 0.0f, 1.0f, true);

    engine.heldNotes = 1;
    block(); // 1/8 s of a 1/2 s attack
    EXPECT_NEAR (engine.slots[0].envelopeValue, 0.25f, 1.0e-3f);

    engine.heldNotes = 2;
    block();
    EXPECT_NEAR (engine.slots[0].envelopeValue, 0.5f, 1.0e-3f) << "a second key restarted the envelope";

    engine.heldNotes = 1;
    block();
    EXPECT_NEAR (engine.slots[0].envelopeValue, 0.75f, 1.0e-3f) << "releasing one of two keys closed the gate";

    engine.heldNotes = 0;
    block();
    EXPECT_EQ (engine.slots[0].envelopeValue, 0.0f);

    // A slot that becomes an envelope while keys are held waits for the next opening.
    engine.heldNotes = 1;
    block();
    envelope (1, target, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, true);
    block();
    EXPECT_EQ (engine.slots[1].envelopeValue, 0.0f);
    engine.heldNotes = 0;
    block();
    engine.heldNotes = 1;
    block();
    EXPECT_EQ (engine.slots[1].envelopeValue, 1.0f);
}

// A key let go mid-attack: the envelope falls from where it stands to zero in the release
// time, at the speed that distance asks, not at the speed a fall from the sustain level would.
TEST_F (ModulationTest, GlobalEnvelopeReleasesFromWhereItStandsInTheReleaseTime)
{
    envelope (0, "mod6_rate", 1.0f, 0.1f, 0.8f, 0.5f, 1.0f, true);
    engine.heldNotes = 1;
    block(); // 1/8 s of a 1 s attack
    EXPECT_NEAR (engine.slots[0].envelopeValue, 0.125f, 1.0e-3f);

    engine.heldNotes = 0;
    for (const auto expected : { 0.09375f, 0.0625f, 0.03125f }) // quarters of the 1/2 s release
    {
        block();
        EXPECT_NEAR (engine.slots[0].envelopeValue, expected, 1.0e-3f);
    }
    block();
    EXPECT_NEAR (engine.slots[0].envelopeValue, 0.0f, 1.0e-4f);
}

// Audio started again while a key is held (the count survives preparation): the envelopes,
// back at rest, open at once instead of waiting for the next key.
TEST_F (ModulationTest, PreparingWithAKeyHeldOpensTheEnvelopesAgain)
{
    envelope (0, "mod6_rate", 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, true);
    engine.heldNotes = 1;
    block();
    ASSERT_EQ (engine.slots[0].envelopeValue, 1.0f);

    engine.prepare (sampleRate);
    EXPECT_EQ (engine.slots[0].envelopeValue, 0.0f);
    block();
    EXPECT_EQ (engine.slots[0].envelopeValue, 1.0f);
}

// An LFO runs only in blocks where it has a target: one routed after idling (on "None" or a
// position beyond the list) starts from phase 0.
TEST_F (ModulationTest, LfoWithoutATargetKeepsItsPhase)
{
    setValue ("mod0_rate", 1.0f);
    block();
    tree.getRawParameterValue ("mod0_target")->store (5000.0f);
    block();
    EXPECT_EQ (engine.slots[0].phase, 0.0f);

    route (0, "mtx_level_0", lfo);
    block();
    EXPECT_NEAR (engine.slots[0].phase, 0.125f, 1.0e-6f);
}

// Every way a target stops being modulated gives it back the raw value of its parameter,
// including preparing again, which must not leave the last modulated value behind.
TEST_F (ModulationTest, TargetGetsItsSetValueBackWhenModulationStops)
{
    const juce::String target = "res3_Membrane_inX";
    const juce::String other = "src2_Noise_level";
    const std::pair<const char*, std::function<void()>> endings[] {
        { "target back to None", [&] { setValue ("mod5_target", 0.0f); } },
        { "target moved elsewhere", [&] { setValue ("mod5_target", (float) targetIndex (other)); } },
        { "an envelope now, which the voices run", [&] { setValue ("mod5_type", (float) adsr); } },
        { "target beyond the list", [&] { engine.slots[5].target->store (100000.0f); } },
        { "prepared again",
          [&] {
              engine.prepare (sampleRate);
              engine.assignParameters (tree);
          } },
    };

    for (const auto& [what, end] : endings)
    {
        SCOPED_TRACE (what);
        setNormalised (target, 0.4f);
        squareLfo (5, target, 0.5f);
        block();
        ASSERT_NE (raw (target), setRaw (target));

        end();
        if (juce::String (what) != "prepared again")
            block();
        EXPECT_EQ (raw (target), setRaw (target));
    }
}

// A slot whose depth is modulated keeps the sign of its set depth; its magnitude moves.
TEST_F (ModulationTest, DepthModulationMovesMagnitudeAndKeepsSign)
{
    squareLfo (0, "mtx_send_0", -0.5f);
    squareLfo (1, "mod0_depth", 0.1f); // +-0.1 normalised is +-0.2 of depth

    EXPECT_NEAR (engine.slots[0].effectiveDepth(), -0.5f, 1.0e-6f);
    block(); // high half of slot 1
    EXPECT_NEAR (raw ("mod0_depth"), -0.3f, 1.0e-5f);
    EXPECT_NEAR (engine.slots[0].effectiveDepth(), -0.7f, 1.0e-5f);

    for (int b = 0; b < 3; ++b)
        block(); // low half
    EXPECT_NEAR (engine.slots[0].effectiveDepth(), -0.3f, 1.0e-5f);
    EXPECT_FLOAT_EQ (param ("mod0_depth").getValue(), 0.25f);
}

// The host sees and saves the values it set, never the modulated raw values.
TEST_F (ModulationTest, SavedStateKeepsTheSetValueWhileModulated)
{
    const juce::String target = "mtx_level_3";
    squareLfo (4, target, 1.0f);
    block();

    setValue (target, -12.0f);
    block();
    ASSERT_NE (raw (target), -12.0f);

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);
    const auto* saved = xml->getChildByAttribute ("id", target);
    ASSERT_NE (saved, nullptr);
    EXPECT_FLOAT_EQ ((float) saved->getDoubleAttribute ("value"), -12.0f);
}

namespace
{
// A voice's modulation engine wired on the same tree as the processor's.
struct Voice
{
    explicit Voice (juce::AudioProcessorValueTreeState& tree) : source (&tree)
    {
        engine.setSampleRate (sampleRate);
        engine.buildCopies (tree, source);
    }

    float copy (const juce::String& id) { return source.getRawParameterValue (id)->load(); }

    ParamSource source;
    VoiceModEngine engine;
};
} // namespace

TEST_F (ModulationTest, EveryVoiceCopiesTheContinuousSourceResonatorAndMatrixParameters)
{
    Voice voice (tree);
    int counts[3] {};
    for (const auto& entry : voice.engine.entries)
    {
        const auto id = entry.parameter->getParameterID();
        ++counts[id.startsWith ("src") ? 0 : id.startsWith ("res") ? 1 : 2];
        EXPECT_EQ (voice.source.getRawParameterValue (id), entry.voiceValue) << id;
        EXPECT_EQ (entry.baseValue, tree.getRawParameterValue (id)) << id;
    }
    EXPECT_EQ (voice.engine.entries.size(), 416u);
    EXPECT_EQ (counts[0], 188);
    EXPECT_EQ (counts[1], 184);
    EXPECT_EQ (counts[2], 44);

    // Choices, toggles and integers stay shared.
    for (const auto* id : { "src0_type", "res0_global", "res0_type" })
        EXPECT_EQ (voice.source.getRawParameterValue (id), tree.getRawParameterValue (id)) << id;
}

// Envelopes on voice targets move each voice's copy and leave the shared value alone;
// a resonator slot switched to global hands its targets to the shared engine.
TEST_F (ModulationTest, ResonatorEnvelopeIsPerVoiceUnlessTheSlotIsGlobal)
{
    const juce::String target = "res1_Plate_aspect";
    setNormalised (target, 0.5f);
    envelope (0, target, 0.0f, 0.0f, 1.0f, 0.0f, 0.5f, false); // "-", amount 0.5: normalised 0.25 at rest
    Voice voice (tree);

    for (const bool global : { false, true, false })
    {
        SCOPED_TRACE (global ? "global" : "per voice");
        setValue ("res1_global", global ? 1.0f : 0.0f);
        block();
        voice.engine.process (eighthSecond);

        if (global)
            EXPECT_NEAR (rawNormalised (target), 0.25f, tolerance);
        else
            EXPECT_EQ (raw (target), setRaw (target));
        // Modulated once, by one engine or the other.
        EXPECT_NEAR (param (target).getNormalisableRange().convertTo0to1 (voice.copy (target)), 0.25f, tolerance);
    }

    // A source target is always the voices'.
    const juce::String sourceTarget = "src3_Cracks_density";
    setNormalised (sourceTarget, 0.5f);
    envelope (1, sourceTarget, 0.0f, 0.0f, 1.0f, 0.0f, 0.5f, false);
    block();
    voice.engine.process (eighthSecond);
    EXPECT_EQ (raw (sourceTarget), setRaw (sourceTarget));
    EXPECT_NEAR (param (sourceTarget).getNormalisableRange().convertTo0to1 (voice.copy (sourceTarget)), 0.25f, tolerance);
}

// The voice copies start each block from the shared values, so the global LFOs reach
// the voices, and an envelope's offset applies on top of them.
TEST_F (ModulationTest, VoiceCopiesCarryGlobalModulation)
{
    const juce::String target = "mtx_g_2_0";
    setNormalised (target, 0.5f);
    squareLfo (0, target, 0.25f);
    envelope (1, target, 0.0f, 0.0f, 1.0f, 0.0f, 0.5f, false); // at rest: -0.5 x 0.5
    Voice voice (tree);

    block();
    voice.engine.process (eighthSecond);
    EXPECT_NEAR (rawNormalised (target), 0.75f, tolerance);
    EXPECT_NEAR (param (target).getNormalisableRange().convertTo0to1 (voice.copy (target)), 0.5f, tolerance);

    voice.engine.noteOn(); // envelope at sustain 1: no offset, the copy follows the shared value
    block();
    voice.engine.process (eighthSecond);
    EXPECT_EQ (voice.copy (target), raw (target));
}

// Two envelopes on one voice target add up; a copy whose routes go returns to the shared
// value, and a host change of a parameter nobody modulates reaches the copy the next block.
TEST_F (ModulationTest, VoiceEnvelopesAddAndCopiesWithoutRoutesAreTheSharedValues)
{
    const juce::String target = "res2_Plate_inX", other = "src1_Noise_attack";
    setNormalised (target, 0.5f);
    envelope (3, target, 0.0f, 0.0f, 1.0f, 0.0f, 0.5f, false); // at rest: -0.25 each
    envelope (7, target, 0.0f, 0.0f, 1.0f, 0.0f, 0.5f, false);
    envelope (9, "mtx_g_1_3", 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, true);
    Voice voice (tree);
    const auto& range = param (target).getNormalisableRange();

    voice.engine.process (eighthSecond);
    EXPECT_NEAR (range.convertTo0to1 (voice.copy (target)), 0.0f, tolerance);

    setValue (slotId (7, "target"), 0.0f);
    voice.engine.process (eighthSecond);
    EXPECT_NEAR (range.convertTo0to1 (voice.copy (target)), 0.25f, tolerance);

    setValue (slotId (3, "type"), (float) lfo); // an LFO reaches the voices through the shared value
    setValue (other, 1.5f);
    voice.engine.process (eighthSecond);
    EXPECT_EQ (voice.copy (target), raw (target));
    EXPECT_EQ (voice.copy (other), raw (other));
    EXPECT_NEAR (raw (other), 1.5f, 1.0e-3f);
    EXPECT_NE (voice.copy ("mtx_g_1_3"), raw ("mtx_g_1_3"));
}

// Each voice's envelope follows its own note.
TEST_F (ModulationTest, StaggeredVoicesFollowTheirOwnNotes)
{
    const juce::String target = "src0_Wavetable_cutoff";
    setNormalised (target, 0.0f);
    envelope (2, target, 1.0f, 0.0f, 1.0f, 0.5f, 1.0f, true);
    Voice first (tree), second (tree);
    const auto& range = param (target).getNormalisableRange();

    first.engine.noteOn();
    for (int b = 0; b < 4; ++b)
    {
        first.engine.process (eighthSecond);
        second.engine.process (eighthSecond);
    }
    second.engine.noteOn();
    first.engine.process (eighthSecond);
    second.engine.process (eighthSecond);

    // 5/8 and 1/8 of a one-second attack: "+" amount 1 on 0 puts the copy at 1 - env.
    EXPECT_NEAR (range.convertTo0to1 (first.copy (target)), 0.375f, 1.0e-3f);
    EXPECT_NEAR (range.convertTo0to1 (second.copy (target)), 0.875f, 1.0e-3f);

    first.engine.noteOff(); // the first falls back, the second keeps rising
    block();
    first.engine.process (eighthSecond);
    second.engine.process (eighthSecond);
    EXPECT_GT (range.convertTo0to1 (first.copy (target)), 0.375f);
    EXPECT_NEAR (range.convertTo0to1 (second.copy (target)), 0.75f, 1.0e-3f);
    EXPECT_EQ (raw (target), setRaw (target));
}

namespace
{
// The engines as the processor runs them: held-note count from the MIDI of each block,
// per-voice envelopes started and released by the voices' notes.
class ModulationRenderTest : public ::testing::Test
{
protected:
    static constexpr double rate = 48000.0;
    static constexpr int blockSize = 512;

    // Noise through a passthrough row: held notes keep their voices sounding.
    void SetUp() override
    {
        renderer.set ("src0_type", 2.0f);
        renderer.set ("src0_Noise_sustain", 1.0f);
        renderer.set ("res0_type", 0.0f);
        renderer.set ("mtx_g_0_0", 60.0f / 66.0f);
        renderer.prepare (rate, blockSize);
    }

    juce::RangedAudioParameter& param (const juce::String& id) { return *renderer.processor.apvts.getParameter (id); }
    float rawNormalised (const juce::String& id)
    {
        return param (id).getNormalisableRange().convertTo0to1 (renderer.processor.apvts.getRawParameterValue (id)->load());
    }
    float copyNormalised (int voice, const juce::String& id)
    {
        const auto& engine = renderer.voice (voice).voiceModEngine;
        const auto& entry = engine.entries[(size_t) engine.entryForChoice[(size_t) targetIndex (id)]];
        return param (id).getNormalisableRange().convertTo0to1 (entry.voiceValue->load());
    }
    int targetIndex (const juce::String& id)
    {
        return dynamic_cast<juce::AudioParameterChoice&> (param ("mod0_target")).choices.indexOf (id);
    }

    void envelope (int k, const juce::String& target, float attack, float sustain, float release, float amount, bool positive)
    {
        const auto prefix = "mod" + juce::String (k) + "_";
        ASSERT_GT (targetIndex (target), 0) << target;
        renderer.set (prefix + "target", (float) targetIndex (target));
        renderer.set (prefix + "type", 1.0f);
        renderer.set (prefix + "attack", attack);
        renderer.set (prefix + "decay", 0.0f);
        renderer.set (prefix + "sustain", sustain);
        renderer.set (prefix + "release", release);
        renderer.set (prefix + "amount", amount);
        renderer.set (prefix + "polarity", positive ? 1.0f : 0.0f);
    }

    test::Renderer renderer { rate, blockSize };
};
} // namespace

// The gate of the shared envelopes follows the held-note count of the MIDI stream: a key
// pressed and released inside one block leaves it shut, one held across a block opens it.
TEST_F (ModulationRenderTest, KeyPressedAndReleasedInOneBlockLeavesTheGateShut)
{
    const juce::String target = "mod8_depth";
    renderer.set (target, 0.0f);                        // normalised 0.5
    envelope (0, target, 0.0f, 1.0f, 0.0f, 1.0f, true); // at rest: the top; open: the set value

    renderer.noteOn (100, 60);
    renderer.noteOff (300, 60);
    renderer.render (blockSize);
    EXPECT_EQ (renderer.processor.getModEngine().heldNotes, 0);
    EXPECT_NEAR (rawNormalised (target), 1.0f, tolerance);

    renderer.noteOn (blockSize + 100, 62);
    renderer.render (blockSize);
    EXPECT_EQ (renderer.processor.getModEngine().heldNotes, 1);
    EXPECT_NEAR (rawNormalised (target), 0.5f, tolerance);

    renderer.controller (2 * blockSize + 10, 123, 0); // all notes off closes it again
    renderer.render (blockSize);
    EXPECT_NEAR (rawNormalised (target), 1.0f, tolerance);
}

// Two notes started a quarter second apart: each voice's copy follows its own envelope,
// the shared value stays as set.
TEST_F (ModulationRenderTest, StaggeredVoicesCarryTheirOwnEnvelopes)
{
    const juce::String target = "src1_Noise_cutoff";
    renderer.set (target, param (target).convertFrom0to1 (0.0f));
    envelope (3, target, 1.0f, 1.0f, 1.0f, 1.0f, true); // copy at 1 - env over a one-second attack

    renderer.noteOn (0, 60);
    renderer.noteOn (24 * blockSize, 64);
    renderer.render (47 * blockSize);
    ASSERT_EQ (renderer.activeVoices(), 2);

    // A note runs its envelope from the engine's next sub-block on, whatever the host's block.
    constexpr auto subBlock = (float) BrisquellAudioProcessor::subBlockLength;
    EXPECT_NEAR (copyNormalised (0, target), 1.0f - (47.0f * blockSize - subBlock) / (float) rate, 1.0e-4f);
    EXPECT_NEAR (copyNormalised (1, target), 1.0f - (23.0f * blockSize - subBlock) / (float) rate, 1.0e-4f);
    EXPECT_EQ (rawNormalised (target), 0.0f);
}

// A resonator slot's envelope runs in the shared engine while the slot is global, gated
// by the held notes, and in each voice otherwise, leaving the shared value alone.
TEST_F (ModulationRenderTest, ResonatorEnvelopeFollowsTheSlotsGlobalSwitch)
{
    const juce::String target = "res1_Plate_aspect";
    renderer.set (target, param (target).convertFrom0to1 (0.5f));
    envelope (0, target, 0.0f, 0.5f, 10.0f, 0.5f, false); // "-" 0.5: rest 0.25, sustain 0.375

    renderer.set ("res1_global", 1.0f);
    renderer.render (blockSize);
    EXPECT_NEAR (rawNormalised (target), 0.25f, tolerance);
    renderer.noteOn (blockSize, 60);
    renderer.render (2 * blockSize);
    EXPECT_NEAR (rawNormalised (target), 0.375f, tolerance);
    EXPECT_NEAR (copyNormalised (0, target), 0.375f, tolerance) << "modulated twice";

    renderer.set ("res1_global", 0.0f);
    renderer.render (blockSize);
    EXPECT_NEAR (rawNormalised (target), 0.5f, tolerance);
    EXPECT_NEAR (copyNormalised (0, target), 0.375f, tolerance);
}

// A global LFO that holds a matrix cell at the top of its range leaves the value the voices
// copy unmoved while the host turns the cell's knob; the voices still follow the knob, which
// the cell's gain is measured from, though nothing they copy moved.
TEST_F (ModulationRenderTest, AMatrixCellHeldAtItsTopStillFollowsItsKnob)
{
    const juce::String target = "mtx_g_0_0";
    renderer.set ("mod0_target", (float) targetIndex (target));
    renderer.set ("mod0_type", 0.0f);
    renderer.set ("mod0_shape", 2.0f); // square
    renderer.set ("mod0_rate", 0.01f);
    renderer.set ("mod0_depth", 1.0f);
    renderer.noteOn (0, 60);
    renderer.render (4 * blockSize);
    ASSERT_EQ (rawNormalised (target), 1.0f);
    const auto held = renderer.voice (0).matrix.gains[0][0].getTargetValue();

    renderer.set (target, 0.2f);
    renderer.render (2 * blockSize);
    ASSERT_EQ (rawNormalised (target), 1.0f);
    EXPECT_NE (renderer.voice (0).matrix.gains[0][0].getTargetValue(), held);
}

// Preparing again gives every modulated target its set value back.
TEST_F (ModulationRenderTest, PreparingAgainRestoresModulatedTargets)
{
    const juce::String target = "mtx_send_2";
    renderer.set (target, param (target).convertFrom0to1 (0.5f));
    renderer.set ("mod1_target", (float) targetIndex (target));
    renderer.set ("mod1_shape", (float) qorl::Lfo::square);
    renderer.set ("mod1_depth", 0.5f);
    renderer.render (blockSize);
    ASSERT_NEAR (rawNormalised (target), 1.0f, tolerance);

    renderer.prepare (rate, blockSize);
    EXPECT_EQ (renderer.processor.apvts.getRawParameterValue (target)->load(), param (target).convertFrom0to1 (param (target).getValue()));
    for (int v = 0; v < 8; ++v)
        EXPECT_NEAR (copyNormalised (v, target), 0.5f, tolerance) << "voice " << v;
}

// Advancing an envelope by blocks, with its shortcut at fixed points, gives exactly what
// stepping it every sample gives, through random notes, time changes and block sizes.
TEST (ModulationEnvelope, BlockAdvanceMatchesStepping)
{
    juce::Random random (1234);
    std::atomic<float> attack, decay, sustain, release;
    juce::ADSR fast, plain;
    float fastValue = 0.0f, plainValue = 0.0f;
    for (auto* envelope : { &fast, &plain })
        envelope->setSampleRate (48000.0);

    const auto pickTime = [&random] { return random.nextInt (4) == 0 ? 0.0f : 0.001f * (float) random.nextInt (200); };
    for (int step = 0; step < 4000; ++step)
    {
        if (random.nextInt (6) == 0)
        {
            attack = pickTime();
            decay = pickTime();
            sustain = random.nextInt (4) == 0 ? 1.0f : random.nextFloat();
            release = pickTime();
        }
        for (auto* envelope : { &fast, &plain })
            ModSlot::setEnvelopeTimes (*envelope, &attack, &decay, &sustain, &release);

        const auto action = random.nextInt (5);
        for (auto* envelope : { &fast, &plain })
        {
            if (action == 0)
                envelope->noteOn();
            else if (action == 1)
                envelope->noteOff();
        }

        const auto n = random.nextInt (600);
        ModSlot::advanceEnvelope (fast, fastValue, n);
        ModSlot::advanceEnvelopeReference (plain, plainValue, n);
        ASSERT_EQ (fastValue, plainValue) << "step " << step;
        ASSERT_EQ (fast.isActive(), plain.isActive()) << "step " << step;
    }
}

// A voice's checks skip reading values its copies say did not move: the copies must say so
// only when no host move, envelope or envelope's end touched them since the last sub-block.
TEST_F (ModulationTest, AVoiceSaysWhenItsCopiesMayHaveMoved)
{
    Voice voice (tree);
    VoiceModEngine::SharedValues shared;
    shared.build (voice.engine.baseValues);
    voice.engine.useSharedValues (&shared);
    voice.engine.noteOn();

    struct Step
    {
        const char* moved;  // a value the host moves before the sub-block, or none
        int envelopeTarget; // 1: an envelope on "mtx_g_0_0" from this sub-block on, -1: removed
        bool mayHaveMoved;
    };
    const Step steps[] = { { "", 0, true }, // the first sub-block copies everything
                           { "", 0, false }, { "mtx_g_0_0", 0, true }, { "", 0, false }, { "res2_Plate_inX", 0, true },
                           { "", 1, true },  { "", 0, true },          { "", -1, true }, { "", 0, false } };
    for (size_t i = 0; i < std::size (steps); ++i)
    {
        const auto& step = steps[i];
        if (juce::String (step.moved).isNotEmpty())
            setNormalised (step.moved, 1.0f - param (step.moved).getValue() * 0.5f);
        if (step.envelopeTarget > 0)
            envelope (0, "mtx_g_0_0", 0.0f, 0.0f, 0.0f, 0.0f, 0.5f, true); // sustain 0: a steady offset
        else if (step.envelopeTarget < 0)
            setValue (slotId (0, "target"), 0.0f);
        block (32);
        shared.startSubBlock();
        voice.engine.process (32);
        EXPECT_EQ (voice.engine.copiesMayHaveMoved(), step.mayHaveMoved) << "sub-block " << i;
    }
}

// The voices' copies from one shared read per sub-block against each voice reading the
// shared values itself: the same floats, through values the host moves, envelopes that come
// and go on a target, voices that sit out sub-blocks and notes that start within one. A voice
// that says its copies did not move (so its checks skip reading them) holds what it held.
TEST_F (ModulationTest, SharedReadGivesTheCopiesEachVoiceWouldReadItself)
{
    const juce::String targets[] = { "src0_Wavetable_cutoff", "res1_Plate_aspect", "mtx_g_0_0", "res2_Plate_inX" };
    envelope (0, targets[0], 0.01f, 0.02f, 0.3f, 0.01f, 0.7f, true);
    envelope (1, targets[1], 0.0f, 0.03f, 0.5f, 0.0f, 0.4f, false);
    envelope (2, targets[1], 0.02f, 0.0f, 1.0f, 0.0f, 0.2f, true);
    squareLfo (3, targets[3], 0.5f, 40.0f);

    VoiceModEngine::SharedValues shared;
    std::vector<std::unique_ptr<Voice>> plain, fast;
    for (int v = 0; v < 3; ++v)
    {
        plain.push_back (std::make_unique<Voice> (tree));
        fast.push_back (std::make_unique<Voice> (tree));
    }
    shared.build (fast[0]->engine.baseValues);
    for (auto& voice : fast)
        voice->engine.useSharedValues (&shared);
    for (auto* voices : { &plain, &fast })
        for (auto& voice : *voices)
            voice->engine.noteOn();

    std::mt19937 random (7);
    const auto& ids = fast[0]->engine.entries;
    for (int subBlock = 0; subBlock < 400; ++subBlock)
    {
        // The host moves a few values, now and then one an envelope is on.
        for (int k = 0; k < 3; ++k)
        {
            const auto id = random() % 4 == 0 ? targets[random() % 4] : ids[random() % ids.size()].parameter->getParameterID();
            setNormalised (id, (float) (random() % 1000) / 999.0f);
        }
        if (subBlock % 50 == 25)
            setValue (slotId (2, "target"), subBlock % 100 == 25 ? 0.0f : (float) targetIndex (targets[2]));

        block (32);
        shared.startSubBlock();
        for (size_t v = 0; v < plain.size(); ++v)
        {
            // Voice 0 sounds nearly throughout (some sub-blocks no voice reads); the others
            // now and then not at all or twice.
            const auto calls = v == 0 ? (subBlock % 37 == 36 ? 0 : 1) : (int) (random() % 3);
            for (int c = 0; c < calls; ++c)
            {
                std::vector<float> before (ids.size());
                for (size_t e = 0; e < ids.size(); ++e)
                    before[e] = fast[v]->engine.voiceValues[e].load();
                plain[v]->engine.process (32);
                fast[v]->engine.process (32);
                ASSERT_TRUE (plain[v]->engine.copiesMayHaveMoved());
                if (fast[v]->engine.copiesMayHaveMoved())
                    continue;
                for (size_t e = 0; e < ids.size(); ++e)
                    ASSERT_EQ (std::bit_cast<std::uint32_t> (fast[v]->engine.voiceValues[e].load()),
                               std::bit_cast<std::uint32_t> (before[e]))
                        << "sub-block " << subBlock << ", voice " << v << ", " << ids[e].parameter->getParameterID();
            }
            for (size_t e = 0; e < ids.size(); ++e)
                ASSERT_EQ (std::bit_cast<std::uint32_t> (fast[v]->engine.voiceValues[e].load()),
                           std::bit_cast<std::uint32_t> (plain[v]->engine.voiceValues[e].load()))
                    << "sub-block " << subBlock << ", voice " << v << ", " << ids[e].parameter->getParameterID();
        }
    }
}
