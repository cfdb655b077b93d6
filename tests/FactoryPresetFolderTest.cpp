#include "ui/FactoryPresetFolder.h"
#include "EditorHarness.h"
#include "ScratchDirectory.h"
#include "ui/BrisquellPlugin.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// The documents the build writes (build/resources/files), beside the test program's folder.
juce::File buildPresetFiles()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
        .getParentDirectory()
        .getParentDirectory()
        .getChildFile ("resources/files");
}

juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& file : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        names.add (file.getFileName());
    names.sort (false);
    return names;
}

#if JUCE_LINUX
// The user's home, where the documents folder is looked for, moved for one test.
struct ScopedHome
{
    explicit ScopedHome (const juce::File& home) : previous (std::getenv ("HOME"))
    {
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    }
    ~ScopedHome() { setenv ("HOME", previous.toRawUTF8(), 1); }
    const juce::String previous;
};

// A processor made as the standalone's wrapper makes it.
std::unique_ptr<BrisquellPlugin> makePlugin (juce::AudioProcessor::WrapperType type)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (type);
    auto plugin = std::make_unique<BrisquellPlugin>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return plugin;
}
#endif
} // namespace

// A missing folder (its parent missing too) receives the eighteen documents, byte for byte the
// build's, named after their programs; nothing else is left beside it.
TEST (FactoryPresetFolder, WritesTheBuildsDocumentsIntoAMissingFolder)
{
    test::ScratchDirectory scratch ("brisquell-documents");
    const auto folder = scratch.folder.getChildFile ("Documents/Brisquell Presets");
    BrisquellAudioProcessor processor;
    ASSERT_TRUE (FactoryPresetFolder::install (processor, folder).wasOk());

    const auto built = buildPresetFiles().findChildFiles (juce::File::findFiles, false, "*.xml");
    ASSERT_EQ (built.size(), 18) << buildPresetFiles().getFullPathName();
    EXPECT_EQ (namesIn (folder).size(), 18);
    for (int program = 1; program <= 18; ++program)
    {
        const auto name = processor.getProgramName (program) + ".xml";
        juce::MemoryBlock written, expected;
        ASSERT_TRUE (folder.getChildFile (name).loadFileAsData (written)) << name;
        ASSERT_TRUE (buildPresetFiles().getChildFile (name).loadFileAsData (expected)) << name;
        EXPECT_TRUE (written == expected) << name;
    }
    EXPECT_EQ (namesIn (folder.getParentDirectory()), juce::StringArray { "Brisquell Presets" });
}

// A folder that exists is the user's: an edited document stays edited, a deleted one stays
// deleted, and an emptied folder stays empty.
TEST (FactoryPresetFolder, LeavesAnExistingFolderAsItIs)
{
    test::ScratchDirectory scratch ("brisquell-documents");
    const auto folder = scratch.folder.getChildFile ("Brisquell Presets");
    BrisquellAudioProcessor processor;
    ASSERT_TRUE (FactoryPresetFolder::install (processor, folder).wasOk());
    folder.getChildFile ("CouncilsPiano.xml").replaceWithText ("<edited/>");
    folder.getChildFile ("Slappy.xml").deleteFile();
    const auto before = namesIn (folder);

    EXPECT_TRUE (FactoryPresetFolder::install (processor, folder).wasOk());
    EXPECT_EQ (folder.getChildFile ("CouncilsPiano.xml").loadFileAsString(), "<edited/>");
    EXPECT_EQ (namesIn (folder), before);

    const auto emptied = scratch.folder.getChildFile ("Emptied");
    emptied.createDirectory();
    EXPECT_TRUE (FactoryPresetFolder::install (processor, emptied).wasOk());
    EXPECT_TRUE (namesIn (emptied).isEmpty());
}

// Where the folder cannot be made (its parent is a plain file, which stops root as well),
// nothing changes and the failure names the folder and what the system reported.
TEST (FactoryPresetFolder, AFolderThatCannotBeMadeChangesNothingAndSaysWhy)
{
    test::ScratchDirectory scratch ("brisquell-documents");
    const auto documents = scratch.folder.getChildFile ("Documents");
    documents.replaceWithText ("a file where the documents folder would be");
    const auto folder = documents.getChildFile ("Brisquell Presets");
    BrisquellAudioProcessor processor;
    const auto result = FactoryPresetFolder::install (processor, folder);
    ASSERT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().startsWith ("Factory presets not written: " + folder.getFullPathName() + " could not be made ("))
        << result.getErrorMessage();
    EXPECT_FALSE (result.getErrorMessage().endsWith ("()"));
    EXPECT_EQ (namesIn (scratch.folder), juce::StringArray { "Documents" });
    EXPECT_EQ (documents.loadFileAsString(), "a file where the documents folder would be");
}

#if JUCE_LINUX
// The standalone's processor writes the bank into the documents folder of the home it runs in;
// a host's plug-in writes nothing. Where the folder cannot be made the standalone opens as ever
// and its first editor's bottom bar says so, once.
TEST (FactoryPresetFolder, OnlyTheStandaloneWritesAndItsBarTellsAFailureOnce)
{
    test::useFixedFonts();
    test::ScratchDirectory scratch ("brisquell-home");
    const auto home = scratch.folder;
    {
        ScopedHome scoped (home);
        ASSERT_EQ (FactoryPresetFolder::defaultLocation(), home.getChildFile ("Documents/Brisquell Presets"));
        for (auto type : { juce::AudioProcessor::wrapperType_VST3, juce::AudioProcessor::wrapperType_Undefined })
        {
            auto plugin = makePlugin (type);
            EXPECT_FALSE (home.getChildFile ("Documents").exists()) << "a plug-in writes no files";
        }
        auto standalone = makePlugin (juce::AudioProcessor::wrapperType_Standalone);
        EXPECT_EQ (namesIn (FactoryPresetFolder::defaultLocation()).size(), 18);
        EXPECT_TRUE (standalone->startNotice.isEmpty());
    }

    const auto blockedHome = home.getChildFile ("blocked");
    blockedHome.createDirectory();
    blockedHome.getChildFile ("Documents").replaceWithText ("not a folder");
    std::unique_ptr<BrisquellPlugin> plugin;
    {
        ScopedHome scoped (blockedHome);
        plugin = makePlugin (juce::AudioProcessor::wrapperType_Standalone);
    }
    for (int opening = 0; opening < 2; ++opening)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        auto& bar = *dynamic_cast<BrisquellAudioProcessorEditor&> (*editor).bottomBar;
        EXPECT_EQ (bar.notice.isVisible(), opening == 0) << "opening " << opening;
        if (opening == 0)
        {
            EXPECT_TRUE (bar.notice.getText().startsWith ("Factory presets not written: " + blockedHome.getFullPathName()))
                << bar.notice.getText();
            test::snapshot (bar, "bottom-bar-presets-not-written");
        }
        plugin->editorBeingDeleted (editor.get());
    }
    EXPECT_EQ (blockedHome.getChildFile ("Documents").loadFileAsString(), "not a folder");
}
#endif
