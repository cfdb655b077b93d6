/*
 * Tests the saved-state block the processor writes and reads, its program handling, its bus
 * layouts and what preparing again does to meters and level ramps. The helpers read and set
 * parameters in plain units and build blocks in the saved layout: a four-byte magic, a four-byte
 * length, the UTF-8 document and a closing zero byte. Malformed and edge-case blocks are then fed
 * to setStateInformation. Each test builds fresh processors, so no state carries between tests.
 */
#include <gtest/gtest.h>

#include "Renderer.h"
#include "engine/BrisquellAudioProcessor.h"
#include "resources/BinaryData.h"

#include <functional>

namespace
{
// Reads the normalised value and maps it back through the parameter's range, so tests compare the
// same plain numbers that set writes.
float valueOf (BrisquellAudioProcessor& processor, const char* id)
{
    auto* p = processor.apvts.getParameter (id);
    return p->convertFrom0to1 (p->getValue());
}

// Converts a plain value into the parameter's 0..1 range and sets it with host notification, as a
// host automation change would.
void set (BrisquellAudioProcessor& processor, const char* id, float value)
{
    auto* p = processor.apvts.getParameter (id);
    p->setValueNotifyingHost (p->convertTo0to1 (value));
}

// Returns exactly the block getStateInformation fills, header and closing zero included.
juce::MemoryBlock save (BrisquellAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

// Builds a block in the saved layout but takes the length field from the caller, so tests can
// write a zero, negative or too-large length. writeInt stores little-endian, the order the first
// test checks byte by byte. With a correct length, a 10-byte text gives 4 + 4 + 10 + 1 = 19 bytes.
juce::MemoryBlock wrap (const juce::String& xmlText, int lengthField)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt (lengthField);
    out.write (xmlText.toRawUTF8(), xmlText.getNumBytesAsUTF8());
    out.writeByte (0);
    return out.getMemoryBlock();
}

// Joins the text with no line breaks, matching the single-line form the processor saves.
juce::String documentWith (const juce::String& root, const juce::String& params)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><" + root + ">" + params + "</" + root + ">";
}
} // namespace

TEST (SavedState, WritesTheWrappedSingleLineDocument)
{
    BrisquellAudioProcessor processor;
    const auto block = save (processor);
    const auto* bytes = static_cast<const juce::uint8*> (block.getData());

    // More than the 9 header and terminator bytes means a document is present at all.
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (bytes[0], 0x56);
    EXPECT_EQ (bytes[1], 0x43);
    EXPECT_EQ (bytes[2], 0x32);
    EXPECT_EQ (bytes[3], 0x21);
    // The length field counts only the document: the total size minus 8 header bytes and the
    // closing zero.
    EXPECT_EQ ((size_t) juce::ByteOrder::littleEndianInt (bytes + 4), block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    // The document starts after the 8-byte header and stops before the closing zero.
    const auto text = juce::String::fromUTF8 ((const char*) bytes + 8, (int) block.getSize() - 9);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Parameters program=\"0\">")) << text.substring (0, 80);
    EXPECT_FALSE (text.containsChar ('\n'));
    auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    // One child element per parameter, with no extra or missing entries.
    EXPECT_EQ (xml->getNumChildElements(), processor.getParameters().size());
}

TEST (SavedState, RestoresIntoASecondInstanceWithRootAttributes)
{
    BrisquellAudioProcessor first, second;
    set (first, "res0_level", -12.5f);
    set (first, "src1_type", 3.0f);
    set (first, "mtx_g_2_8", -0.5f);
    // A root property that is not a parameter must travel with the state too.
    first.apvts.state.setProperty ("master_fx3_Reverb_Rev_ExtPath", "/tmp/room.wav", nullptr);

    const auto block = save (first);
    second.setStateInformation (block.getData(), (int) block.getSize());

    // Every parameter is compared, not just the three that were changed, so untouched defaults
    // must also match.
    for (auto* p : first.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        EXPECT_FLOAT_EQ (valueOf (second, ranged->getParameterID().toRawUTF8()), valueOf (first, ranged->getParameterID().toRawUTF8()))
            << ranged->getParameterID();
    }
    EXPECT_EQ (second.apvts.state.getProperty ("master_fx3_Reverb_Rev_ExtPath").toString(), "/tmp/room.wav");
    EXPECT_EQ (second.apvts.state.getType().toString(), "Parameters");
}

TEST (SavedState, IgnoresInvalidInput)
{
    const auto param = juce::String ("<PARAM id=\"res0_level\" value=\"-6\"/>");
    const auto valid = documentWith ("Parameters", param);
    // Each case must be rejected whole; the loop below checks that nothing was applied.
    const struct
    {
        const char* name;
        juce::MemoryBlock block;
    } cases[] = {
        { "too short", juce::MemoryBlock ("VC2!\x10\0\0", 8) },
        { "wrong magic",
          [&] {
              // A correct length field, so only the changed first magic byte makes this block
              // invalid.
              auto b = wrap (valid, valid.getNumBytesAsUTF8());
              static_cast<char*> (b.getData())[0] = 'X';
              return b;
          }() },
        { "zero length", wrap (valid, 0) },
        { "negative length", wrap (valid, -5) },
        { "unparsable", wrap ("<Parameters><PARAM", 18) },
        { "empty", wrap ("", 1) },
        { "wrong root", wrap (documentWith ("Preset", param), documentWith ("Preset", param).getNumBytesAsUTF8()) },
    };

    for (const auto& c : cases)
    {
        BrisquellAudioProcessor processor;
        // A value off the default, so a rejected block shows up as 3 staying put rather than a
        // reset.
        set (processor, "res0_level", 3.0f);
        processor.setStateInformation (c.block.getData(), (int) c.block.getSize());
        EXPECT_FLOAT_EQ (valueOf (processor, "res0_level"), 3.0f) << c.name;
        // A rejected block must not replace the tree either; its type stays as it was.
        EXPECT_EQ (processor.apvts.state.getType().toString(), "Parameters") << c.name;
    }
}

TEST (SavedState, AcceptsAnyCaseOfTheRootAndALengthBeyondTheData)
{
    BrisquellAudioProcessor processor;
    const auto document = documentWith ("parameters", "<PARAM id=\"res0_level\" value=\"-6\"/>");
    // The length field is 1000 bytes past the data, yet the document is still read in full.
    const auto block = wrap (document, document.getNumBytesAsUTF8() + 1000);
    processor.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_FLOAT_EQ (valueOf (processor, "res0_level"), -6.0f);
    // The lower-case root is accepted and stored under the canonical type name.
    EXPECT_EQ (processor.apvts.state.getType().toString(), "Parameters");
}

TEST (SavedState, MissingValuesTakeDefaultsAndBadValuesAreTamed)
{
    BrisquellAudioProcessor processor;
    // Off-default values before the restore show which ones the document resets and which it
    // leaves.
    set (processor, "res0_level", 3.0f);
    set (processor, "outputVolume", -3.0f);
    set (processor, "res1_globalFreq", 500.0f);

    const auto document = documentWith ("Parameters", "<PARAM id=\"outputVolume\" value=\"nan\"/>"
                                                      "<PARAM id=\"res1_globalFreq\" value=\"1e9\"/>"
                                                      "<PARAM id=\"portamento\" value=\"-inf\"/>"
                                                      "<PARAM id=\"unknownThing\" value=\"1\"/>");
    // A correct length, so only the values inside the document are being tested.
    const auto block = wrap (document, document.getNumBytesAsUTF8());
    processor.setStateInformation (block.getData(), (int) block.getSize());

    EXPECT_FLOAT_EQ (valueOf (processor, "res0_level"), 0.0f) << "absent: default";
    EXPECT_FLOAT_EQ (valueOf (processor, "outputVolume"), -3.0f) << "not finite: unchanged";
    EXPECT_FLOAT_EQ (valueOf (processor, "res1_globalFreq"), 2000.0f) << "out of range: clamped";
    EXPECT_FLOAT_EQ (valueOf (processor, "portamento"), 0.0f);
    EXPECT_TRUE (std::isfinite (processor.apvts.getRawParameterValue ("outputVolume")->load()));

    // Saved again, the unknown element survives and every value is finite.
    auto xml = juce::parseXML (juce::String::fromUTF8 ((const char*) save (processor).getData() + 8));
    // The document is parsed from offset 8; fromUTF8 stops at the closing zero.
    ASSERT_NE (xml, nullptr);
    bool unknownKept = false;
    for (auto* child : xml->getChildIterator())
    {
        // The unknown id is only searched for; every child, the unknown one included, must hold a
        // finite value.
        unknownKept |= child->getStringAttribute ("id") == "unknownThing";
        EXPECT_TRUE (std::isfinite (child->getDoubleAttribute ("value"))) << child->getStringAttribute ("id");
    }
    EXPECT_TRUE (unknownKept);
}

// A document is a whole patch: every parameter it leaves out goes back to its default, whether
// it arrives as a saved state or as a preset file, so nothing of the patch before leaks in.
TEST (SavedState, EveryParameterADocumentLeavesOutTakesItsDefault)
{
    // A document naming only outputVolume, so every other parameter is one it leaves out.
    const auto document = documentWith ("Parameters", "<PARAM id=\"outputVolume\" value=\"-3\"/>");
    // Both ways a document reaches the processor must give the same whole-patch result.
    const std::pair<const char*, std::function<void (BrisquellAudioProcessor&)>> roads[] = {
        { "a saved state",
          [&] (BrisquellAudioProcessor& p) {
              const auto block = wrap (document, document.getNumBytesAsUTF8());
              p.setStateInformation (block.getData(), (int) block.getSize());
          } },
        { "a preset file", [&] (BrisquellAudioProcessor& p) { p.installPatch (*juce::parseXML (document)); } },
    };
    for (const auto& [road, install] : roads)
    {
        BrisquellAudioProcessor processor;
        for (auto* parameter : processor.getParameters())
        {
            // Moves each parameter to the far end of its normalised range from its default:
            // default 0.3 goes to 1.0, 0.8 goes to 0.0. Before the install, no value is still at
            // its default.
            parameter->setValueNotifyingHost (parameter->getDefaultValue() < 0.5f ? 1.0f : 0.0f);
            ASSERT_NE (parameter->getValue(), parameter->getDefaultValue()) << parameter->getName (64);
        }
        install (processor);

        EXPECT_FLOAT_EQ (valueOf (processor, "outputVolume"), -3.0f) << road;
        // Counts every parameter that kept its pushed value, but the condition above stops
        // reporting after three, so one broken route does not flood the log.
        int kept = 0;
        for (auto* parameter : processor.getParameters())
            if (parameter->getName (64) != "Output Volume" && std::abs (parameter->getValue() - parameter->getDefaultValue()) > 1.0e-6f
                && ++kept <= 3)
                ADD_FAILURE() << road << ": " << parameter->getName (64) << " kept " << parameter->getValue();
        EXPECT_EQ (kept, 0) << road;
    }
}

// A saved state must record the value that was set, not what modulation left behind.
TEST (SavedState, HoldsTheSetValueNotAModulatedRawValue)
{
    BrisquellAudioProcessor processor;
    set (processor, "res0_level", -6.0f);
    auto* raw = processor.apvts.getRawParameterValue ("res0_level");

    // What modulation does every block: the raw value moves, the parameter does not.
    raw->store (9.0f);
    // The tree's value property is set to 9 as well, so neither the tree nor the raw value holds
    // the set value.
    processor.apvts.state.getChildWithProperty ("id", "res0_level").setProperty ("value", 9.0f, nullptr);
    // Stores 9 again after the tree change, so the raw value is certainly 9 at save time. A saved
    // -6 then can only come from the parameter itself.
    raw->store (9.0f);

    const auto block = save (processor);
    auto xml = juce::parseXML (juce::String::fromUTF8 ((const char*) block.getData() + 8));
    ASSERT_NE (xml, nullptr);
    EXPECT_DOUBLE_EQ (xml->getChildByAttribute ("id", "res0_level")->getDoubleAttribute ("value"), -6.0);
}

TEST (Programs, DefaultIsProgramZeroAndChangesNothing)
{
    BrisquellAudioProcessor processor;
    EXPECT_EQ (processor.getProgramName (0), "Default");
    int presets = 0;
    // Counts the embedded resources whose names end in _xml; each is one preset, plus program 0
    // for Default.
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
        presets += juce::String (BinaryData::namedResourceList[i]).endsWith ("_xml") ? 1 : 0;
    EXPECT_EQ (processor.getNumPrograms(), presets + 1);
    set (processor, "res0_level", -6.0f);

    // Below zero, another number and one past the last index are all expected to be ignored and to
    // have no name.
    for (int index : { -1, 19, processor.getNumPrograms() })
    {
        processor.setCurrentProgram (index);
        EXPECT_EQ (processor.getCurrentProgram(), 0);
        EXPECT_EQ (processor.getProgramName (index), "");
    }
    processor.setCurrentProgram (0);
    // Choosing program 0 keeps the values already set: -6 stays.
    EXPECT_FLOAT_EQ (valueOf (processor, "res0_level"), -6.0f);
}

// The saved state carries the program it was saved on, so a reopened project reports it;
// states without it (older saves and preset files) leave the program as it is.
TEST (Programs, TheSavedStateCarriesTheCurrentProgram)
{
    BrisquellAudioProcessor onFive;
    onFive.setCurrentProgram (5);
    set (onFive, "res0_level", -7.5f);
    const auto savedOnFive = save (onFive);
    BrisquellAudioProcessor onZero;
    const auto savedOnZero = save (onZero);

    auto withoutProgram = juce::parseXML (juce::String::fromUTF8 ((const char*) savedOnFive.getData() + 8));
    ASSERT_NE (withoutProgram, nullptr);
    EXPECT_EQ (withoutProgram->getIntAttribute ("program", -1), 5);
    // Removing the attribute gives the form of a state saved before programs were kept.
    withoutProgram->removeAttribute ("program");
    const auto text = withoutProgram->toString (juce::XmlElement::TextFormat().singleLine());
    const auto older = wrap (text, (int) text.getNumBytesAsUTF8());
    // A copy of the same patch with a program number treated as out of range, which must be
    // ignored like a missing one.
    auto outOfRange = std::make_unique<juce::XmlElement> (*withoutProgram);
    outOfRange->setAttribute ("program", 19);
    const auto outOfRangeText = outOfRange->toString (juce::XmlElement::TextFormat().singleLine());
    const auto beyond = wrap (outOfRangeText, (int) outOfRangeText.getNumBytesAsUTF8());

    // Each case starts on programBefore, so the test can tell a program that was restored from one
    // that was left as it was.
    const struct
    {
        const char* what;
        const juce::MemoryBlock& state;
        int programBefore, programAfter;
        float level;
    } cases[] = {
        { "saved on program 5", savedOnFive, 0, 5, -7.5f },
        { "saved on program 0", savedOnZero, 7, 0, 0.0f },
        { "saved before programs were kept", older, 3, 3, -7.5f },
        { "a program out of range", beyond, 3, 3, -7.5f },
    };
    for (const auto& c : cases)
    {
        BrisquellAudioProcessor restored;
        restored.setCurrentProgram (c.programBefore);
        // The level in each case shows the patch is applied even when the program is not.
        restored.setStateInformation (c.state.getData(), (int) c.state.getSize());
        EXPECT_EQ (restored.getCurrentProgram(), c.programAfter) << c.what;
        EXPECT_FLOAT_EQ (valueOf (restored, "res0_level"), c.level) << c.what;
        // The program is the state's, never a property of the patch a preset file would carry.
        EXPECT_FALSE (restored.apvts.state.hasProperty ("program")) << c.what;
    }
}

// Back on "Default" the sound stays the one the last program made; only the number changes.
TEST (Programs, DefaultAfterAProgramKeepsItsSound)
{
    BrisquellAudioProcessor processor;
    processor.setCurrentProgram (5);
    ASSERT_EQ (processor.getCurrentProgram(), 5);
    // Normalised values as program 5 set them, in parameter order, to compare after switching.
    std::vector<float> onFive;
    for (auto* p : processor.getParameters())
        onFive.push_back (p->getValue());

    processor.setCurrentProgram (0);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    for (size_t i = 0; i < onFive.size(); ++i)
        ASSERT_EQ (processor.getParameters()[(int) i]->getValue(), onFive[i]) << processor.getParameters()[(int) i]->getName (64);
}

// Modulation moves the raw value a parameter reads; a restored document that names exactly
// that value must still reach the parameter, or it keeps the old setting and saves it again.
TEST (SavedState, RestoresAValueThatModulationHappensToHold)
{
    BrisquellAudioProcessor processor;
    set (processor, "res0_level", -6.0f);
    // The raw value already equals what the document will name, so a restore that skips values
    // matching the raw value would wrongly keep -6.
    processor.apvts.getRawParameterValue ("res0_level")->store (3.0f); // as an LFO leaves it

    const auto document = documentWith ("Parameters", "<PARAM id=\"res0_level\" value=\"3\"/>");
    const auto block = wrap (document, document.getNumBytesAsUTF8());
    processor.setStateInformation (block.getData(), (int) block.getSize());

    EXPECT_FLOAT_EQ (valueOf (processor, "res0_level"), 3.0f);
    auto xml = juce::parseXML (juce::String::fromUTF8 ((const char*) save (processor).getData() + 8));
    ASSERT_NE (xml, nullptr);
    // The restored 3 must also be what a later save writes.
    EXPECT_DOUBLE_EQ (xml->getChildByAttribute ("id", "res0_level")->getDoubleAttribute ("value"), 3.0);
}

TEST (Processor, IdentityAndBusLayouts)
{
    BrisquellAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Brisquell");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.hasEditor());
    // The plugin type reports an editor while the bare processor does not.
    EXPECT_TRUE (BrisquellPlugin().hasEditor());

    using Set = juce::AudioChannelSet;
    const struct
    {
        Set input, output;
        // Mono or stereo in to mono or stereo out passes, and a disabled input is allowed. A
        // disabled output or three-channel sets are refused.
        bool accepted;
    } layouts[] = {
        { Set::stereo(), Set::stereo(), true },    { Set::mono(), Set::stereo(), true },       { Set::disabled(), Set::mono(), true },
        { Set::stereo(), Set::disabled(), false }, { Set::stereo(), Set::createLCR(), false }, { Set::createLCR(), Set::stereo(), false },
    };
    for (const auto& l : layouts)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (l.input);
        layout.outputBuses.add (l.output);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), l.accepted)
            << l.input.getDescription() << " -> " << l.output.getDescription();
    }
}

// Preparing again zeroes meters that were showing a signal, and a level changed while audio
// was stopped holds from the first sample after it: the output volume and the send level jump
// to their values instead of ramping from the old ones. The send case hears the voice through
// the send bus only (empty send chain, main mix at -60 dB).
TEST (Processor, PreparationResetsMetersAndJumpsRamps)
{
    // The same check runs for the main output volume and for the send bus level.
    for (const juce::String level : { "outputVolume", "bus_outVol" })
    {
        // Sets the patch before prepare, since voices take their values when audio is prepared.
        const auto start = [&level] (test::Renderer& r) {
            r.set ("src0_type", 4.0f); // the host's left input
            r.set ("res0_type", 0.0f);
            r.set ("mtx_g_0_0", 60.0f / 66.0f);
            if (level == "bus_outVol")
            {
                r.set ("mtx_level_0", -60.0f);
                // Main mix at -60 dB with the send at 0, so the send bus alone carries what is
                // heard.
                r.set ("mtx_send_0", 0.0f);
            }
            r.set (level, 0.0f);
            r.prepare (r.sampleRate, r.hostBlockSize);
        };
        // A sine on the left input, restarted at the current render position so both renderers
        // feed identical samples, with note 60 started at that same point.
        const auto play = [] (test::Renderer& r) {
            const auto from = r.position;
            r.input = [from] (int channel, juce::int64 k) {
                return channel == 0 ? 0.25f * (float) std::sin (0.07 * (double) (k - from)) : 0.0f;
            };
            r.noteOn (from, 60);
            return r.render (1024);
        };

        test::Renderer reference;
        start (reference);
        // The reference heard at 0 dB; the assertion makes sure it carries signal to scale.
        const auto atUnity = play (reference);
        ASSERT_GT (atUnity.getMagnitude (0, 0, 1024), 0.05f) << level;

        test::Renderer r;
        start (r);
        play (r);
        // The meters must be showing a signal before prepare, or the reset below would prove
        // nothing.
        ASSERT_GT (r.processor.meterLevels[0].load(), 0.05f);
        ASSERT_GT (r.processor.outputLevelsDb[0].load(), -40.0f);

        r.set (level, -20.0f);
        // The level change happens while no audio runs; prepare must take it as the new starting
        // point.
        r.prepare (r.sampleRate, r.hostBlockSize);
        for (auto& meter : r.processor.meterLevels)
            EXPECT_EQ (meter.load(), 0.0f) << level;
        // -100 dB is the reset floor the output meters go back to.
        for (auto& output : r.processor.outputLevelsDb)
            EXPECT_EQ (output.load(), -100.0f) << level;

        const auto atMinus20 = play (r);
        // -20 dB is a factor of 0.1, and every sample from the first must match it. A ramp up from
        // 0 dB would make the opening samples louder.
        for (int i = 0; i < 1024; ++i)
            ASSERT_NEAR (atMinus20.getSample (0, i), 0.1f * atUnity.getSample (0, i), 1.0e-6f) << level << ", sample " << i;
    }
}
