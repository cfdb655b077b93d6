#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
constexpr int ownParameterCount = 1225;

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
}

TEST_F (Vst3Host, StateSavedByOneInstanceRestoresInAnother)
{
    ASSERT_NE (description, nullptr);
    auto first = createInstance();
    auto second = createInstance();
    ASSERT_TRUE (first != nullptr && second != nullptr);

    auto& firstParameters = first->getParameters();
    for (int index : { 0, 7, ownParameterCount - 1 })
        firstParameters[index]->setValueNotifyingHost (0.25f);

    juce::MemoryBlock state;
    first->getStateInformation (state);
    ASSERT_GT (state.getSize(), 8u);
    second->setStateInformation (state.getData(), (int) state.getSize());

    auto& secondParameters = second->getParameters();
    for (int index = 0; index < ownParameterCount; ++index)
        ASSERT_NEAR (secondParameters[index]->getValue(), firstParameters[index]->getValue(), 1.0e-6f) << index;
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
} // namespace
