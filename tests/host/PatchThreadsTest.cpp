// Patch changes as hosts make them: on a thread of the host's own (on Linux never the plug-in's
// message thread), in turn or at once, with audio running or not. Through the VST3 interfaces
// themselves, so that the thread of every call back into the host can be seen.

#include "RawVst3Host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>

namespace
{
using rawhost::Callback;
using rawhost::Plugin;
using rawhost::Values;

juce::File bundle()
{
    // BRISQUELL_VST3 names another build's bundle, to hold an older build to these tests.
    const auto* other = std::getenv ("BRISQUELL_VST3");
    auto file = juce::File (other != nullptr ? juce::String (other) : juce::String (BRISQUELL_VST3_PATH));
    while (file.exists() && ! file.getFileName().endsWith (".vst3"))
        file = file.getParentDirectory();
    return file;
}

// The parameters whose values differ between two states, named (up to a few) for a failure.
juce::String differences (const Values& got, const Values& wanted)
{
    juce::StringArray names;
    int count = 0;
    for (const auto& [id, value] : wanted)
    {
        const auto found = got.find (id);
        if (found == got.end() || std::abs (found->second - value) > 1.0e-4 * juce::jmax (1.0, std::abs (value)))
            if (++count <= 4)
                names.add (id + " " + (found == got.end() ? juce::String ("missing") : juce::String (found->second)) + " (wanted "
                           + juce::String (value) + ")");
    }
    return count == 0 ? juce::String() : juce::String (count) + " differ: " + names.joinIntoString (", ");
}

// A state of the plug-in with a factory program installed, and its document.
struct ProgramState
{
    juce::MemoryBlock state;
    std::unique_ptr<juce::XmlElement> document;
};

ProgramState programState (Plugin& plugin, int program)
{
    plugin.setProgram (program);
    ProgramState p { plugin.getState(), nullptr };
    p.document = juce::AudioProcessor::getXmlFromBinary (p.state.getData(), (int) p.state.getSize());
    return p;
}

// Audio on a thread of its own, block after block, for as long as it lives.
struct AudioThread
{
    explicit AudioThread (Plugin& p) : plugin (p)
    {
        plugin.startAudio();
        thread = std::thread ([this] {
            while (! stop)
            {
                plugin.processBlock();
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
            }
        });
    }
    ~AudioThread()
    {
        stop = true;
        thread.join();
        plugin.stopAudio();
    }
    Plugin& plugin;
    std::atomic<bool> stop { false };
    std::thread thread;
};
} // namespace

// Restore D (a whole state less one parameter, which takes its default), then V (the same state
// whole), then a state the plug-in refuses: the plug-in's own state is V's every time. A late
// telling of D's values (from another thread, after the call) would bring D's default back.
TEST (PatchThreads, AnEarlierRestoreNeverComesBack)
{
    Plugin plugin (bundle());
    ASSERT_TRUE (plugin.isLoaded());
    const auto defaults = Plugin::valuesOf (plugin.getState());
    const juce::MemoryBlock refused[] = { {}, juce::MemoryBlock ("\x56\x43\x32", 3), juce::MemoryBlock ("0123456789abcdefghijkl", 22) };

    for (const auto withAudio : { false, true })
    {
        std::unique_ptr<AudioThread> audio;
        if (withAudio)
            audio = std::make_unique<AudioThread> (plugin);

        int rounds = 0, wrong = 0;
        for (int program = 1; program <= 18 && rounds < 1000; ++program)
        {
            const auto v = programState (plugin, program);
            const auto wanted = Plugin::valuesOf (v.state);
            // Every parameter whose value in V is not its default, in turn.
            for (const auto* element : v.document->getChildWithTagNameIterator ("PARAM"))
            {
                const auto id = element->getStringAttribute ("id");
                if (std::abs (defaults.at (id) - wanted.at (id)) < 1.0e-6 || rounds >= 1000)
                    continue;
                juce::XmlElement d (*v.document);
                for (auto* child : d.getChildWithTagNameIterator ("PARAM"))
                    if (child->getStringAttribute ("id") == id)
                    {
                        d.removeChildElement (child, true);
                        break;
                    }
                const auto dState = Plugin::stateOf (d);

                // As a host restores: the component, then the controller reads it back.
                plugin.setState (dState);
                plugin.setComponentState (dState);
                plugin.setState (v.state);
                plugin.setComponentState (v.state);
                plugin.setState (refused[rounds % 3]);

                // The same bytes as V's state, or a difference named.
                const auto now = plugin.getState();
                if (now != v.state && ++wrong <= 5)
                    ADD_FAILURE() << (withAudio ? "with audio, " : "") << "program " << program << " less " << id << ": "
                                  << differences (Plugin::valuesOf (now), wanted);
                ++rounds;
            }
        }
        EXPECT_GE (rounds, 1000);
        EXPECT_EQ (wrong, 0) << (withAudio ? "with audio" : "without audio");
    }
}

// Two host threads restoring at once, straight through IComponent::setState (JUCE's own host
// would serialise them): the plug-in ends in one of the two states, whole, program number and all.
TEST (PatchThreads, TwoRestoresAtOnceEndAsOneOfThemWhole)
{
    Plugin plugin (bundle());
    ASSERT_TRUE (plugin.isLoaded());
    const auto a = programState (plugin, 3), b = programState (plugin, 14);
    const auto programOf = [] (const juce::MemoryBlock& state) {
        auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
        return xml != nullptr ? xml->getIntAttribute ("program", -1) : -1;
    };
    ASSERT_EQ (programOf (a.state), 3);
    ASSERT_EQ (programOf (b.state), 14);

    for (const auto withAudio : { false, true })
    {
        std::unique_ptr<AudioThread> audio;
        if (withAudio)
            audio = std::make_unique<AudioThread> (plugin);
        int mixed = 0;
        for (int round = 0; round < 150; ++round)
        {
            std::atomic<int> ready { 0 };
            const auto restore = [&] (const juce::MemoryBlock& state) {
                ++ready;
                while (ready < 2)
                    std::this_thread::yield();
                plugin.setState (state);
            };
            std::thread first (restore, std::cref (round % 2 == 0 ? a.state : b.state));
            std::thread second (restore, std::cref (round % 2 == 0 ? b.state : a.state));
            first.join();
            second.join();

            const auto saved = plugin.getState();
            if (saved != a.state && saved != b.state && ++mixed <= 5)
                ADD_FAILURE() << (withAudio ? "with audio, " : "") << "round " << round << " ended as neither: program "
                              << programOf (saved) << "; against A " << differences (Plugin::valuesOf (saved), Plugin::valuesOf (a.state))
                              << "; against B " << differences (Plugin::valuesOf (saved), Plugin::valuesOf (b.state));
        }
        EXPECT_EQ (mixed, 0) << (withAudio ? "with audio" : "without audio");
    }
}

// With audio and modulation running, a restore's state is what a save writes straight after: never
// a value that the modulation holds (this program's LFO moves the wavetable's level, and held at
// the bottom of its range it reads -60 dB).
TEST (PatchThreads, ASaveAfterARestoreUnderModulationHoldsTheRestoredValues)
{
    Plugin plugin (bundle());
    ASSERT_TRUE (plugin.isLoaded());
    const auto a = programState (plugin, 9);
    auto rhythmicBow = programState (plugin, 12);
    for (auto* child : rhythmicBow.document->getChildWithTagNameIterator ("PARAM"))
        if (child->getStringAttribute ("id") == "src0_Wavetable_level")
            child->setAttribute ("value", -46.14);
    const auto b = Plugin::stateOf (*rhythmicBow.document);
    const auto wanted = Plugin::valuesOf (b);
    ASSERT_NEAR (wanted.at ("src0_Wavetable_level"), -46.14, 1.0e-3);
    // What the plug-in saves of B with nothing running, byte for byte.
    plugin.setState (b);
    const auto bSaved = plugin.getState();
    ASSERT_EQ (differences (Plugin::valuesOf (bSaved), wanted), juce::String());

    AudioThread audio (plugin);
    int wrong = 0;
    for (int round = 0; round < 300; ++round)
    {
        plugin.setState (a.state);
        plugin.setComponentState (a.state);
        plugin.setState (b);
        plugin.setComponentState (b);
        if (round % 3 == 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (3)); // let the modulation run on the restored patch
        if (const auto now = plugin.getState(); now != bSaved && ++wrong <= 5)
            ADD_FAILURE() << "round " << round << ": " << differences (Plugin::valuesOf (now), wanted);
    }
    EXPECT_EQ (wrong, 0);
}

// Every value the plug-in tells the host comes on the host's thread, during the host's call: none
// from another thread, none after the call returned. A program change also has the host read
// every value back, but that restart never comes inside the host's own call, where a host that
// holds a lock around setParamNormalized and takes it again in restartComponent would hang: it
// comes once the call has returned.
TEST (PatchThreads, EveryValueComesOnTheHostsThreadAndTheRestartAfterItsCall)
{
    Plugin plugin (bundle());
    ASSERT_TRUE (plugin.isLoaded());
    std::unique_ptr<AudioThread> audio;
    const auto isRestart = [] (const Callback& c) { return c.kind == Callback::restartComponent; };

    for (const auto withAudio : { false, true })
    {
        SCOPED_TRACE (withAudio ? "with audio" : "without audio");
        if (withAudio)
            audio = std::make_unique<AudioThread> (plugin);
        plugin.handler.takeCallbacks();

        std::vector<Callback> during;
        std::thread::id hostThread;
        std::thread host ([&] {
            hostThread = std::this_thread::get_id();
            for (const auto program : { 4, 11, 17 })
            {
                const auto start = juce::Time::getMillisecondCounterHiRes();
                plugin.setProgram (program);
                EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 1000.0) << "program " << program;
                auto told = plugin.handler.takeCallbacks();
                EXPECT_TRUE (std::none_of (told.begin(), told.end(),
                                           [] (const Callback& c) { return c.kind == Callback::restartComponent && c.duringHostCall; }))
                    << "program " << program << ": a restart inside the host's call, where the host would hang";

                // The restart comes after the call, and no value with it.
                const auto asked = juce::Time::getMillisecondCounterHiRes();
                while (std::none_of (told.begin(), told.end(), isRestart) && juce::Time::getMillisecondCounterHiRes() - asked < 2000.0)
                {
                    std::this_thread::sleep_for (std::chrono::milliseconds (2));
                    auto later = plugin.handler.takeCallbacks();
                    EXPECT_TRUE (std::all_of (later.begin(), later.end(), isRestart)) << "a value told after the host's call";
                    told.insert (told.end(), later.begin(), later.end());
                }
                const auto restart = std::find_if (told.begin(), told.end(), isRestart);
                ASSERT_NE (restart, told.end()) << "program " << program << ": the host was not told to read the values back";
                EXPECT_NE ((int) restart->value & Steinberg::Vst::kParamValuesChanged, 0);
                told.erase (std::remove_if (told.begin(), told.end(), isRestart), told.end());
                EXPECT_FALSE (told.empty()) << "program " << program << ": no value told";
                during.insert (during.end(), told.begin(), told.end());
            }
            const auto saved = plugin.getState();
            plugin.setState (saved);
            plugin.setComponentState (saved);
            auto told = plugin.handler.takeCallbacks();
            told.erase (std::remove_if (told.begin(), told.end(), isRestart), told.end());
            during.insert (during.end(), told.begin(), told.end());
        });
        host.join();

        int elsewhere = 0;
        for (const auto& c : during)
            if (c.thread != hostThread && ++elsewhere <= 3)
                ADD_FAILURE() << "call back of kind " << (int) c.kind << " on another thread";
        EXPECT_EQ (elsewhere, 0);

        // Nothing but a restart is told later, whatever the plug-in's own threads do meanwhile.
        std::this_thread::sleep_for (std::chrono::milliseconds (400));
        const auto late = plugin.handler.takeCallbacks();
        EXPECT_TRUE (std::all_of (late.begin(), late.end(), isRestart)) << late.size() << " calls back after the host's calls had returned";
    }
}

// One host thread restores again and again while another chooses programs. A restore's own values
// are not told, but its quiet is its thread's own: a restore waiting its turn behind a program
// change never silences what that change tells its host on the other thread.
TEST (PatchThreads, ARestoreOnOneThreadNeverSilencesAProgramToldOnAnother)
{
    Plugin plugin (bundle());
    ASSERT_TRUE (plugin.isLoaded());
    const auto restored = programState (plugin, 3).state;
    std::atomic<bool> stop { false };
    std::atomic<int> restores { 0 };
    std::thread restorer ([&] {
        while (! stop)
        {
            plugin.setState (restored);
            ++restores;
        }
    });

    int silenced = 0;
    std::thread host ([&] {
        const auto self = std::this_thread::get_id();
        for (int round = 0; round < 40; ++round)
        {
            const auto program = 4 + round % 14;
            plugin.setProgram (program);
            const auto told = plugin.handler.takeCallbacks();
            const auto values = std::count_if (told.begin(), told.end(),
                                               [self] (const Callback& c) { return c.kind == Callback::performEdit && c.thread == self; });
            if (values < 1225 && ++silenced <= 3)
                ADD_FAILURE() << "round " << round << ", program " << program << ": " << values << " values told of 1,225";
        }
    });
    host.join();
    stop = true;
    restorer.join();
    EXPECT_GE (restores.load(), 20) << "the restores did not run alongside the programs";
    EXPECT_EQ (silenced, 0);
}
