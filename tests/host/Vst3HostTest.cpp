#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <thread>

namespace
{
constexpr int ownParameterCount = 1225;

// The programs a host lists: "Default", then the factory presets in the order the build embeds them.
juce::StringArray programNames()
{
    auto names = juce::StringArray::fromTokens (BRISQUELL_FACTORY_PRESETS, ",", "");
    names.insert (0, "Default");
    return names;
}

class Vst3Host : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        initialiser = new juce::ScopedJuceInitialiser_GUI();
        juce::OwnedArray<juce::PluginDescription> found;
        juce::VST3PluginFormat format;
        // The artefact path points into the bundle; hosts scan the bundle folder.
        auto bundle = juce::File (BRISQUELL_VST3_PATH);
        while (bundle.exists() && ! bundle.getFileName().endsWith (".vst3"))
            bundle = bundle.getParentDirectory();
        format.findAllTypesForFile (found, bundle.getFullPathName());
        if (! found.isEmpty())
            description = new juce::PluginDescription (*found[0]);
    }

    static void TearDownTestSuite()
    {
        delete description;
        description = nullptr;
        delete initialiser;
        initialiser = nullptr;
    }

    std::unique_ptr<juce::AudioPluginInstance> createInstance()
    {
        juce::VST3PluginFormat format;
        juce::String error;
        auto instance = format.createInstanceFromDescription (*description, 48000.0, 512, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    // A host parameter of the plug-in by its name, moved to a plain value of its own range.
    static void set (juce::AudioPluginInstance& instance, const juce::String& name, float normalised, const juce::String& expectedText)
    {
        for (auto* parameter : instance.getParameters())
            if (parameter->getName (100) == name)
            {
                parameter->setValueNotifyingHost (normalised);
                EXPECT_EQ (parameter->getCurrentValueAsText(), expectedText) << name;
                return;
            }
        ADD_FAILURE() << "no parameter " << name;
    }

    // The plug-in's own document in a host's saved state: the framework's host keeps the
    // plug-in's state as text in a wrapper of its own.
    static std::unique_ptr<juce::XmlElement> plugInDocument (const juce::MemoryBlock& state)
    {
        const auto host = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
        const auto* component = host != nullptr ? host->getChildByName ("IComponent") : nullptr;
        juce::MemoryBlock own;
        if (component == nullptr || ! own.fromBase64Encoding (component->getAllSubText()))
            return nullptr;
        return juce::AudioProcessor::getXmlFromBinary (own.getData(), (int) own.getSize());
    }

    static inline juce::ScopedJuceInitialiser_GUI* initialiser = nullptr;
    static inline juce::PluginDescription* description = nullptr;
};

TEST_F (Vst3Host, ScansAsAnInstrumentWithItsOwnParameters)
{
    ASSERT_NE (description, nullptr) << "no plug-in found in " << BRISQUELL_VST3_PATH;
    EXPECT_EQ (description->name, "Brisquell");
    EXPECT_TRUE (description->isInstrument);
    EXPECT_EQ (description->version, "0.1.0");

    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    const auto& parameters = instance->getParameters();
    ASSERT_GT (parameters.size(), ownParameterCount);
    EXPECT_EQ (parameters[0]->getName (100), "src0 Type");
    EXPECT_EQ (parameters[ownParameterCount - 1]->getName (100), "Send Output Volume");
    EXPECT_EQ (parameters[ownParameterCount]->getName (100), "Bypass");

    // A program is chosen, not automated: it rewrites every other value, and a host that hands
    // its moves to the controller from a queue can deliver moves made before a program after it.
    const auto program = std::find_if (parameters.begin(), parameters.end(), [] (auto* p) { return p->getName (100) == "Program"; });
    ASSERT_NE (program, parameters.end());
    EXPECT_FALSE ((*program)->isAutomatable());
}

TEST_F (Vst3Host, StateSavedByOneInstanceRestoresInAnother)
{
    ASSERT_NE (description, nullptr);
    auto first = createInstance();
    auto second = createInstance();
    ASSERT_TRUE (first != nullptr && second != nullptr);

    auto& firstParameters = first->getParameters();
    // Legal values only: a choice snaps to its items, and the host keeps what it sent.
    for (auto [index, value] : { std::pair { 0, 0.4f }, { 7, 0.25f }, { ownParameterCount - 1, 0.25f } })
        firstParameters[index]->setValueNotifyingHost (value);

    juce::MemoryBlock state;
    first->getStateInformation (state);
    ASSERT_GT (state.getSize(), 8u);
    second->setStateInformation (state.getData(), (int) state.getSize());

    auto& secondParameters = second->getParameters();
    for (int index = 0; index < ownParameterCount; ++index)
        ASSERT_NEAR (secondParameters[index]->getValue(), firstParameters[index]->getValue(), 1.0e-3f) << index;
    EXPECT_NEAR (secondParameters[0]->getValue(), 0.4f, 1.0e-6f);
}

TEST_F (Vst3Host, ProcessesBlocksWithMidi)
{
    ASSERT_NE (description, nullptr);
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    for (int block = 0; block < 300; ++block)
    {
        juce::MidiBuffer midi;
        if (block % 20 == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 48 + block % 24, (juce::uint8) 100), 17);
        if (block % 20 == 10)
            midi.addEvent (juce::MidiMessage::noteOff (1, 48 + (block - 10) % 24), 3);
        buffer.clear();
        instance->processBlock (buffer, midi);
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (c, i)));
    }
    instance->releaseResources();
}

// A program change replaces every value. The host's copy of each must follow before the
// host's next call returns, whether the host chose the program on its message thread or on
// another one (a host keeps such changes and hands them on from its message thread, here
// within its next save), and whether audio was prepared or not: a host reads its copy at
// once, and a telling that arrives later overwrites what the host set meanwhile. Nothing
// here waits for messages. The plug-in's own values are what its saved state restores into
// a second instance. The host lists the programs by name and both sides hold the one chosen:
// a host without the list could not choose, and would agree with the plug-in trivially.
TEST_F (Vst3Host, TheHostKnowsEveryValueAfterAProgramChange)
{
    ASSERT_NE (description, nullptr);
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    const auto names = programNames();
    ASSERT_EQ (names.size(), 19);
    ASSERT_EQ (instance->getNumPrograms(), names.size());
    for (int program = 0; program < names.size(); ++program)
        EXPECT_EQ (instance->getProgramName (program), names[program]) << program;

    const auto hostMatchesPlugIn = [&] (int program, const juce::String& when) {
        EXPECT_EQ (instance->getCurrentProgram(), program) << when << ": the host's program";
        juce::MemoryBlock state;
        instance->getStateInformation (state);
        const auto document = plugInDocument (state);
        ASSERT_NE (document, nullptr) << when;
        EXPECT_EQ (document->getIntAttribute ("program", -1), program) << when << ": the plug-in's program";
        std::vector<float> host;
        for (int index = 0; index < ownParameterCount; ++index)
            host.push_back (instance->getParameters()[index]->getValue());

        auto reference = createInstance();
        ASSERT_NE (reference, nullptr);
        reference->setStateInformation (state.getData(), (int) state.getSize());
        const auto& plugIn = reference->getParameters();
        int stale = 0;
        for (int index = 0; index < ownParameterCount; ++index)
            if (std::abs (host[(size_t) index] - plugIn[index]->getValue()) > 1.0e-4f && ++stale <= 5)
                ADD_FAILURE() << when << ": the host holds " << host[(size_t) index] << " for " << plugIn[index]->getName (100)
                              << ", the plug-in " << plugIn[index]->getValue();
        EXPECT_EQ (stale, 0) << when;
    };

    for (const auto prepared : { false, true })
    {
        if (prepared)
            instance->prepareToPlay (48000.0, 512);
        for (const auto program : { 6, 17, 2 })
        {
            // Values the program replaces, moved first by the host itself.
            const int moved[] { 0, 9, 100, ownParameterCount - 1 };
            for (auto index : moved)
                instance->getParameters()[index]->setValueNotifyingHost (0.3f);

            instance->setCurrentProgram (program);
            hostMatchesPlugIn (program, "program " + juce::String (program) + " from the message thread");
            EXPECT_FALSE (std::all_of (std::begin (moved), std::end (moved),
                                       [&] (int index) { return instance->getParameters()[index]->getValue() == 0.3f; }))
                << "program " << program << " left the host's moves in place";

            std::thread elsewhere ([&] { instance->setCurrentProgram (program + 1); });
            elsewhere.join();
            hostMatchesPlugIn (program + 1, "program " + juce::String (program + 1) + " from another thread");
        }
    }
}

// A validator's restore check: the host moves one value on a thread of its own, restores the
// state it saved and reads its copy of that value straight away, parameter after parameter.
// Whatever the plug-in tells the host about a restore must have arrived when the restore
// returns: told later, it overwrites what the host has set since, in the host's copy and in
// the plug-in. So after some restores the host moves a value again and, with no message
// handled, that move must still be there a moment later.
TEST_F (Vst3Host, EachRestoreGivesTheHostBackTheSavedValues)
{
    ASSERT_NE (description, nullptr);
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    instance->setCurrentProgram (9);

    juce::MemoryBlock saved;
    instance->getStateInformation (saved);
    juce::Random random (7);
    int wrong = 0, overwritten = 0;
    for (int index = 0; index < ownParameterCount; index += 25)
    {
        auto* parameter = instance->getParameters()[index];
        const auto before = parameter->getValue();
        const auto moveOnTheHostsThread = [&] {
            const auto moved = random.nextFloat();
            std::thread validator ([&] { parameter->setValue (moved); });
            validator.join();
            return moved;
        };
        moveOnTheHostsThread();
        instance->setStateInformation (saved.getData(), (int) saved.getSize());
        if (std::abs (parameter->getValue() - before) > 1.0e-4f && ++wrong <= 5)
            ADD_FAILURE() << parameter->getName (100) << ": the host holds " << parameter->getValue() << " after the restore, saved "
                          << before;

        if (index % 100 == 0)
        {
            const auto moved = moveOnTheHostsThread();
            std::this_thread::sleep_for (std::chrono::milliseconds (150));
            if (parameter->getValue() != moved && ++overwritten <= 5)
                ADD_FAILURE() << parameter->getName (100) << ": the host's move to " << moved << " became " << parameter->getValue()
                              << " after the restore had returned";
            instance->setStateInformation (saved.getData(), (int) saved.getSize());
        }
    }
    EXPECT_EQ (wrong, 0);
    EXPECT_EQ (overwritten, 0);

    juce::MemoryBlock again;
    instance->getStateInformation (again);
    EXPECT_TRUE (again.matches (saved.getData(), saved.getSize())) << "the plug-in's own values differ from the saved ones";
}

// An export: the host tells the plug-in it renders offline, restores a project right after
// creating it and renders far faster than real time. The master chain's cabinet and room
// sound from the first block of the first note, and the same project rendered in blocks of
// 64 and of 256 samples is the same file, sample for sample (a patch without noise sources,
// whose randomness would differ).
TEST_F (Vst3Host, OfflineRendersHearCabinetAndRoomAtOnceWhateverTheBlockSize)
{
    ASSERT_NE (description, nullptr);
    constexpr double rate = 48000.0;
    constexpr int length = 96000;

    // A saw into a plate, 0 dB into the master chain.
    const auto project = [this] (bool cab, bool reverb) {
        auto source = createInstance();
        set (*source, "src0 Type", 1.0f / 5.0f, "Wavetable");
        set (*source, "src0_Wavetable Wave", 2.0f / 8.0f, "Saw");
        set (*source, "res0 Type", 3.0f / 5.0f, "Plate rect.");
        set (*source, "Mtx 0<-0", 0.9f, "-7.2 dB");
        if (cab)
            set (*source, "master_fx0 Type", 8.0f / 9.0f, "Cab");
        if (reverb)
        {
            set (*source, "master_fx1 Type", 1.0f, "Reverb");
            set (*source, "master_fx1_Reverb Rev IR", 1.0f / 6.0f, "2"); // "Forest short": sound from its first sample
        }
        juce::MemoryBlock state;
        source->getStateInformation (state);
        return state;
    };

    const auto render = [this, rate] (const juce::MemoryBlock& state, int blockSize) {
        auto instance = createInstance();
        instance->setNonRealtime (true);
        instance->setStateInformation (state.getData(), (int) state.getSize());
        instance->prepareToPlay (rate, blockSize);
        juce::AudioBuffer<float> out (2, length);
        juce::AudioBuffer<float> block (2, blockSize);
        for (int start = 0; start < length; start += blockSize)
        {
            juce::MidiBuffer midi;
            if (start == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 48, (juce::uint8) 100), 0);
            if (start == 64000)
                midi.addEvent (juce::MidiMessage::noteOff (1, 48), 0);
            block.clear();
            instance->processBlock (block, midi);
            for (int ch = 0; ch < 2; ++ch)
                out.copyFrom (ch, start, block, ch, 0, blockSize);
        }
        instance->releaseResources();
        return out;
    };
    const auto peak = [] (const juce::AudioBuffer<float>& b, int from, int n) {
        return juce::jmax (b.getMagnitude (0, from, n), b.getMagnitude (1, from, n));
    };

    const auto dry = render (project (false, false), 64);
    const auto firstBlock = peak (dry, 0, 64);
    ASSERT_GT (firstBlock, 1.0e-5f); // the attack has only begun

    const auto cabinet = render (project (true, false), 64);
    EXPECT_GT (peak (cabinet, 0, 64), 0.1f * firstBlock) << "the cabinet is silent in the first block";
    // A room at its defaults: the dry path at -60 dB, the room at 0 dB.
    const auto room = render (project (false, true), 64);
    EXPECT_GT (peak (room, 0, 64), 0.1f * firstBlock) << "the first block is dry only";

    const auto both = project (true, true);
    const auto small = render (both, 64);
    const auto large = render (both, 256);
    ASSERT_GT (peak (small, 0, length), 0.01f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
            ASSERT_EQ (small.getSample (ch, i), large.getSample (ch, i)) << "channel " << ch << ", sample " << i;
}
} // namespace
