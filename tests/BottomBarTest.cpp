/*
 * Checks the bottom bar: its layout at two heights and at degenerate sizes, its three knobs'
 * parameter bindings and colours, and the meter and logo pixels. It also covers the static preset
 * save and load functions and the notice the bar shows when one is refused. Bar pairs a Renderer's
 * processor with a bar at a given size. The preset tests write into a scratch folder and compare
 * parameters as plain values or compare whole serialized states. The last test holds a program
 * change inside a listener on another thread to show which later changes are refused while it
 * waits.
 */
#include "EditorHarness.h"
#include "PanelInspection.h"
#include "ScratchDirectory.h"
#include "ui/BrisquellTheme.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <thread>

#if JUCE_LINUX || JUCE_MAC
    #include <sys/resource.h>
    #include <unistd.h>
#endif

namespace
{
struct Bar
{
    // Fonts are fixed before the bar is created and sized, since the exact rectangles and
    // snapshots below depend on the layout.
    explicit Bar (int width = 1280, int height = 100)
    {
        test::useFixedFonts();
        bar = std::make_unique<BottomBarComponent> (renderer.processor);
        bar->setSize (width, height);
    }

    // Declared before bar, so the bar, which refers to renderer.processor, is destroyed first.
    test::Renderer renderer;
    std::unique_ptr<BottomBarComponent> bar;
};

using R = juce::Rectangle<int>;
} // namespace

TEST (BottomBar, LayoutAtFullAndSmallHeights)
{
    struct Case
    {
        int height;
        R output, load, save, logo, porta, voices, labelLeft, meterLeft, labelRight, meterRight;
    };
    // Expected bounds at 1280 wide. At height 30 the load button sits at y = -17, partly outside
    // the bar, so only the sizes are required to be non-negative at small heights.
    const Case cases[] = {
        { 100,
          { 10, 8, 84, 84 },
          { 100, 18, 30, 30 },
          { 100, 52, 30, 30 },
          { 1162, 6, 110, 88 },
          { 1076, 8, 84, 84 },
          { 988, 8, 84, 84 },
          { 144, 11, 24, 38 },
          { 168, 11, 808, 38 },
          { 144, 51, 24, 38 },
          { 168, 51, 808, 38 } },
        { 30,
          { 10, 8, 84, 14 },
          { 100, -17, 30, 30 },
          { 100, 17, 30, 30 },
          { 1245, 6, 27, 18 },
          { 1159, 8, 84, 14 },
          { 1071, 8, 84, 14 },
          { 144, 11, 24, 3 },
          { 168, 11, 891, 3 },
          { 144, 16, 24, 3 },
          { 168, 16, 891, 3 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.height);
        Bar b (1280, c.height);
        auto& bar = *b.bar;
        EXPECT_EQ (bar.outputKnob.slider->getBounds(), c.output);
        EXPECT_EQ (bar.loadButton.getBounds(), c.load);
        EXPECT_EQ (bar.saveButton.getBounds(), c.save);
        EXPECT_EQ (bar.logoBounds, c.logo);
        EXPECT_EQ (bar.portaKnob.slider->getBounds(), c.porta);
        EXPECT_EQ (bar.voicesKnob.slider->getBounds(), c.voices);
        EXPECT_EQ (bar.labelLeft.getBounds(), c.labelLeft);
        EXPECT_EQ (bar.meterLeft->getBounds(), c.meterLeft);
        EXPECT_EQ (bar.labelRight.getBounds(), c.labelRight);
        EXPECT_EQ (bar.meterRight->getBounds(), c.meterRight);
    }

    // Nothing gets a negative size, however small the bar.
    for (auto [w, h] : { std::pair { 1280, 0 }, { 0, 100 }, { 40, 10 }, { 300, 100 } })
    {
        // Zero height, zero width, a tiny bar and a narrow one.
        Bar b (w, h);
        for (auto* child : b.bar->getChildren())
            EXPECT_TRUE (child->getWidth() >= 0 && child->getHeight() >= 0) << w << " x " << h << ": " << child->getBounds().toString();
        EXPECT_GE (b.bar->logoBounds.getWidth(), 0);
    }
}

TEST (BottomBar, KnobsAndButtons)
{
    Bar b;
    auto& bar = *b.bar;
    // The knob colours below are all derived from this one modulation colour.
    const auto m = BrisquellTheme::modulation;
    struct Case
    {
        BottomBarComponent::Knob& knob;
        const char* id;
        const char* name;
    };
    // Each knob is paired with the parameter id it must drive and the name its slider must carry.
    for (const auto& c : { Case { bar.outputKnob, "outputVolume", "Output" }, Case { bar.voicesKnob, "numVoices", "Voices" },
                           Case { bar.portaKnob, "portamento", "Porta" } })
    {
        SCOPED_TRACE (c.id);
        auto& slider = *c.knob.slider;
        EXPECT_EQ (slider.getName(), c.name);
        ASSERT_NE (slider.attachment, nullptr);
        auto* parameter = b.renderer.processor.apvts.getParameter (c.id);
        // The slider's range is the parameter's own range, so the slider works in plain units, not
        // normalised ones.
        EXPECT_EQ (slider.getMinimum(), parameter->getNormalisableRange().start);
        EXPECT_EQ (slider.getMaximum(), parameter->getNormalisableRange().end);
        EXPECT_EQ (slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
        EXPECT_TRUE ((bool) slider.getProperties()["showLabel"]);
        EXPECT_EQ (&slider.getLookAndFeel(), &bar.lookAndFeel);
        EXPECT_EQ (slider.findColour (juce::Slider::trackColourId), m);
        EXPECT_EQ (slider.findColour (juce::Slider::rotarySliderOutlineColourId), m.darker (1.6f));
        EXPECT_EQ (slider.findColour (juce::Slider::thumbColourId), m.brighter (0.4f));
        EXPECT_EQ (slider.findColour (juce::Slider::rotarySliderFillColourId), juce::Colour (0xff2b2b2b));
        // Turning the slider must move exactly its own parameter and no other.
        EXPECT_EQ (test::parametersMovedBy (b.renderer.processor, [&slider] { test::turn (slider); }), juce::StringArray { c.id });
    }
    EXPECT_EQ (bar.loadButton.getButtonText(), "L");
    EXPECT_EQ (bar.saveButton.getButtonText(), "S");
    EXPECT_EQ (bar.loadButton.findColour (juce::TextButton::textColourOffId), m.brighter (0.3f));
    EXPECT_EQ (bar.labelLeft.getText(), "L");
    EXPECT_EQ (bar.labelRight.getText(), "R");
}

// The meters show the processor's output levels: fast left and right on entries 0 and 1,
// slow on 2 and 3; the logo sits at the right.
TEST (BottomBar, MetersAndLogoPixels)
{
    Bar b;
    auto& bar = *b.bar;
    auto& levels = b.renderer.processor.outputLevelsDb;
    // Entries 0 and 1 are the fast left and right levels, and entries 2 and 3 the slow ones.
    const float values[] = { -30.0f, -50.0f, -10.0f, -40.0f };
    for (size_t i = 0; i < 4; ++i)
        levels[i].store (values[i]);
    EXPECT_EQ (bar.meterLeft->fastLevel(), -30.0f);
    EXPECT_EQ (bar.meterRight->fastLevel(), -50.0f);
    EXPECT_EQ (bar.meterLeft->slowLevel(), -10.0f);
    EXPECT_EQ (bar.meterRight->slowLevel(), -40.0f);

    const auto image = test::snapshot (bar, "bottom_bar_levels");
    // Meters (168, 11 / 51, 808, 38): inner width 804, so x = 170 + (dB + 60) * 804 / 66.
    const auto at = [] (float db) { return 170 + (int) ((db + 60.0f) * 804.0f / 66.0f); };
    const juce::Colour fast (0xff3ad07a), slow (0xffd9b13a), background = juce::Colours::black.brighter (0.2f);
    // The left meter has fast at -30 and slow at -10. So -32 lies in the fast bar, -28 between the
    // two levels in the slow colour, and -8 beyond both on the background.
    EXPECT_TRUE (test::near (image.getPixelAt (at (-32.0f), 30), fast, 3));
    EXPECT_TRUE (test::near (image.getPixelAt (at (-28.0f), 30), slow, 3));
    EXPECT_TRUE (test::near (image.getPixelAt (at (-8.0f), 30), background, 3));
    // The right meter has fast at -50 and slow at -40, and the same three points are checked on
    // either side of those levels.
    EXPECT_TRUE (test::near (image.getPixelAt (at (-52.0f), 70), fast, 3));
    EXPECT_TRUE (test::near (image.getPixelAt (at (-45.0f), 70), slow, 3));
    EXPECT_TRUE (test::near (image.getPixelAt (at (-38.0f), 70), background, 3));
    // At +3 dB neither level reaches, yet the pixel shows the hot zone's tint.
    EXPECT_TRUE (test::near (image.getPixelAt (at (3.0f), 70), juce::Colours::red.darker (1.5f), 3)) << "hot zone";

    ASSERT_TRUE (bar.logo.isValid());
    EXPECT_EQ (bar.logo.getWidth(), 269);
    EXPECT_EQ (bar.logo.getHeight(), 227);
    // (1170, 8) lies inside the logo bounds near their top left corner. Pixels differing from it
    // by more than 20 count as drawn, and more than a tenth of the area must be drawn.
    const auto drawn =
        test::countPixels (image, bar.logoBounds, [&] (juce::Colour c) { return ! test::near (c, image.getPixelAt (1170, 8), 20); });
    EXPECT_GT (drawn, bar.logoBounds.getWidth() * bar.logoBounds.getHeight() / 10);
}

// A standalone without an audio device never prepares its processor: the meters are empty.
TEST (BottomBar, MetersOfAnUnpreparedProcessorAreEmpty)
{
    test::useFixedFonts();
    BrisquellAudioProcessor processor;
    BottomBarComponent bar (processor);
    bar.setSize (1280, 100);
    const auto image = test::snapshot (bar, "bottom_bar_unprepared");
    for (auto* meter : { bar.meterLeft.get(), bar.meterRight.get() })
    {
        // Neither the fast nor the slow colour appears anywhere in either meter.
        EXPECT_EQ (test::countPixels (image, meter->getBounds(), juce::Colour (0xff3ad07a), 3), 0);
        EXPECT_EQ (test::countPixels (image, meter->getBounds(), juce::Colour (0xffd9b13a), 3), 0);
    }
}

// The editor of a processor that has played a note, whole, as a person sees it.
TEST (BottomBar, EditorSnapshotAfterANote)
{
    test::EditorRig rig (true);
    // -60 dB is the meter's floor, so a level above it shows the note reached the fast left entry.
    EXPECT_GT (rig.processor.outputLevelsDb[0].load(), -60.0f) << "the note is heard";
    const auto image = test::snapshot (*rig.editor, "editor_after_note");
    // The snapshot is of the whole editor, so the meter's bounds are taken in editor coordinates.
    const auto meter = test::boundsIn (*rig.editor->bottomBar->meterLeft, *rig.editor);
    EXPECT_GT (test::countPixels (image, meter, juce::Colour (0xff3ad07a), 3), 0) << "the left meter shows it";
}

//==============================================================================
namespace
{
struct PresetFolder : test::ScratchDirectory
{
    PresetFolder() : ScratchDirectory ("brisquell-presets") {}
};

// Converts the parameter's normalised value to plain units with its own range.
float valueOf (BrisquellAudioProcessor& processor, const juce::String& id)
{
    auto* p = processor.apvts.getParameter (id);
    return p->convertFrom0to1 (p->getValue());
}

// Goes the other way, plain to normalised, through the host-notifying setter.
void set (BrisquellAudioProcessor& processor, const juce::String& id, float value)
{
    auto* p = processor.apvts.getParameter (id);
    p->setValueNotifyingHost (p->convertTo0to1 (value));
}

// The serialized state, compared byte for byte below to show that nothing changed.
juce::MemoryBlock stateOf (BrisquellAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}
} // namespace

TEST (PresetFile, SaveAndLoadRoundTripEveryParameter)
{
    PresetFolder presets;
    BrisquellAudioProcessor source;
    // A fixed seed gives the same random values to about a third of the parameters on every run.
    juce::Random random (7);
    const auto& parameters = source.getParameters();
    for (auto* parameter : parameters)
        if (random.nextInt (3) == 0)
            parameter->setValueNotifyingHost (random.nextFloat());
    // Set after the random pass, so these three hold exact known values whatever it chose.
    set (source, "outputVolume", -17.5f);
    set (source, "numVoices", 3.0f);
    set (source, "portamento", 250.0f);

    const auto file = presets.folder.getChildFile ("sound.xml");
    ASSERT_TRUE (BottomBarComponent::savePresetFile (source, file).wasOk());

    BrisquellAudioProcessor target;
    ASSERT_TRUE (BottomBarComponent::loadPresetFile (target, file));
    ASSERT_EQ (target.getParameters().size(), parameters.size());
    int differing = 0;
    for (int i = 0; i < parameters.size(); ++i)
    {
        // Compared as plain values: a toggle set to 0.6 is on, and saved as 1.
        auto* saved = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        auto* loaded = dynamic_cast<juce::RangedAudioParameter*> (target.getParameters()[i]);
        ASSERT_TRUE (saved != nullptr && loaded != nullptr);
        const auto expected = saved->convertFrom0to1 (saved->getValue());
        const auto actual = loaded->convertFrom0to1 (loaded->getValue());
        // The tolerance is relative, with a floor of 1. An expected value of 250 allows 0.0025,
        // while one of 0.3 allows 1e-5.
        const auto wrong = std::abs (actual - expected) > 1.0e-5f * juce::jmax (1.0f, std::abs (expected));
        differing += wrong ? 1 : 0;
        // Every mismatch is counted, but only the first four are reported one by one.
        if (wrong && differing < 5)
            ADD_FAILURE() << saved->getParameterID() << ": " << expected << " became " << actual;
    }
    EXPECT_EQ (differing, 0);
    EXPECT_FLOAT_EQ (valueOf (target, "outputVolume"), -17.5f);
    EXPECT_FLOAT_EQ (valueOf (target, "numVoices"), 3.0f);
    EXPECT_FLOAT_EQ (valueOf (target, "portamento"), 250.0f);
    // Loading keeps the state tree's root type.
    EXPECT_EQ (target.apvts.state.getType().toString(), "Parameters");
}

TEST (PresetFile, WritesTheMultiLineDocumentWithWindowsLineEnds)
{
    PresetFolder presets;
    BrisquellAudioProcessor processor;
    const auto file = presets.folder.getChildFile ("plain.xml");
    ASSERT_TRUE (BottomBarComponent::savePresetFile (processor, file).wasOk());

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const std::string text ((const char*) bytes.getData(), bytes.getSize());
    // rfind with position 0 succeeds only on a prefix, so the XML declaration must open the file,
    // followed by CR LF.
    EXPECT_EQ (text.rfind ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n", 0), 0u);
    int lineFeeds = 0, bare = 0;
    for (size_t i = 0; i < text.size(); ++i)
    {
        lineFeeds += text[i] == '\n' ? 1 : 0;
        // Counts any LF not preceded by CR and any CR not followed by LF.
        bare += (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))
                    ? 1
                    : 0;
    }
    EXPECT_EQ (bare, 0) << "every line ends in CR LF";
    // With each of the 1225 parameters on its own line, the file must have more line feeds than
    // parameters.
    EXPECT_GT (lineFeeds, 1225);

    auto xml = juce::parseXML (juce::String::fromUTF8 (text.data(), (int) text.size()));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Parameters");
    // One PARAM element for each parameter.
    EXPECT_EQ (xml->getNumChildElements(), 1225);
    EXPECT_EQ (xml->getNumChildElements(), processor.getParameters().size());
    for (auto* child : xml->getChildIterator())
        ASSERT_EQ (child->getTagName(), "PARAM");
}

TEST (PresetFile, TargetAlwaysEndsInXmlAndReplacesAnExistingFile)
{
    PresetFolder presets;
    BrisquellAudioProcessor processor;
    set (processor, "outputVolume", -9.0f);
    const auto folder = presets.folder;
    folder.getChildFile ("old.xml").replaceWithText ("old contents");
    // Pairs each chosen name with the file that must appear. A missing extension gets .xml,
    // another extension is replaced by .xml, an .xml name is kept, and an existing file is
    // overwritten.
    for (auto [chosen, written] :
         { std::pair { "bare", "bare.xml" }, { "named.txt", "named.xml" }, { "kept.xml", "kept.xml" }, { "old.xml", "old.xml" } })
    {
        SCOPED_TRACE (chosen);
        ASSERT_TRUE (BottomBarComponent::savePresetFile (processor, folder.getChildFile (chosen)).wasOk());
        const auto file = folder.getChildFile (written);
        auto xml = juce::parseXML (file);
        ASSERT_NE (xml, nullptr);
        EXPECT_DOUBLE_EQ (xml->getChildByAttribute ("id", "outputVolume")->getDoubleAttribute ("value"), -9.0);
    }
    // The .txt name is never created, because its extension was replaced.
    EXPECT_FALSE (folder.getChildFile ("named.txt").exists());
    // Only the four presets: no temporary file is left behind.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 4);
    // This second count includes hidden files, so a hidden temporary file would show here too.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 4);
}

// Saves that the system refuses, made to happen for real (the tests may run as root, whom a
// read-only folder does not stop): the bar says which file and what the system reported, an
// existing file stays as it was and no temporary file is left behind.
TEST (PresetFile, AFailedSaveSaysWhyAndLeavesTheTargetAlone)
{
    PresetFolder presets;
    Bar b;
    const auto folder = presets.folder;
    folder.getChildFile ("plain-file").replaceWithText ("not a folder");
    const auto taken = folder.getChildFile ("taken.xml");
    // Putting a file inside makes taken.xml a non-empty folder, which a save cannot replace.
    taken.getChildFile ("inside").create(); // a folder of that name, not empty
    const auto old = folder.getChildFile ("old.xml");
    old.replaceWithText ("old contents");
    const auto readOnly = folder.getChildFile ("read-only");
    readOnly.createDirectory();
    readOnly.setReadOnly (true);

    struct Case
    {
        juce::File chosen;
        juce::String reason;
        size_t fileSizeLimit = 0;
    };
    // Each case pairs a target with the reason the notice must quote. An empty reason accepts any
    // wording, as long as the parentheses are not empty. The /proc case is used because no file
    // can be created there.
    std::vector<Case> cases = {
        { folder.getChildFile ("plain-file/sound.xml"), std::strerror (ENOTDIR) },
        { taken, "the file could not be replaced" },
        { juce::File ("/proc/brisquell-preset.xml"), {} },
    };
#if JUCE_LINUX || JUCE_MAC
    // A disk that fills up part way: the system stops the write at the process's file size
    // limit as it does when no space is left, past the first few kilobytes.
    cases.push_back ({ old, std::strerror (EFBIG), 10000 });
    // Only where the folder really is closed to this user (not to root).
    if (access (readOnly.getFullPathName().toRawUTF8(), W_OK) != 0)
        cases.push_back ({ readOnly.getChildFile ("sound.xml"), std::strerror (EACCES) });
#endif
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.chosen.getFullPathName());
        // The whole tree is listed before each save, so any file the failed save leaves behind is
        // caught.
        const auto before = folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*");
        // Hidden first, so a visible notice afterwards proves this save raised it.
        b.bar->notice.setVisible (false);
        if (c.fileSizeLimit == 0)
        {
            b.bar->savePreset (c.chosen);
        }
#if JUCE_LINUX || JUCE_MAC
        else
        {
            rlimit limit {};
            getrlimit (RLIMIT_FSIZE, &limit);
            const auto previous = limit;
            // With SIGXFSZ ignored, a write past the size limit fails with EFBIG instead of ending
            // the process.
            const auto handler = std::signal (SIGXFSZ, SIG_IGN);
            // Only the soft limit drops, to 10000 bytes; the saved limits are put back right after
            // the save.
            limit.rlim_cur = c.fileSizeLimit;
            setrlimit (RLIMIT_FSIZE, &limit);
            b.bar->savePreset (c.chosen);
            setrlimit (RLIMIT_FSIZE, &previous);
            std::signal (SIGXFSZ, handler);
        }
#endif

        const auto& notice = b.bar->notice;
        ASSERT_TRUE (notice.isVisible());
        const auto text = notice.getText();
        // The notice names the file as the save would write it, with the .xml extension.
        EXPECT_TRUE (text.startsWith ("Not saved: " + c.chosen.withFileExtension ("xml").getFileName() + " (")) << text;
        EXPECT_TRUE (text.endsWith (")") && ! text.endsWith ("()")) << text;
        if (c.reason.isNotEmpty())
        {
            EXPECT_TRUE (text.contains ("(" + c.reason + ")")) << text;
        }
        EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*").size(), before.size()) << "nothing left behind";
    }
    // The EFBIG case targeted old.xml and failed part way, yet its contents are untouched.
    EXPECT_EQ (old.loadFileAsString(), "old contents");
    EXPECT_TRUE (taken.getChildFile ("inside").existsAsFile());
    test::snapshot (*b.bar, "bottom-bar-failed-save");

    // A save that works clears the notice.
    b.bar->savePreset (folder.getChildFile ("fine"));
    // "fine" is written as fine.xml, and the notice goes away.
    EXPECT_FALSE (b.bar->notice.isVisible());
    EXPECT_TRUE (folder.getChildFile ("fine.xml").existsAsFile());
    readOnly.setReadOnly (false);
}

// What is not a preset changes nothing, and the bar says why: not XML, too large, not a file.
TEST (PresetFile, RefusesWhatIsNotAPresetAndTheBarSaysWhy)
{
    PresetFolder presets;
    Bar b;
    auto& processor = b.renderer.processor;
    set (processor, "outputVolume", -4.0f);
    const auto before = stateOf (processor);

    // 4096 random bytes from seed 3: a .xml name alone does not make the file load.
    const auto binary = presets.folder.getChildFile ("noise.xml");
    {
        juce::MemoryBlock noise (4096);
        juce::Random random (3);
        random.fillBitsRandomly (noise.getData(), noise.getSize());
        binary.replaceWithData (noise.getData(), noise.getSize());
    }
    const auto text = presets.folder.getChildFile ("notes.xml");
    text.replaceWithText ("outputVolume = -30\n");

    // Well-formed and small enough to parse, but past the cap.
    const auto huge = presets.folder.getChildFile ("huge.xml");
    {
        juce::FileOutputStream out (huge);
        out << "<Parameters><PARAM id=\"outputVolume\" value=\"-30\"/>";
        // 64 KiB of spaces per write, looped until the position passes the cap, so the file ends
        // over the cap by less than one chunk plus the closing tag.
        const juce::String padding = juce::String::repeatedString (" ", 1 << 16);
        while (out.getPosition() <= BottomBarComponent::maxPresetFileBytes)
            out << padding;
        out << "</Parameters>";
    }
    ASSERT_GT (huge.getSize(), BottomBarComponent::maxPresetFileBytes);

    // Each file paired with the refusal text that must follow "Not loaded: ". The last case is the
    // scratch folder itself.
    const std::pair<juce::File, juce::String> cases[] = {
        { binary, "noise.xml is not an XML document" },
        { text, "notes.xml is not an XML document" },
        { huge, "huge.xml is larger than 16 MB" },
        { presets.folder.getChildFile ("absent.xml"), "absent.xml is not a file" },
        { presets.folder, presets.folder.getFileName() + " is not a file" },
    };
    for (const auto& [file, why] : cases)
    {
        SCOPED_TRACE (file.getFileName());
        juce::String refusal;
        // The static load returns false, fills in the refusal and leaves the state byte for byte
        // as it was.
        EXPECT_FALSE (BottomBarComponent::loadPresetFile (processor, file, &refusal));
        EXPECT_EQ (stateOf (processor), before);
        EXPECT_FLOAT_EQ (valueOf (processor, "outputVolume"), -4.0f);
        EXPECT_EQ (refusal, "Not loaded: " + why);

        // The bar's own load shows the same refusal text in its notice.
        b.bar->loadPreset (file);
        EXPECT_TRUE (b.bar->notice.isVisible());
        EXPECT_EQ (b.bar->notice.getText(), refusal);
    }
    // After the loop the notice holds the folder case's text.
    EXPECT_TRUE (b.bar->notice.getText().endsWith ("is not a file"));
    test::snapshot (*b.bar, "bottom-bar-refused-size");
}

// A foreign document that names none of the instrument's parameters would have reset all of
// them to their defaults: it changes nothing and the bar says why. One that names some keeps
// the usual rule, and the state's own root and the preset root load as ever, even empty.
TEST (PresetFile, AForeignDocumentNamingNoParameterChangesNothingAndTheBarSaysWhy)
{
    PresetFolder presets;
    Bar b;
    auto& processor = b.renderer.processor;
    set (processor, "outputVolume", -4.0f);
    // A second non-default value, so a reset to defaults would show in more than one place.
    set (processor, "src0_type", 2.0f);
    const auto before = stateOf (processor);
    ASSERT_EQ (processor.getParameters().size(), 1225);

    // The second case names outputVolume only on a Bar element and has a PARAM with an unknown id,
    // so no known PARAM is named. The third names one, so it loads. The empty Parameters and
    // Preset roots load as well, and outputVolume goes back to 0.0.
    const struct
    {
        const char* text;
        bool loads;
        float outputVolume;
    } cases[] = {
        { "<Foo/>", false, -4.0f },
        { "<Foo><PARAM id=\"notOurs\" value=\"1\"/><Bar id=\"outputVolume\" value=\"-30\"/></Foo>", false, -4.0f },
        { "<Foo><PARAM id=\"outputVolume\" value=\"-30\"/></Foo>", true, -30.0f },
        { "<Parameters/>", true, 0.0f },
        { "<Preset/>", true, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        // Each case starts from the same saved state, so the cases do not depend on one another.
        processor.setStateInformation (before.getData(), (int) before.getSize());
        const auto file = presets.folder.getChildFile ("chosen.xml");
        file.replaceWithText (juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n") + c.text);
        b.bar->loadPreset (file);
        EXPECT_FLOAT_EQ (valueOf (processor, "outputVolume"), c.outputVolume);
        EXPECT_EQ (b.bar->notice.isVisible(), ! c.loads);
        if (! c.loads)
        {
            EXPECT_EQ (stateOf (processor), before) << "every one of the 1,225 values as it was";
            EXPECT_TRUE (b.bar->notice.getText().contains ("chosen.xml names none of Brisquell's parameters"));
            // The refusal notice fits inside the bar and has a non-zero size.
            EXPECT_TRUE (b.bar->getLocalBounds().contains (b.bar->notice.getBounds()));
            EXPECT_FALSE (b.bar->notice.getBounds().isEmpty());
            test::snapshot (*b.bar, "bottom-bar-refused-preset");
        }
    }
}

// A document with another root installs its values, but the tree keeps its type, so the
// host's next save restores.
TEST (PresetFile, OtherRootInstallsValuesAndKeepsTheStateType)
{
    PresetFolder presets;
    BrisquellAudioProcessor processor;
    const auto file = presets.folder.getChildFile ("other.xml");
    // A Preset root holding two PARAM elements.
    file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Preset>\r\n  <PARAM id=\"outputVolume\" value=\"-21.0\"/>\r\n"
                          "  <PARAM id=\"numVoices\" value=\"2\"/>\r\n</Preset>\r\n");
    ASSERT_TRUE (BottomBarComponent::loadPresetFile (processor, file));
    EXPECT_FLOAT_EQ (valueOf (processor, "outputVolume"), -21.0f);
    EXPECT_FLOAT_EQ (valueOf (processor, "numVoices"), 2.0f);
    EXPECT_EQ (processor.apvts.state.getType().toString(), "Parameters");

    // A fresh processor restored from the saved state gets the same values back.
    BrisquellAudioProcessor restored;
    const auto saved = stateOf (processor);
    restored.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_FLOAT_EQ (valueOf (restored, "outputVolume"), -21.0f);
    EXPECT_FLOAT_EQ (valueOf (restored, "numVoices"), 2.0f);
}

// Modulation moves the raw values, which the framework copies into the tree on a timer;
// the file holds the value that was set.
TEST (PresetFile, SavedWhileModulatedHoldsTheSetValue)
{
    PresetFolder presets;
    test::Renderer renderer;
    auto& processor = renderer.processor;
    const juce::String target = "mod1_rate";
    // The position of mod1_rate among slot 0's target choices; above 0 means it is not the first
    // choice.
    const auto index = dynamic_cast<juce::AudioParameterChoice&> (*processor.apvts.getParameter ("mod0_target")).choices.indexOf (target);
    ASSERT_GT (index, 0);
    // The target starts at 2, and slot 0 is aimed at it at full depth.
    renderer.set (target, 2.0f);
    renderer.set ("mod0_target", (float) index);
    renderer.set ("mod0_type", 0.0f);
    renderer.set ("mod0_rate", 5.0f);
    renderer.set ("mod0_depth", 1.0f);
    renderer.render (4096);
    // After 4096 samples the raw value is more than 0.1 away from 2.
    ASSERT_GT (std::abs (processor.apvts.getRawParameterValue (target)->load() - 2.0f), 0.1f) << "the slot moves the target";
    processor.apvts.copyState(); // flushes the raw values into the tree, as the framework's timer does

    const auto file = presets.folder.getChildFile ("moving.xml");
    ASSERT_TRUE (BottomBarComponent::savePresetFile (processor, file).wasOk());
    auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    // The file holds the value that was set, 2.0, not the moved raw value.
    EXPECT_NEAR (xml->getChildByAttribute ("id", target)->getDoubleAttribute ("value"), 2.0, 1.0e-5);
}

// A change held while it tells the host (a host that blocks on what it is told) past the bound: a
// program the host chooses meanwhile and a preset file loaded meanwhile are refused, and the bar
// says so, since the host's call has no way to hear of it. A save meanwhile is not held by the
// stuck change: its values are whole, and the save holds them.
TEST (PresetFile, AChangeRefusedBehindAHeldOneAndTheBarSaysSo)
{
    PresetFolder presets;
    Bar b;
    auto& processor = b.renderer.processor;
    // Later changes wait at most 100 ms behind a held one.
    processor.setLongestChangeWaitMs (100);
    const auto preset = presets.folder.getChildFile ("quiet.xml");
    preset.replaceWithText ("<Parameters><PARAM id=\"outputVolume\" value=\"-30\"/></Parameters>");

    // The first change notice blocks until release is set. held.exchange makes every later notice
    // return at once, so only the host thread's change is held.
    struct Holder final : juce::AudioProcessorListener
    {
        std::atomic<bool> held { false }, release { false };
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override
        {
            if (held.exchange (true))
                return;
            while (! release)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    } holder;
    processor.addListener (&holder);
    std::thread host ([&] { processor.setCurrentProgram (4); });
    // Waits until the host thread is inside the listener, so its program change is the held one.
    while (! holder.held)
        std::this_thread::yield();

    // Made behind the held change, it is refused once the 100 ms bound runs out, and the refusal
    // count reaches 1.
    processor.setCurrentProgram (7);
    EXPECT_EQ (processor.getRefusedChangeCount(), 1);
    // Runs the message loop for 400 ms so the bar can show the refusal.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (400);
    EXPECT_TRUE (b.bar->notice.isVisible());
    EXPECT_EQ (b.bar->notice.getText(), "A patch change was not made: the change before it did not finish");

    // A preset load is refused behind the same held change, with wording of its own.
    b.bar->loadPreset (preset);
    EXPECT_EQ (b.bar->notice.getText(), "Not loaded: quiet.xml waited behind another patch change that did not finish");
    juce::MessageManager::getInstance()->runDispatchLoopUntil (400);
    EXPECT_TRUE (b.bar->notice.getText().startsWith ("Not loaded")) << "the watch said it again in other words";

    // A save that waited for the stuck change would wait as long as the bound allows.
    processor.setLongestChangeWaitMs (60000);
    juce::MemoryBlock saved;
    std::atomic<bool> savedWhileHeld { false }, saveDone { false };
    std::thread save ([&] {
        processor.getStateInformation (saved);
        // True only if getStateInformation returned while the listener was still held.
        savedWhileHeld = ! holder.release;
        saveDone = true;
    });
    const auto start = juce::Time::getMillisecondCounterHiRes();
    // Gives the save up to 5 s before releasing the held change.
    while (! saveDone && juce::Time::getMillisecondCounterHiRes() - start < 5000.0)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    // Releasing lets the host's change finish, and then both threads are joined.
    holder.release = true;
    save.join();
    host.join();
    processor.removeListener (&holder);
    EXPECT_TRUE (savedWhileHeld) << "the save waited for a change that was telling the host";

    // The host's program 4 stands, and the refused 7 was never made.
    EXPECT_EQ (processor.getCurrentProgram(), 4);
    juce::MemoryBlock now;
    processor.getStateInformation (now);
    // The state saved during the hold matches the state afterwards, so the save saw the change's
    // values whole.
    EXPECT_EQ (saved, now) << "the save held part of the change";
}
