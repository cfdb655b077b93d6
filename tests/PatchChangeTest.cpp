#include <gtest/gtest.h>

#include "AudioMeasure.h"
#include "Renderer.h"
#include "engine/BrisquellAudioProcessor.h"
#include "engine/PatchChanger.h"

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

// A program chosen while notes ring: the old patch's resonator, matrix and effect states must
// not play on under the new patch's values (played on, they can rise far above full scale). The
// old sound leaves within a few milliseconds without a click, and nothing after it is louder than
// the new patch played on its own.
namespace
{
constexpr double changeRate = 48000.0;
constexpr int changeBlock = 256;
constexpr int judgementAwaits = 9, surroundedByBells = 17;
const int chord[] = { 48, 55, 60 };

void holdChord (test::Renderer& r)
{
    for (auto note : chord)
        r.noteOn (r.position, note);
}

double peakOf (const juce::AudioBuffer<float>& b, int from, int to)
{
    double peak = 0.0;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        peak = std::max (peak, measure::peak (b.getReadPointer (ch) + from, to - from));
    return peak;
}

// The largest step from one sample to the next: what a click is made of.
double largestStep (const juce::AudioBuffer<float>& b, int from, int to)
{
    double step = 0.0;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = juce::jmax (1, from); i < to; ++i)
            step = std::max (step, (double) std::abs (b.getSample (ch, i) - b.getSample (ch, i - 1)));
    return step;
}
} // namespace

TEST (PatchChange, AProgramChosenUnderHeldNotesFadesTheOldSoundAndNeverBlasts)
{
    constexpr int held = (int) (2.0 * changeRate), after = (int) (3.0 * changeRate), fade = (int) (0.01 * changeRate);

    test::Renderer alone (changeRate, changeBlock);
    alone.processor.setCurrentProgram (surroundedByBells);
    holdChord (alone);
    const auto ownPeak = peakOf (alone.render (held + after), 0, held + after);
    ASSERT_GT (ownPeak, 0.05);

    // Chosen between two blocks on the thread that renders, as a host does from its process
    // call: the old sound glides out from where it stopped.
    {
        test::Renderer r (changeRate, changeBlock);
        r.processor.setCurrentProgram (judgementAwaits);
        holdChord (r);
        const auto before = r.render (held);
        ASSERT_GT (peakOf (before, held - fade, held), 0.01);
        r.processor.setCurrentProgram (surroundedByBells);
        const auto out = r.render (after);

        EXPECT_LE (peakOf (out, fade, after), ownPeak);
        EXPECT_LT (peakOf (out, fade, after), 1.0e-3) << "the held notes ended with the old patch";
        const auto ownStep = largestStep (before, held - fade, held);
        juce::AudioBuffer<float> seam (2, 2 * fade);
        for (int ch = 0; ch < 2; ++ch)
        {
            seam.copyFrom (ch, 0, before, ch, held - fade, fade);
            seam.copyFrom (ch, fade, out, ch, 0, fade);
        }
        EXPECT_LE (largestStep (seam, fade - 1, 2 * fade), ownStep) << "a click at the change";
    }

    // Chosen on another thread while audio runs: the old sound fades before its voices meet the
    // new values. Where the change lands depends on the threads; what is heard must not.
    {
        test::Renderer r (changeRate, changeBlock);
        r.processor.setCurrentProgram (judgementAwaits);
        holdChord (r);
        constexpr int total = held + after;
        juce::AudioBuffer<float> out (2, total);
        std::atomic<int> rendered { 0 };
        std::thread audio ([&] {
            while (rendered < total)
            {
                const auto n = juce::jmin (changeBlock, total - rendered.load());
                const auto block = r.render (n);
                for (int ch = 0; ch < 2; ++ch)
                    out.copyFrom (ch, rendered, block, ch, 0, n);
                rendered += n;
                // Faster than real time, but not so fast that the change misses the held notes.
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            }
        });
        while (rendered < held)
            std::this_thread::yield();
        const auto asked = rendered.load();
        r.processor.setCurrentProgram (surroundedByBells);
        const auto installed = rendered.load();
        audio.join();

        ASSERT_LT (installed + fade, total) << "the render ended before the change";
        EXPECT_GT (peakOf (out, asked - fade, asked), 0.01);
        EXPECT_LE (peakOf (out, installed + changeBlock, total), juce::jmin (ownPeak, 1.0e-3));
        // Until the fade begins the old sound plays on, with steps of its own: the seam may not
        // step beyond what that sound did in the fifth of a second before (a cut would step by
        // its whole amplitude, many times that).
        const auto ownStep = largestStep (out, asked - (int) (0.2 * changeRate), asked);
        EXPECT_LE (largestStep (out, asked, installed + changeBlock), 1.5 * ownStep) << "a click at the change";
    }
}

// A host may restore a state on a thread of its own while its message thread waits for that
// thread (a project loaded behind a busy window). The restore is made where it was asked and
// needs nothing of the message thread, so the host never hangs.
TEST (PatchChange, ARestoreFromAHostThreadEndsWhileTheMessageThreadWaitsForIt)
{
    BrisquellAudioProcessor processor;
    processor.setCurrentProgram (judgementAwaits);
    juce::MemoryBlock wanted;
    processor.getStateInformation (wanted);
    processor.setCurrentProgram (surroundedByBells);

    std::atomic<bool> restored { false };
    std::thread host ([&] {
        processor.setStateInformation (wanted.getData(), (int) wanted.getSize());
        restored = true;
    });
    // The message thread waits for the host's thread and dispatches nothing meanwhile.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    while (! restored && juce::Time::getMillisecondCounterHiRes() - start < 20000.0)
        juce::Thread::sleep (5);
    const bool endedWhileWaited = restored;
    // A restore that would wait for ever is let through, so the test itself can end.
    while (! restored)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    host.join();

    EXPECT_TRUE (endedWhileWaited);
    juce::MemoryBlock now;
    processor.getStateInformation (now);
    EXPECT_EQ (now, wanted);
}

// Changes asked for at once from several threads while audio runs: one is made at a time, each
// only once the output has faded to silence, and they end as the last of them, program and all.
TEST (PatchChange, ChangesAskedAtOnceAreMadeOneAtATimeEachIntoSilence)
{
    struct Steps final : PatchChanger::Steps
    {
        std::atomic<int> blocks { 0 }, inside { 0 }, overlaps { 0 }, loud { 0 }, installs { 0 };
        std::atomic<float> lastLevel { 1.0f };
        std::atomic<int> program { 0 }, installedWithProgram { -1 };

        void installDocument (const juce::XmlElement&) override
        {
            if (++inside > 1)
                ++overlaps;
            installedWithProgram = program.load();
            // The block that answered the fade and the one after it: both silent.
            const auto seen = blocks.load();
            while (blocks.load() < seen + 2)
                std::this_thread::yield();
            if (lastLevel.load() != 0.0f)
                ++loud;
            ++installs;
            --inside;
        }
        void waitForResponses() override {}
        void tellHost() override {}
    } steps;
    PatchChanger changer (steps, steps.program);
    changer.prepare (48000.0, 64);

    std::atomic<bool> stop { false };
    std::thread audio ([&] {
        juce::AudioBuffer<float> block (2, 64);
        while (! stop)
        {
            changer.blockStarted (64);
            if (changer.takeNewPatch())
                changer.startFromSilence();
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (block.getWritePointer (ch), 1.0f, 64);
            changer.applyFade (block);
            changer.blockEnded();
            steps.lastLevel = block.getSample (0, 63);
            ++steps.blocks;
            std::this_thread::sleep_for (std::chrono::microseconds (300));
        }
    });
    while (steps.blocks < 4)
        std::this_thread::yield();

    const juce::XmlElement document ("Parameters");
    for (int round = 0; round < 20; ++round)
    {
        std::vector<std::thread> askers;
        for (int k = 1; k <= 3; ++k)
            askers.emplace_back ([&, k] { EXPECT_TRUE (changer.change ({ &document, k, true })); });
        for (auto& t : askers)
            t.join();
        EXPECT_EQ (steps.program.load(), steps.installedWithProgram.load()) << "the program number of one change, the values of another";
    }
    stop = true;
    audio.join();

    EXPECT_EQ (steps.installs, 60);
    EXPECT_EQ (steps.overlaps, 0) << "two changes were made at once";
    EXPECT_EQ (steps.loud, 0) << "a change went in while the old patch still sounded";
}

// A slot switched away from an effect keeps that effect's tail, so switching back resumes it. A new
// patch starts every effect from silence all the same, the switched-away ones too: here the send
// slot's room, switched off by hand while the chord still rang in it, would sound again when the
// same program is chosen once more with no key down.
TEST (PatchChange, ANewPatchStartsEveryEffectFromSilenceSwitchedAwayOnesToo)
{
    constexpr int preparedPiano = 11;
    test::Renderer r (changeRate, changeBlock);
    r.processor.setCurrentProgram (preparedPiano);
    ASSERT_GT (r.processor.apvts.getRawParameterValue ("bus_fx0_type")->load(), 0.5f) << "the program sends to a room";
    holdChord (r);
    r.render ((int) changeRate);
    for (auto note : chord)
        r.noteOff (r.position, note);
    r.set ("bus_fx0_type", 0.0f);
    const auto ringOut = r.render ((int) (6.0 * changeRate));
    ASSERT_LT (peakOf (ringOut, ringOut.getNumSamples() - (int) (0.5 * changeRate), ringOut.getNumSamples()), 1.0e-6)
        << "the voices rang out";

    r.processor.setCurrentProgram (preparedPiano);
    const auto out = r.render ((int) (2.0 * changeRate));
    EXPECT_LT (peakOf (out, 0, out.getNumSamples()), 1.0e-6) << "an old tail sounded under the new patch";
}

// Programs chosen on another thread while audio runs at the pace of a live take, each under a held
// chord that played it first: once a change is made and its fade is over, no voice sounds, and
// nothing of an earlier program's effects may be heard. Which slot instances the audio thread sees
// selected when it starts the new patch depends on where its sub-blocks fall against the change.
TEST (PatchChange, NoEffectTailOfAnEarlierProgramSoundsAfterALiveChange)
{
    constexpr int order[] = { 11, 12, 7, 5, 14, 18, 1, 9, 3, 16, 2, 10, 17, 4, 13, 6, 15, 8, 11 };
    constexpr int playSamples = (int) (0.3 * changeRate), settleSamples = 1024, listenSamples = (int) (0.25 * changeRate);
    for (const auto block : { 64, 256 })
    {
        test::Renderer r (changeRate, block);
        r.processor.setCurrentProgram (order[0]);
        std::atomic<int> readyFor { -1 }, changed { -1 };
        std::vector<juce::String> heard;

        std::thread audio ([&] {
            const auto pace = std::chrono::microseconds ((int) (1.0e6 * block / changeRate / 2));
            const auto renderFor = [&] (int samples) {
                double peak = 0.0;
                for (int done = 0; done < samples; done += block)
                {
                    peak = std::max (peak, peakOf (r.render (block), 0, block));
                    std::this_thread::sleep_for (pace);
                }
                return peak;
            };
            for (int k = 0; k + 1 < (int) std::size (order); ++k)
            {
                holdChord (r);
                renderFor (playSamples);
                readyFor = k;
                while (changed.load() != k)
                    renderFor (block);
                renderFor (settleSamples);
                const auto voices = r.activeVoices();
                const auto peak = renderFor (listenSamples);
                if (voices != 0 || peak > 1.0e-5)
                    heard.push_back ("program " + juce::String (order[k]) + " to " + juce::String (order[k + 1]) + ": "
                                     + juce::String (voices) + " voices, " + juce::String (juce::Decibels::gainToDecibels (peak, -240.0), 1)
                                     + " dBFS");
                for (auto note : chord)
                    r.noteOff (r.position, note);
            }
        });
        for (int k = 0; k + 1 < (int) std::size (order); ++k)
        {
            while (readyFor.load() != k)
                std::this_thread::yield();
            r.processor.setCurrentProgram (order[k + 1]);
            changed = k;
        }
        audio.join();
        EXPECT_TRUE (heard.empty()) << "block " << block << ", " << heard.size() << " changes sounded on: "
                                    << juce::StringArray (heard.data(), (int) heard.size()).joinIntoString ("; ");
    }
}

namespace
{
// A changer met by an audio thread of its own, block after block at the pace of a live take, and
// steps that record what each change installs.
struct ChangerRig
{
    struct Steps final : PatchChanger::Steps
    {
        std::atomic<int> program { 0 }, installs { 0 }, inside { 0 };
        // Set before any change is asked for.
        std::function<void()> duringInstall;
        void installDocument (const juce::XmlElement&) override
        {
            ++inside;
            if (duringInstall)
                duringInstall();
            ++installs;
            --inside;
        }
        void waitForResponses() override {}
        void tellHost() override {}
    } steps;
    PatchChanger changer { steps, steps.program };
    const juce::XmlElement document { "Parameters" };
    std::atomic<bool> stop { false }, paused { false };
    std::atomic<int> blocks { 0 };
    // Called on the audio thread between two blocks.
    const std::function<void (ChangerRig&)> betweenBlocks;
    std::thread audio;

    explicit ChangerRig (std::function<void (ChangerRig&)> onTheAudioThreadBetweenBlocks = {})
        : betweenBlocks (std::move (onTheAudioThreadBetweenBlocks))
    {
        changer.prepare (48000.0, 256);
        audio = std::thread ([this] {
            juce::AudioBuffer<float> block (2, 256);
            while (! stop)
            {
                if (paused)
                {
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));
                    continue;
                }
                changer.blockStarted (256);
                if (changer.takeNewPatch())
                    changer.startFromSilence();
                block.clear();
                changer.applyFade (block);
                changer.blockEnded();
                ++blocks;
                std::this_thread::sleep_for (std::chrono::microseconds (5333));
                if (betweenBlocks)
                    betweenBlocks (*this);
            }
        });
        while (blocks < 2)
            std::this_thread::yield();
    }
    ~ChangerRig()
    {
        stop = true;
        audio.join();
    }
};

double millisecondsSince (double start)
{
    return juce::Time::getMillisecondCounterHiRes() - start;
}
} // namespace

// A change asked between two blocks on the thread that renders, while another thread's change
// waits for that very thread to answer its fade: the rendering thread goes on at once, the other
// change's fade is answered, and both are made, the later one last.
TEST (PatchChange, TheRenderingThreadNeverWaitsForAnotherThreadsChange)
{
    std::atomic<bool> otherAsked { false }, otherDone { false }, renderingDoneFirst { false }, renderingMade { false };
    std::atomic<double> renderingWaited { -1.0 };
    ChangerRig rig ([&] (ChangerRig& r) {
        if (! otherAsked || renderingWaited.load() >= 0.0)
            return;
        // The other change is under way: it holds the turn and waits for this thread's blocks.
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
        const auto start = juce::Time::getMillisecondCounterHiRes();
        renderingMade = r.changer.change ({ .document = &r.document, .program = 2, .tellHost = true });
        renderingDoneFirst = ! otherDone;
        renderingWaited = millisecondsSince (start);
    });

    otherAsked = true;
    EXPECT_TRUE (rig.changer.change ({ .document = &rig.document, .program = 1, .tellHost = true }));
    otherDone = true;
    while (renderingWaited.load() < 0.0)
        std::this_thread::yield();

    EXPECT_TRUE (renderingMade);
    // A block's time, with room for a loaded machine; waiting on the turn took about 240 ms.
    EXPECT_LT (renderingWaited.load(), 20.0) << "the rendering thread waited for the other change";
    EXPECT_TRUE (renderingDoneFirst) << "the other change's fade went unanswered until it gave up";
    EXPECT_EQ (rig.steps.installs.load(), 2);
    EXPECT_EQ (rig.steps.program.load(), 2) << "the change asked last is the one that stays";
}

// A host that holds its audio thread for as long as it is inside our call (Ardour holds its
// process lock around choosing a program): no block can answer the fade, and every track of the
// host drops out while the change waits, so it waits only as long as blocks take to come.
TEST (PatchChange, AChangeWaitsForNoFadeWhileTheHostHoldsItsAudioThread)
{
    ChangerRig rig;
    rig.paused = true;
    std::this_thread::sleep_for (std::chrono::milliseconds (10));
    const auto start = juce::Time::getMillisecondCounterHiRes();
    EXPECT_TRUE (rig.changer.change ({ .document = &rig.document, .program = 3, .tellHost = true }));
    const auto took = millisecondsSince (start);
    rig.paused = false;
    // Two blocks of 256 at 48 kHz and room for a loaded machine; a stopped host is told apart
    // only after 250 ms.
    EXPECT_LT (took, 150.0) << "the change waited for a fade the host could not answer";
    EXPECT_EQ (rig.steps.installs.load(), 1);
}

// A change held inside its install past the bound (a host whose threads wait on each other around
// our calls): a second change is refused, and says so, rather than made over the first or dropped
// unseen; a save waits for the install and writes the whole new patch, never half of it.
TEST (PatchChange, PastTheBoundAChangeIsRefusedAndNoSaveRunsInsideAChange)
{
    ChangerRig rig;
    rig.changer.setLongestWaitMs (100);
    std::atomic<bool> release { false }, held { false };
    rig.steps.duringInstall = [&] {
        if (held.exchange (true))
            return;
        while (! release)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    };
    std::thread first ([&] { EXPECT_TRUE (rig.changer.change ({ .document = &rig.document, .program = 1, .tellHost = true })); });
    while (! held)
        std::this_thread::yield();

    std::atomic<int> savedInside { -1 }, savedProgram { -1 };
    std::thread save ([&] {
        rig.changer.whileNoChangeRuns ([&] {
            savedInside = rig.steps.inside.load();
            savedProgram = rig.steps.program.load();
        });
    });
    const auto start = juce::Time::getMillisecondCounterHiRes();
    EXPECT_FALSE (rig.changer.change ({ .document = &rig.document, .program = 2, .tellHost = true }));
    const auto refusedAfter = millisecondsSince (start);
    EXPECT_GE (refusedAfter, 90.0);
    EXPECT_LT (refusedAfter, 1000.0);
    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    EXPECT_EQ (savedInside.load(), -1) << "a save ran while a change was inside its install";

    release = true;
    first.join();
    save.join();
    EXPECT_EQ (savedInside.load(), 0);
    EXPECT_EQ (savedProgram.load(), 1) << "the save holds the whole new patch";
    EXPECT_EQ (rig.steps.installs.load(), 1) << "the refused change was made all the same";
}

// A chord played in the first block after a program, when the host's blocks have left the engine
// part way through one of its sub-blocks: the new patch starts before the chord, not a few samples
// after it, where starting from silence would cut the chord the player had just struck.
TEST (PatchChange, AChordStruckAsAProgramIsChosenSoundsWhereverTheBlocksFall)
{
    for (const auto block : { 100, 64, 37 })
    {
        SCOPED_TRACE ("block " + std::to_string (block));
        test::Renderer r (changeRate, block);
        r.processor.setCurrentProgram (4);
        r.render (1000); // not a whole number of the engine's sub-blocks
        r.processor.setCurrentProgram (surroundedByBells);
        holdChord (r);
        const auto out = r.render ((int) (0.5 * changeRate));
        EXPECT_EQ (r.activeVoices(), (int) std::size (chord));
        EXPECT_GT (peakOf (out, 0, out.getNumSamples()), 0.05);
    }
}
