#include <gtest/gtest.h>

#include "AudioMeasure.h"
#include "Renderer.h"
#include "effects/ConvolutionCore.h"
#include "effects/EffectFactory.h"
#include "effects/ImpulseLoadThread.h"

#include <atomic>
#include <thread>

// Rooms and cabinets are built on their own thread. A host meets them at three moments: the
// first block after preparation, the first note after a restore or a program change made
// while nothing plays, and an export that runs far faster than real time. Each must hear
// exactly the response it asked for; a live render must never wait for one.
namespace
{
constexpr double responseRate = 48000.0;
constexpr int responseBlock = 256;

float typeOf (const char* name)
{
    return (float) EffectFactory::typeChoices().indexOf (name);
}

// A note through the host's left input, so nothing random enters the comparisons.
void playInput (test::Renderer& r)
{
    r.set ("src0_type", 4.0f);
    r.set ("res0_type", 0.0f);
    r.set ("mtx_g_0_0", 60.0f / 66.0f);
    r.input = [] (int channel, juce::int64 k) { return channel == 0 ? 0.5f * (float) std::sin (0.05 * (double) k) : 0.0f; };
}

double peakOf (const juce::AudioBuffer<float>& b, int from, int n)
{
    return juce::jmax (measure::peak (b.getReadPointer (0) + from, n), measure::peak (b.getReadPointer (1) + from, n));
}

juce::MemoryBlock saved (juce::AudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}
} // namespace

// The first block of the first note hears the cabinet or the room, whichever way the patch
// arrived: set before the host prepares, restored or chosen as a program while nothing plays.
TEST (ReadyResponses, TheFirstBlockHearsTheCabinetAndTheRoom)
{
    test::Renderer dry (responseRate, responseBlock);
    playInput (dry);
    dry.prepare (responseRate, responseBlock);
    dry.noteOn (0, 60);
    const auto dryPeak = peakOf (dry.render (responseBlock), 0, responseBlock);
    ASSERT_GT (dryPeak, 0.05);

    // The first room starts 30 ms in; the cabinet at once. Built in real time, they take 60 to
    // 250 ms to arrive: dry only or silence for all of these 43 ms.
    constexpr int heard = 8 * responseBlock;
    enum class Arrival { beforePreparation, restored };
    for (const auto* effect : { "Cab", "Reverb" })
        for (auto arrival : { Arrival::beforePreparation, Arrival::restored })
        {
            SCOPED_TRACE (juce::String (effect) + (arrival == Arrival::restored ? ", restored" : ", set before preparing"));
            test::Renderer r (responseRate, responseBlock);
            playInput (r);
            r.set ("master_fx0_type", typeOf (effect));
            if (arrival == Arrival::restored)
            {
                const auto state = saved (r.processor);
                test::Renderer fresh (responseRate, responseBlock);
                fresh.processor.setStateInformation (state.getData(), (int) state.getSize());
                fresh.input = r.input;
                fresh.noteOn (0, 60);
                const auto out = fresh.render (heard);
                // The room's first reflections (after 30 ms) are far above the dry path at -60 dB.
                EXPECT_GT (peakOf (out, 0, heard), 0.1 * dryPeak);
                continue;
            }
            r.prepare (responseRate, responseBlock);
            r.noteOn (0, 60);
            EXPECT_GT (peakOf (r.render (heard), 0, heard), 0.1 * dryPeak);
        }

    // A factory program with a cabinet on the master, chosen while nothing plays.
    test::Renderer program (responseRate, responseBlock);
    program.processor.setCurrentProgram (5);
    ASSERT_EQ (program.processor.getProgramName (5), "DistordedBass");
    program.noteOn (0, 48);
    EXPECT_GT (peakOf (program.render (2 * responseBlock), 0, 2 * responseBlock), 0.01);
}

// A render faster than real time waits for a response still being built: a Length change
// halfway sounds from the block after it, the same however late the load thread delivers.
// A live render given the same change while the load thread is held never waits, locks or
// allocates, and plays on with the old room.
TEST (ReadyResponses, AnExportWaitsForAChangedRoomAndALiveRenderNever)
{
    constexpr int changeAt = 20 * responseBlock, total = 60 * responseBlock;
    const auto render = [] (bool offline, bool change, bool holdLoader) {
        test::Renderer r (responseRate, responseBlock);
        r.processor.setNonRealtime (offline);
        playInput (r);
        r.set ("master_fx0_type", typeOf ("Reverb"));
        r.prepare (responseRate, responseBlock);
        r.noteOn (0, 60);
        auto out = r.render (changeAt);

        std::atomic<bool> held { false };
        std::thread holder;
        std::unique_ptr<ImpulseLoadThread::ScopedPause> pause;
        if (holdLoader && offline)
        {
            // Another thread holds the loader for a while: the export must wait it out.
            holder = std::thread ([&held] {
                const ImpulseLoadThread::ScopedPause hold;
                held = true;
                std::this_thread::sleep_for (std::chrono::milliseconds (200));
            });
            while (! held)
                std::this_thread::yield();
        }
        else if (holdLoader)
            pause = std::make_unique<ImpulseLoadThread::ScopedPause>();

        if (change)
            r.set ("master_fx0_Reverb_Rev_Length", 0.05f);
        const auto allocationsBefore = r.audioThreadAllocations;
        const auto locksBefore = r.audioThreadLocks;
        const auto rest = r.render (total - changeAt);
        if (holder.joinable())
            holder.join();
        pause.reset();

        juce::AudioBuffer<float> whole (2, total);
        for (int ch = 0; ch < 2; ++ch)
        {
            whole.copyFrom (ch, 0, out, ch, 0, changeAt);
            whole.copyFrom (ch, changeAt, rest, ch, 0, total - changeAt);
        }
        return std::tuple { whole, r.audioThreadAllocations - allocationsBefore, r.audioThreadLocks - locksBefore };
    };

    const auto [unchanged, a0, l0] = render (true, false, false);
    const auto [export1, a1, l1] = render (true, true, false);
    const auto [export2, a2, l2] = render (true, true, true);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < total; ++i)
            ASSERT_EQ (export1.getSample (ch, i), export2.getSample (ch, i)) << "channel " << ch << ", sample " << i;
    // The short room sounds from the block after the change, and its end silences the long tail.
    double firstBlockDifference = 0.0;
    for (int i = changeAt; i < changeAt + responseBlock; ++i)
        firstBlockDifference = std::max (firstBlockDifference, (double) std::abs (export1.getSample (0, i) - unchanged.getSample (0, i)));
    EXPECT_GT (firstBlockDifference, 1.0e-4);
    EXPECT_LT (measure::rms (export1.getReadPointer (0) + total - 8 * responseBlock, 8 * responseBlock),
               0.8 * measure::rms (unchanged.getReadPointer (0) + total - 8 * responseBlock, 8 * responseBlock));

    const auto [live, allocations, locks] = render (false, true, true);
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (locks, 0);
    // Held loader: nothing new arrived, so the live take is the unchanged room throughout.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < total; ++i)
            ASSERT_EQ (live.getSample (ch, i), unchanged.getSample (ch, i)) << "channel " << ch << ", sample " << i;
}

// A patch heard before builds nothing when it returns, nor does restoring the patch already
// installed: the engines let go wait on a shelf. The returning patch still sounds its room and
// cabinet from the first block, exactly as the same patch restored into a fresh processor.
TEST (ReadyResponses, APatchHeardBeforeBuildsNothingAndSoundsAsNew)
{
    const auto patch = [] (int room, bool cabinet) {
        test::Renderer source (responseRate, responseBlock);
        playInput (source);
        source.set ("master_fx0_type", typeOf ("Reverb"));
        source.set ("master_fx0_Reverb_Rev_IR", (float) room);
        source.set ("master_fx0_Reverb_Rev_Length", 0.3f);
        source.set ("master_fx1_type", typeOf (cabinet ? "Cab" : "Delay"));
        return saved (source.processor);
    };
    const auto first = patch (2, true), second = patch (4, false);
    const auto restore = [] (test::Renderer& r, const juce::MemoryBlock& state) {
        r.processor.setStateInformation (state.getData(), (int) state.getSize());
    };
    constexpr int heard = 8 * responseBlock;

    test::Renderer fresh (responseRate, responseBlock);
    playInput (fresh); // the host's input; the rest comes with the state
    restore (fresh, first);
    fresh.noteOn (0, 60);
    const auto expected = fresh.render (heard);
    ASSERT_GT (peakOf (expected, 0, responseBlock), 0.01);

    test::Renderer returning (responseRate, responseBlock);
    playInput (returning);
    restore (returning, first);
    restore (returning, second);
    const auto builds = ConvolutionCore::buildCount();
    restore (returning, first);
    EXPECT_EQ (ConvolutionCore::buildCount(), builds) << "returning to the first patch";
    restore (returning, first);
    EXPECT_EQ (ConvolutionCore::buildCount(), builds) << "restoring the patch installed";

    returning.noteOn (0, 60);
    const auto out = returning.render (heard);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < heard; ++i)
            ASSERT_EQ (out.getSample (ch, i), expected.getSample (ch, i)) << "channel " << ch << ", sample " << i;
}

// Between requests the load thread sleeps; a request made by the audio thread still wakes it.
TEST (ReadyResponses, TheLoadThreadSleepsUntilAskedEvenByTheAudioThread)
{
    test::Renderer r (responseRate, responseBlock);
    playInput (r);
    r.set ("master_fx0_type", typeOf ("Reverb"));
    r.set ("bus_fx0_type", typeOf ("Cab"));
    r.prepare (responseRate, responseBlock);
    r.render (8 * responseBlock);
    std::this_thread::sleep_for (std::chrono::milliseconds (50));

    const auto before = ImpulseLoadThread::wakeUps();
    std::this_thread::sleep_for (std::chrono::milliseconds (250));
    EXPECT_EQ (ImpulseLoadThread::wakeUps(), before) << "woken with nothing to do";

    r.set ("master_fx0_Reverb_Rev_Length", 0.5f);
    r.render (responseBlock);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (5);
    while (ImpulseLoadThread::wakeUps() == before && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    EXPECT_GT (ImpulseLoadThread::wakeUps(), before) << "the audio thread's request went unnoticed";
}
