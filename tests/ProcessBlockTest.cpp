#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "AllocationCounter.h"
#include "AudioMeasure.h"
#include "Renderer.h"
#include "core/EngineMath.h"

#include <optional>

namespace
{
constexpr int inputLeft = 4;
constexpr int inputRight = 5;

float sine (int, juce::int64 k)
{
    return 0.25f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * (double) k / 44100.0);
}

// Host input left through source slot 0 into a passthrough row 0 at about 0 dB; the
// row's main level and send are given. Prepares again: the voices copy parameters then.
void inputIntoRow (test::Renderer& r, float levelDb = 0.0f, float sendDb = -60.0f, int sourceType = inputLeft)
{
    const auto prefix = juce::String ("src0_") + (sourceType == inputLeft ? "Input L" : "Input R");
    r.set ("src0_type", (float) sourceType);
    r.set (prefix + "_attack", 0.0f);
    r.set (prefix + "_release", 0.0f);
    r.set ("res0_type", 0);
    r.set ("mtx_g_0_0", 60.0f / 66.0f);
    r.set ("mtx_level_0", levelDb);
    r.set ("mtx_send_0", sendDb);
    r.input = sine;
    r.prepare (r.sampleRate, r.hostBlockSize);
}

// An effect that records what the processor does with it: when it ran, on what, at
// which tempo, and whether denormals were off. Keeps no heap state.
struct MarkingEffect : Effect
{
    explicit MarkingEffect (int& sharedClock) : clock (sharedClock) {}
    void prepare (double, int, int) override {}
    void process (juce::AudioBuffer<float>& buffer) override
    {
        order = clock++;
        inputPeak = 0.0f;
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            inputPeak = juce::jmax (inputPeak, buffer.getMagnitude (c, 0, buffer.getNumSamples()));
        denormalsOff = juce::FloatVectorOperations::areDenormalsDisabled();
    }
    void addParametersToLayout (ParameterList&, const juce::String&) override {}
    void assignParameters (juce::AudioProcessorValueTreeState&, const juce::String&) override {}
    void checkParameters() override {}
    void setTempo (double bpm) override { tempo = bpm; }

    int& clock;
    int order = -1;
    float inputPeak = -1.0f;
    double tempo = 0.0;
    bool denormalsOff = false;
};

// Puts a marking effect into slot 0 of a chain in place of its first type and selects it.
MarkingEffect& mark (test::Renderer& r, EffectChain& chain, const juce::String& chainPrefix, int& clock)
{
    auto effect = std::make_unique<MarkingEffect> (clock);
    auto& result = *effect;
    chain.slots[0].effects[0] = std::move (effect);
    r.set (chainPrefix + "_fx0_type", 1);
    return result;
}

struct FixedPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override { return position; }
    juce::Optional<PositionInfo> position;
};
} // namespace

TEST (ProcessBlock, PlayHeadGivesTheTempoOrOneHundredTwenty)
{
    struct Case
    {
        bool hasPlayHead, hasPosition;
        std::optional<double> bpm;
        double expected;
    };
    for (const auto& c : { Case { false, false, {}, 120.0 }, Case { true, false, {}, 120.0 }, Case { true, true, {}, 120.0 },
                           Case { true, true, 93.5, 93.5 } })
    {
        test::Renderer r;
        int clock = 0;
        auto& bus = mark (r, r.processor.busChain, "bus", clock);
        FixedPlayHead playHead;
        if (c.hasPosition)
        {
            juce::AudioPlayHead::PositionInfo info;
            if (c.bpm)
                info.setBpm (*c.bpm);
            playHead.position = info;
        }
        r.processor.setPlayHead (c.hasPlayHead ? &playHead : nullptr);
        r.render (512);
        EXPECT_EQ (bus.tempo, c.expected);
        EXPECT_TRUE (bus.denormalsOff);
        r.processor.setPlayHead (nullptr);
    }
    EXPECT_FALSE (juce::FloatVectorOperations::areDenormalsDisabled()) << "the caller's mode is restored";
}

TEST (ProcessBlock, HeldNoteCountFollowsNotesAndAllNotesOff)
{
    struct Event
    {
        enum Kind { on, onVelocityZero, off, allNotesOff, allSoundOff, program } kind;
        int channel;
    };
    struct Case
    {
        std::vector<Event> events;
        int expected;
    };
    const std::vector<Case> cases {
        { { { Event::on, 1 }, { Event::on, 2 } }, 2 },
        { { { Event::on, 1 }, { Event::on, 1 }, { Event::off, 1 } }, 1 },
        { { { Event::on, 1 }, { Event::onVelocityZero, 1 } }, 0 },
        { { { Event::off, 1 }, { Event::off, 1 }, { Event::on, 1 } }, 1 }, // never below 0
        { { { Event::on, 1 }, { Event::on, 1 }, { Event::allNotesOff, 16 } }, 0 },
        { { { Event::on, 1 }, { Event::allSoundOff, 3 }, { Event::on, 4 } }, 1 },
        { { { Event::on, 1 }, { Event::program, 1 } }, 1 },
    };
    for (size_t i = 0; i < cases.size(); ++i)
    {
        test::Renderer r;
        int note = 40;
        juce::int64 at = 0;
        for (const auto& e : cases[i].events)
        {
            switch (e.kind)
            {
                case Event::on: r.noteOn (at, note++, 0.8f, e.channel); break;
                case Event::onVelocityZero: r.noteOn (at, note - 1, 0.0f, e.channel); break;
                case Event::off: r.noteOff (at, note - 1, e.channel); break;
                case Event::allNotesOff: r.controller (at, 123, 0, e.channel); break;
                case Event::allSoundOff: r.controller (at, 120, 0, e.channel); break;
                case Event::program: r.controller (at, 7, 100, e.channel); break;
            }
            at += 100;
        }
        r.render (1024);
        EXPECT_EQ (r.processor.getModEngine().heldNotes, cases[i].expected) << "case " << i;
        r.prepare (48000.0, 256);
        EXPECT_EQ (r.processor.getModEngine().heldNotes, cases[i].expected) << "preparation keeps the count";
    }
}

TEST (ProcessBlock, SendChainRunsBeforeOrAfterTheMasterChain)
{
    struct Case
    {
        float postMaster;
        bool masterFirst;
    };
    for (const auto& c : { Case { 0.0f, false }, Case { 0.5f, false }, Case { 1.0f, true } })
    {
        test::Renderer r;
        inputIntoRow (r, -60.0f, 0.0f); // heard only through the send
        int clock = 0;
        auto& bus = mark (r, r.processor.busChain, "bus", clock);
        auto& master = mark (r, r.processor.masterChain, "master", clock);
        r.setRaw ("bus_postMaster", c.postMaster);
        r.noteOn (0, 60);
        r.render (2048);

        EXPECT_GT (bus.inputPeak, 0.1f);
        EXPECT_EQ (master.order < bus.order, c.masterFirst) << c.postMaster;
        if (c.masterFirst)
            EXPECT_EQ (master.inputPeak, 0.0f) << "the master chain never sees the send";
        else
            EXPECT_NEAR (master.inputPeak, bus.inputPeak, 1.0e-6f);
    }
}

TEST (ProcessBlock, SendAndOutputLevelsRampOverTwentyMilliseconds)
{
    struct Case
    {
        const char* id;
        float levelDb, sendDb, newDb;
    };
    for (const auto& c : { Case { "bus_outVol", -60.0f, 0.0f, -60.0f }, Case { "outputVolume", 0.0f, -60.0f, -6.0f } })
    {
        test::Renderer reference, changed;
        for (auto* r : { &reference, &changed })
        {
            inputIntoRow (*r, c.levelDb, c.sendDb);
            r->noteOn (0, 60);
            r->render (4096);
        }
        changed.set (c.id, c.newDb);
        const auto expected = reference.render (1024);
        const auto actual = changed.render (1024);
        const auto target = brisquell::decibelsToGain (c.newDb);
        for (int k : { 0, 100, 440, 881, 900, 1000 })
        {
            const auto gain = k < 882 ? 1.0f + (target - 1.0f) * (float) (k + 1) / 882.0f : target;
            EXPECT_NEAR (actual.getSample (0, k), expected.getSample (0, k) * gain, 1.0e-5f) << c.id << " at " << k;
        }
        if (juce::String (c.id) == "bus_outVol")
        {
            EXPECT_GT (changed.processor.meterLevels[8].load(), 0.1f) << "the return does not depend on the send level";
        }
    }
}

TEST (ProcessBlock, PreparationStartsLevelsWithoutARamp)
{
    test::Renderer r;
    r.set ("outputVolume", -60.0f);
    inputIntoRow (r);
    for (int m = 0; m < 4; ++m)
        EXPECT_EQ (r.processor.outputLevelsDb[(size_t) m].load(), -100.0f);
    for (int m = 0; m < 9; ++m)
        EXPECT_EQ (r.processor.meterLevels[(size_t) m].load(), 0.0f);
    r.noteOn (0, 60);
    const auto out = r.render (512);
    EXPECT_EQ (measure::peak (out.getReadPointer (0), 512), 0.0);
}

TEST (ProcessBlock, MetersRiseAtOnceAndFallWithTheirTimeConstants)
{
    test::Renderer r;
    inputIntoRow (r);
    r.noteOn (0, 60);
    r.render (4096);
    EXPECT_NEAR (r.processor.meterLevels[0].load(), 0.25f, 0.01f) << "source slot 0";
    EXPECT_NEAR (r.processor.meterLevels[4].load(), 0.25f, 0.01f) << "resonator slot 0";
    EXPECT_EQ (r.processor.meterLevels[1].load(), 0.0f);

    // Release 0: the source stops at once, so its meter falls from a known value.
    r.noteOff (4096, 60);
    r.render (512);
    const auto start = r.processor.meterLevels[0].load();
    r.render (512 * 10);
    EXPECT_NEAR (r.processor.meterLevels[0].load() / start, std::exp (-10.0 * 512.0 / 44100.0 / 0.6), 1.0e-5);

    // The output falls silent exactly once the output ramp has reached zero.
    test::Renderer o;
    inputIntoRow (o);
    o.noteOn (0, 60);
    o.render (4096);
    o.set ("outputVolume", -60.0f);
    o.render (1024);
    const auto fast = o.processor.outputLevelsDb[0].load();
    const auto slow = o.processor.outputLevelsDb[2].load();
    o.render (512 * 4);
    const auto seconds = 4.0 * 512.0 / 44100.0;
    EXPECT_NEAR (o.processor.outputLevelsDb[0].load() - fast, 20.0 * std::log10 (std::exp (-seconds / 0.15)), 1.0e-3);
    EXPECT_NEAR (o.processor.outputLevelsDb[2].load() - slow, 20.0 * std::log10 (std::exp (-seconds / 1.2)), 1.0e-3);
    EXPECT_FLOAT_EQ (o.processor.outputLevelsDb[1].load(), o.processor.outputLevelsDb[0].load());
}

TEST (ProcessBlock, MonoOutputIsDecidedByTheLayout)
{
    // Stereo in, mono out: the host hands two channels, only the first is output.
    test::Renderer mono (44100.0, 512, 2, 1), stereo;
    ASSERT_EQ (mono.processor.getTotalNumOutputChannels(), 1);
    for (auto* r : { &mono, &stereo })
    {
        r->set ("res0_global", 1.0f);
        inputIntoRow (*r);
        r->noteOn (0, 60);
    }
    const auto m = mono.render (4096);
    const auto s = stereo.render (4096);
    ASSERT_EQ (m.getNumChannels(), 1);
    // A global row lands twice in the one channel.
    for (int k : { 1000, 2000, 4000 })
        EXPECT_FLOAT_EQ (m.getSample (0, k), s.getSample (0, k) + s.getSample (1, k));
    EXPECT_EQ (mono.processor.outputLevelsDb[1].load(), -100.0f);
    EXPECT_EQ (mono.processor.outputLevelsDb[3].load(), -100.0f);
    EXPECT_GT (mono.processor.outputLevelsDb[0].load(), -20.0f);
}

TEST (ProcessBlock, MonoOutputTakesOnlyTheVoicesLeftChannel)
{
    test::Renderer mono (44100.0, 512, 2, 1);
    mono.set ("mtx_pan_0", 1.0f); // the row is heard on the right only
    mono.set ("mtx_send_0", 0.0f);
    inputIntoRow (mono, 0.0f, 0.0f);
    mono.noteOn (0, 60);
    const auto out = mono.render (4096);
    EXPECT_LT (measure::peak (out.getReadPointer (0), 4096), 1.0e-6) << "only the send's left channel, which the pan empties";
    EXPECT_GT (mono.processor.meterLevels[4].load(), 0.1f) << "the bus is still written";
}

TEST (ProcessBlock, InputRightOnAMonoInputReadsTheLeftChannel)
{
    test::Renderer mono (44100.0, 512, 1, 2), stereo;
    for (auto* r : { &mono, &stereo })
    {
        inputIntoRow (*r, 0.0f, -60.0f, inputRight);
        r->input = [] (int channel, juce::int64 k) { return channel == 0 ? sine (0, k) : 0.0f; };
        r->noteOn (0, 60);
    }
    EXPECT_GT (measure::peak (mono.render (4096).getReadPointer (0, 2048), 2048), 0.1);
    EXPECT_EQ (measure::peak (stereo.render (4096).getReadPointer (0, 2048), 2048), 0.0) << "a real right channel stays its own";
}

// The loops through the global slots and through the send chain are one sub-block of the
// engine long, whatever block the host hands over.
constexpr int subBlock = BrisquellAudioProcessor::subBlockLength;

TEST (ProcessBlock, GlobalSlotIsMeteredAtOnceAndReachesVoicesOneSubBlockLate)
{
    test::Renderer r;
    r.set ("res0_global", 1.0f);
    r.set ("res1_type", 0);
    r.set ("mtx_g_1_4", 60.0f / 66.0f); // voice row 1 takes the global slot 0
    inputIntoRow (r);
    r.noteOn (0, 60);
    r.render (subBlock);
    EXPECT_GT (r.processor.meterLevels[4].load(), 0.1f) << "the global slot's own output";
    EXPECT_EQ (r.processor.meterLevels[5].load(), 0.0f);
    r.render (subBlock);
    EXPECT_GT (r.processor.meterLevels[5].load(), 0.1f);
}

TEST (ProcessBlock, SendReturnReachesTheMatricesOneSubBlockLate)
{
    // Only row 1 is heard, and it hears only the return: silent for exactly one sub-block
    // after row 0 starts to sound, at host blocks shorter and longer than a sub-block.
    for (int hostBlock : { 16, 512 })
    {
        SCOPED_TRACE (hostBlock);
        test::Renderer r (44100.0, hostBlock);
        r.set ("res1_type", 0);
        r.set ("mtx_g_1_8", 60.0f / 66.0f); // row 1 takes the return
        r.set ("bus_outVol", -60.0f);       // the send chain itself is not heard
        inputIntoRow (r, -60.0f, 0.0f);
        r.noteOn (0, 60);
        const auto out = r.render (4 * subBlock);
        EXPECT_EQ (out.getMagnitude (0, 0, subBlock), 0.0f);
        EXPECT_GT (out.getMagnitude (0, subBlock, subBlock), 0.05f);
    }
    test::Renderer r;
    r.set ("res1_type", 0);
    r.set ("mtx_g_1_8", 60.0f / 66.0f);
    inputIntoRow (r, -60.0f, 0.0f);
    r.noteOn (0, 60);
    r.render (subBlock);
    EXPECT_EQ (r.processor.meterLevels[8].load(), 0.0f) << "the return used by the first sub-block";
    EXPECT_EQ (r.processor.meterLevels[5].load(), 0.0f);
    r.render (subBlock);
    EXPECT_GT (r.processor.meterLevels[8].load(), 0.1f);
    EXPECT_GT (r.processor.meterLevels[5].load(), 0.1f);
}

TEST (ProcessBlock, RowsFeedEachOtherOneSampleLate)
{
    // Row 0 alone to the output, against row 0 feeding row 1 with only row 1 heard.
    test::Renderer direct, chained;
    direct.input = chained.input = [] (int channel, juce::int64 k) { return channel == 0 && k >= 700 ? 0.01f : 0.0f; };
    inputIntoRow (direct);
    chained.set ("res1_type", 0);
    chained.set ("mtx_g_1_4", 60.0f / 66.0f);
    chained.set ("mtx_level_1", 0.0f);
    inputIntoRow (chained, -60.0f);
    for (auto* r : { &direct, &chained })
    {
        r->input = [] (int channel, juce::int64 k) { return channel == 0 && k >= 700 ? 0.01f : 0.0f; };
        r->noteOn (0, 60);
    }
    const auto a = direct.render (1024);
    const auto b = chained.render (1024);
    EXPECT_EQ (a.getSample (0, 699), 0.0f);
    EXPECT_NE (a.getSample (0, 700), 0.0f);
    EXPECT_EQ (b.getSample (0, 700), 0.0f);
    EXPECT_NE (b.getSample (0, 701), 0.0f);
}

// Modulation, envelopes, glides, ramps and the loop through the send chain fall on the same
// samples whatever block the host hands over, shorter than the engine's sub-block or far
// longer than it announced: the render is the same bit for bit.
TEST (ProcessBlock, EveryHostBlockSizeRendersTheSame)
{
    const auto play = [] (int hostBlock) {
        test::Renderer r (44100.0, 256);
        inputIntoRow (r, 0.0f, -6.0f);
        r.set ("mtx_g_0_8", 0.5f);       // the send return back into row 0
        r.set ("master_fx0_type", 1.0f); // a delay after the voices
        r.set ("portamento", 40.0f);
        // A square LFO on the row's pan and an envelope closing the source's level.
        const auto targets = dynamic_cast<juce::AudioParameterChoice*> (r.processor.apvts.getParameter ("mod0_target"))->choices;
        r.set ("mod0_target", (float) targets.indexOf ("mtx_pan_0"));
        r.set ("mod0_shape", 2.0f);
        r.set ("mod0_rate", 31.0f);
        r.set ("mod0_depth", 0.8f);
        r.set ("mod1_target", (float) targets.indexOf ("src0_Input L_level"));
        r.set ("mod1_type", 1.0f);
        r.set ("mod1_attack", 0.004f);
        r.set ("mod1_decay", 0.01f);
        r.set ("mod1_sustain", 0.3f);
        r.prepare (44100.0, 256);
        r.hostBlockSize = hostBlock;
        r.noteOn (100, 60);
        r.noteOn (700, 64);
        r.noteOff (1500, 60);
        r.noteOn (3071, 67);
        r.noteOn (3090, 72);
        auto out = r.render (8192);
        EXPECT_EQ (r.audioThreadAllocations, 0) << hostBlock;
        return out;
    };
    const auto reference = play (256);
    EXPECT_GT (measure::peak (reference.getReadPointer (0), reference.getNumSamples()), 0.03);
    for (int hostBlock : { 1, 16, 100, 1024, 4096 })
    {
        const auto other = play (hostBlock);
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < reference.getNumSamples(); ++k)
                ASSERT_EQ (reference.getSample (c, k), other.getSample (c, k))
                    << "host block " << hostBlock << ", channel " << c << ", sample " << k;
    }
}

TEST (ProcessBlock, AllocationCounterSeesHeapUse)
{
    static int* volatile kept = nullptr;
    allocations::Scope scope;
    kept = new int (3);                // through operator new
    juce::HeapBlock<float> block (64); // through malloc
    EXPECT_GE (scope.count(), allocations::countsMalloc() ? 2 : 1);
    delete kept;
}

TEST (ProcessBlock, NothingAllocatesOnTheAudioThread)
{
    test::Renderer r (48000.0, 512);
    r.set ("numVoices", 4);
    for (int i = 0; i < 4; ++i)
        r.set ("res" + juce::String (i) + "_type", 0);
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 9; ++column)
            if (column != row + 4)
                r.set ("mtx_g_" + juce::String (row) + "_" + juce::String (column), 0.5f);
    r.set ("mtx_send_1", 0.0f);
    // Every effect switched on in a send slot and a master slot. The convolution effects get
    // new rooms, cabinets and shaping while they play: their responses are built on the load
    // thread and only swapped in here.
    const std::pair<const char*, const char*> effects[] = { { "Delay", "_Del_On" },       { "Tube", "_Tube_On" }, { "EQ", "_EQ_On" },
                                                            { "Oct", "_Oct_On" },         { "Comp", "_Comp_On" }, { "Limit", "_Lim_On" },
                                                            { "Transient", "_Trans_On" }, { "Cab", "_Cab_On" },   { "Reverb", "_Rev_On" } };
    for (auto* slot : { "bus_fx0_", "master_fx1_" })
        for (const auto& [name, on] : effects)
            r.set (juce::String (slot) + name + on, 1.0f);
    r.input = sine;
    r.prepare (48000.0, 512);

    for (int i = 0; i < 600; ++i)
    {
        r.noteOn (i * 37, 36 + (i * 7) % 48, (float) (1 + i % 127) / 127.0f, 1 + i % 3);
        r.noteOff (i * 37 + 400 + (i % 5) * 100, 36 + (i * 7) % 48, 1 + i % 3);
    }
    r.controller (9000, 123, 0, 5);
    r.controller (15000, 120, 0, 1);
    // System exclusive data, short and longer than any inline store, some amid notes.
    for (const auto& [at, size] : { std::pair { 0, 6 }, std::pair { 4000, 300 }, std::pair { 20000, 5000 }, std::pair { 20001, 40 } })
    {
        std::vector<juce::uint8> data ((size_t) size, 0x11);
        r.message (at, juce::MidiMessage::createSysExMessage (data.data(), size));
    }

    // A flood at one sample, as a host may send a controller sweep: more than any reserved room.
    for (int i = 0; i < 10000; ++i)
        r.controller (30000, i % 3 == 0 ? 64 : 1 + i % 100, i % 128, 1 + i % 16);

    const int hostSizes[] = { 512, 64, 1, 300, 2048, 513, 17 };
    int block = 0;
    r.beforeBlock = [&] (juce::int64) {
        ++block;
        r.hostBlockSize = hostSizes[block % 7];
        r.set ("src" + juce::String (block % 4) + "_type", (float) (block % 6));
        r.set ("res" + juce::String (block % 4) + "_type", (float) ((block / 3) % 6));
        r.set ("res" + juce::String ((block + 1) % 4) + "_global", (float) ((block / 5) % 2));
        r.set ("bus_postMaster", (float) ((block / 7) % 2));
        r.set ("bus_fx0_type", (float) (block % 10));
        r.set ("master_fx1_type", (float) ((block / 2) % 10));
        for (auto* slot : { "bus_fx0_", "master_fx1_" })
        {
            const auto prefix = juce::String (slot);
            r.set (prefix + "Reverb_Rev_IR", (float) (1 + (block / 5) % 6));
            r.set (prefix + "Reverb_Rev_Length", (float) ((block % 9) + 1) / 9.0f);
            r.set (prefix + "Reverb_Rev_Shape", (float) ((block / 4) % 3));
            r.set (prefix + "Reverb_Rev_StartOffset", (float) ((block % 7) - 3) * 10.0f);
            r.set (prefix + "Cab_Cab_IRL", (float) (1 + (block / 3) % 19));
            r.set (prefix + "Cab_Cab_IRR", (float) (1 + (block / 2) % 19));
        }
        if (block % 11 == 0) // some blocks wait a little, so that new responses arrive meanwhile
            std::this_thread::sleep_for (std::chrono::milliseconds (3));
    };
    const auto out = r.render (48000);

    EXPECT_EQ (r.audioThreadAllocations, 0);
    EXPECT_TRUE (measure::allFinite (out.getReadPointer (0), out.getNumSamples()));
    EXPECT_GT (measure::peak (out.getReadPointer (0), out.getNumSamples()), 0.01);
}

// More events at one sample than the room a piece of MIDI has: what does not fit is dropped,
// never the note-off that ends the notes.
TEST (ProcessBlock, ANoteOffAfterAFloodOfNoteOnsStillEndsTheNotes)
{
    test::Renderer r (48000.0, 512);
    for (int i = 0; i < 3000; ++i)
        r.noteOn (24000, 61, 0.5f);
    r.noteOff (24000, 61);
    r.render (5 * 48000);

    const auto& synth = r.processor.getSynth();
    for (int v = 0; v < synth.getNumVoices(); ++v)
        EXPECT_FALSE (synth.getVoice (v)->isVoiceActive()) << "voice " << v << " still holds a note";
    EXPECT_EQ (r.audioThreadAllocations, 0);
}
