#include <gtest/gtest.h>

#include "SourceTree.h"
#include "engine/BrisquellAudioProcessor.h"

#include <cmath>
#include <cstdio>

// A saved state written once by an older build, kept as it was written: moving or
// rewriting the code that declares parameters must still restore it to the same values
// and the same modulation targets. The expected values sit beside it, one per line
// ("param", id, plain value, choice text) and ("property", name, value).
// The files are never rewritten; a new fixture gets new names. Its writer runs only with
// BRISQUELL_WRITE_STATE_FIXTURE=1 and refuses to overwrite.
namespace
{
const char* const statePath = "tests/fixtures/saved-state-1.bin";
const char* const expectedPath = "tests/fixtures/saved-state-1.expected.txt";

juce::RangedAudioParameter& ranged (juce::AudioProcessorParameter* p)
{
    return *dynamic_cast<juce::RangedAudioParameter*> (p);
}

float plainValue (const juce::RangedAudioParameter& p)
{
    return p.convertFrom0to1 (p.getValue());
}

// Every parameter away from its default, by a rule that needs no random source: choices
// step through their lists (so the modulation targets spread over the whole target
// list), everything else walks the golden ratio through its normalised range.
void setNonDefaultValues (BrisquellAudioProcessor& processor)
{
    const auto& parameters = processor.getParameters();
    for (int i = 0; i < parameters.size(); ++i)
    {
        auto& p = ranged (parameters[i]);
        float normalised = 0.0f;
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&p))
        {
            const auto count = choice->choices.size();
            auto index = (i * 37 + 3) % count;
            if (index == choice->getIndex())
                index = (index + 1) % count;
            normalised = p.convertTo0to1 ((float) index);
        }
        else
        {
            normalised = (float) std::fmod (0.137 + i * 0.6180339887, 1.0);
            if (std::abs (p.convertFrom0to1 (normalised) - p.convertFrom0to1 (p.getDefaultValue())) < 1.0e-6f)
                normalised = 1.0f - normalised;
        }
        p.setValueNotifyingHost (normalised);
    }
    processor.apvts.state.setProperty ("master_fx3_Reverb_Rev_ExtPath", "/no/such/folder/Hall A.wav", nullptr);
    processor.apvts.state.setProperty ("bus_fx1_Reverb_Rev_ExtPath", "C:\\Impulses\\Plate 2.flac", nullptr);
}

juce::String choiceText (const juce::RangedAudioParameter& p)
{
    if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&p))
        return choice->getCurrentChoiceName();
    return {};
}

void writeFixture (const juce::File& stateFile, const juce::File& expectedFile)
{
    ASSERT_FALSE (stateFile.exists() || expectedFile.exists()) << "a state fixture is never rewritten; give a new one new names";
    BrisquellAudioProcessor processor;
    setNonDefaultValues (processor);

    juce::MemoryBlock block;
    processor.getStateInformation (block);
    stateFile.getParentDirectory().createDirectory();
    ASSERT_TRUE (stateFile.replaceWithData (block.getData(), block.getSize()));

    juce::String text;
    for (auto* parameter : processor.getParameters())
    {
        auto& p = ranged (parameter);
        char value[64];
        std::snprintf (value, sizeof (value), "%.9g", (double) plainValue (p));
        text << "param\t" << p.getParameterID() << "\t" << value << "\t" << choiceText (p) << "\n";
    }
    for (int i = 0; i < processor.apvts.state.getNumProperties(); ++i)
    {
        const auto name = processor.apvts.state.getPropertyName (i);
        text << "property\t" << name.toString() << "\t" << processor.apvts.state.getProperty (name).toString() << "\n";
    }
    ASSERT_TRUE (expectedFile.replaceWithText (text, false, false, "\n"));
    std::printf ("wrote %s\n", stateFile.getFullPathName().toRawUTF8());
}
} // namespace

TEST (StateFixture, OlderSavedStateRestoresEveryValueAndTarget)
{
    const auto stateFile = sourceTreeFile (statePath);
    const auto expectedFile = sourceTreeFile (expectedPath);
    ASSERT_NE (stateFile, juce::File()) << "source tree not found above the test binary";
    if (environmentSwitch ("BRISQUELL_WRITE_STATE_FIXTURE"))
        return writeFixture (stateFile, expectedFile);

    juce::MemoryBlock block;
    ASSERT_TRUE (stateFile.loadFileAsData (block)) << statePath;
    BrisquellAudioProcessor processor;
    processor.setStateInformation (block.getData(), (int) block.getSize());

    int params = 0, awayFromDefault = 0, properties = 0;
    for (const auto& line : juce::StringArray::fromLines (expectedFile.loadFileAsString()))
    {
        const auto fields = juce::StringArray::fromTokens (line, "\t", {});
        if (fields[0] == "property")
        {
            ++properties;
            EXPECT_EQ (processor.apvts.state.getProperty (fields[1]).toString(), fields[2]) << fields[1];
            continue;
        }
        if (fields[0] != "param")
            continue;

        ++params;
        auto* p = processor.apvts.getParameter (fields[1]);
        if (p == nullptr)
        {
            ADD_FAILURE() << "the layout lost " << fields[1];
            continue;
        }
        const auto expected = fields[2].getFloatValue();
        const auto& range = p->getNormalisableRange();
        EXPECT_NEAR (plainValue (*p), expected, 1.0e-6f * (range.end - range.start)) << fields[1];
        // A modulation target is stored as a position: the text proves it still names the same parameter.
        EXPECT_EQ (choiceText (*p), fields[3]) << fields[1];
        awayFromDefault += std::abs (expected - p->convertFrom0to1 (p->getDefaultValue())) > 1.0e-6f ? 1 : 0;
    }

    EXPECT_EQ (params, 1225);
    EXPECT_EQ (properties, 2);
    // Restoring defaults would pass the loop above for a fixture of defaults; this one is not.
    EXPECT_GT (awayFromDefault, 1200);
}
