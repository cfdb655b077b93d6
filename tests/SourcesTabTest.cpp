/*
 * Drives SourceSlotComponent through the processor's parameter tree and checks that its type box,
 * panels and knobs follow the type parameter. The fixture owns a processor and a slot bound to a
 * prefix, and select writes that slot's type parameter. The slot then shows the panel at index
 * choice - 1, or no panel for choice 0. The tests inspect panel bounds, knob names and which
 * parameters each knob moves. They also check hit testing, and that type changes arriving from
 * another thread or from restored state switch the panel too.
 */
#include "PanelInspection.h"

#include "engine/BrisquellAudioProcessor.h"
#include "modules/sources/SourceFactory.h"
#include "modules/sources/WavetableLibrary.h"
#include "ui/sources/SourcePanelFactory.h"
#include "ui/sources/SourceSlotComponent.h"
#include "ui/sources/WavetableOscSourceComponent.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
// The labels of the nine knobs that close every source panel, in the same order as the ID suffixes
// below.
const juce::StringArray commonNames { "A", "D", "S", "R", "Cutoff", "Reso", "Level", "Vel>Lvl", "Vel>Cut" };
const juce::StringArray commonSuffixes { "attack", "decay", "sustain", "release", "cutoff", "resonance", "level", "velLevel", "velCutoff" };

// Puts a type's own controls ahead of the common nine, in the order the panels lay them out.
juce::StringArray withCommon (juce::StringArray first, const juce::StringArray& common)
{
    first.addArray (common);
    return first;
}

struct SourceSlotFixture
{
    explicit SourceSlotFixture (const juce::String& prefix = "src0") : slot (processor.apvts, prefix)
    {
        // All layout expectations below are measured at this 1262 x 132 size.
        slot.setBounds (0, 0, 1262, 132);
        slot.setVisible (true);
    }

    void select (int choice) { test::setParameter (processor.apvts, slot.prefix + "_type", (float) choice); }

    juce::Component* shownPanel()
    {
        const auto shown = test::visiblePanels (slot.panels);
        // Returns a panel only when exactly one is visible, so zero or several visible panels read
        // as nullptr.
        return shown.size() == 1 ? slot.panels[(size_t) shown.front()].get() : nullptr;
    }

    BrisquellAudioProcessor processor;
    SourceSlotComponent slot;
};
} // namespace

TEST (SourcesTab, PanelTableFollowsTheFactoryAndTheTypeBoxItsChoices)
{
    const auto& panels = SourcePanelFactory::types();
    const auto& rows = SourceFactory::types();
    // The UI panel table and the engine's source table must list the same names row by row,
    // because one type index selects from both.
    ASSERT_EQ (panels.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ (panels[i].name, rows[i].name) << "row " << i;

    SourceSlotFixture f;
    juce::StringArray items;
    for (int i = 0; i < f.slot.typeBox.getNumItems(); ++i)
    {
        items.add (f.slot.typeBox.getItemText (i));
        // Item IDs run one above the item index, so "Off" at index 0 has ID 1.
        EXPECT_EQ (f.slot.typeBox.getItemId (i), i + 1);
    }
    EXPECT_EQ (items, juce::StringArray ({ "Off", "Wavetable", "Noise", "Cracks", "Input L", "Input R" }));
    EXPECT_EQ (f.slot.title.getText(), "src0");
}

// Each type, chosen through its parameter, shows one panel in its place with its knobs in
// order, each knob moving its own parameter and nothing else.
TEST (SourcesTab, EachTypeShowsItsPanelWithItsKnobsBound)
{
    struct Case
    {
        int choice;
        const char* type;
        juce::Rectangle<int> bounds;
        juce::StringArray names, suffixes;
    };
    // Non-wavetable panels sit to the right of the 110 px title and type column. Their x of 116 is
    // 6 + 110, their width of 1140 is 1262 - 116 - 6, and their height of 120 is 132 - 12.
    const juce::Rectangle<int> rightOfColumn { 116, 6, 1140, 120 };
    const Case cases[] = {
        { 1, "Wavetable", { 6, 6, 1250, 120 }, withCommon ({ "Tune" }, commonNames), withCommon ({ "tune" }, commonSuffixes) },
        { 2, "Noise", rightOfColumn, commonNames, commonSuffixes },
        { 3, "Cracks", rightOfColumn, withCommon ({ "Density" }, commonNames), withCommon ({ "density" }, commonSuffixes) },
        { 4, "Input L", rightOfColumn, commonNames, commonSuffixes },
        { 5, "Input R", rightOfColumn, commonNames, commonSuffixes },
    };

    // Using src2 rather than src0 shows that the IDs are built from the slot's prefix.
    SourceSlotFixture f ("src2");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.type);
        f.select (c.choice);
        EXPECT_EQ (f.slot.typeBox.getSelectedItemIndex(), c.choice);
        // Exactly one panel must be visible, at index choice - 1.
        ASSERT_EQ (test::visiblePanels (f.slot.panels), std::vector<int> { c.choice - 1 });
        auto* panel = f.shownPanel();
        EXPECT_EQ (panel->getBounds(), c.bounds);

        const auto knobs = test::descendantsOf<qorl::QorlSlider> (*panel);
        EXPECT_EQ (test::namesOf (knobs), c.names);
        ASSERT_EQ ((int) knobs.size(), c.suffixes.size());
        for (size_t i = 0; i < knobs.size(); ++i)
        {
            const auto id = "src2_" + juce::String (c.type) + "_" + c.suffixes[(int) i];
            // parametersMovedBy records which parameters changed while the knob turned. Only the
            // knob's own ID may appear, for example src2_Cracks_density.
            EXPECT_EQ (test::parametersMovedBy (f.processor, [&] { test::turn (*knobs[i]); }), juce::StringArray { id });
            EXPECT_TRUE (knobs[i]->getProperties()["showLabel"]) << id;
            EXPECT_GT (knobs[i]->getWidth(), 0) << id;
        }
    }

    f.select (0);
    EXPECT_TRUE (test::visiblePanels (f.slot.panels).empty());
}

TEST (SourcesTab, SlotAndPanelLayout)
{
    SourceSlotFixture f;
    EXPECT_EQ (f.slot.title.getBounds(), juce::Rectangle<int> (6, 6, 110, 20));
    EXPECT_EQ (f.slot.typeBox.getBounds(), juce::Rectangle<int> (6, 26, 110, 24));

    // Nine equal cells of 126 in the 1140 px right of the column; the remainder stays empty.
    f.select (2);
    const auto common = test::descendantsOf<qorl::QorlSlider> (*f.shownPanel());
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ (common[(size_t) i]->getBounds(), juce::Rectangle<int> (2 + 126 * i, 2, 122, 116)) << i;

    f.select (1);
    // A dynamic_cast to a reference throws if the visible panel is not a wavetable panel, which
    // fails the test.
    auto& wavetable = dynamic_cast<WavetableOscSourceComponent&> (*f.shownPanel());
    // The boxes start at panel y 44, which is slot y 50 (the panel sits at y 6). That is the
    // bottom edge of the type box at 26 + 24, so the title and type box above stay clear.
    EXPECT_EQ (wavetable.waveLabel.getBounds(), juce::Rectangle<int> (0, 44, 110, 14));
    EXPECT_EQ (wavetable.waveBox.getBounds(), juce::Rectangle<int> (0, 58, 110, 24));
    EXPECT_EQ (wavetable.modeLabel.getBounds(), juce::Rectangle<int> (0, 82, 110, 14));
    EXPECT_EQ (wavetable.modeBox.getBounds(), juce::Rectangle<int> (0, 96, 110, 24));
    // Tune takes a 110 px cell at x 112, and the common knobs fill the rest from x 224: 1250 - 224
    // = 1026.
    EXPECT_EQ (wavetable.tune->getBounds(), juce::Rectangle<int> (112, 2, 110, 116));
    EXPECT_EQ (wavetable.common.getBounds(), juce::Rectangle<int> (224, 0, 1026, 120));
    EXPECT_EQ (wavetable.tune->getProperties()["centralValue"], juce::var (0.0));

    // A slot squeezed to nothing lays out without negative sizes.
    f.slot.setBounds (0, 0, 5, 5);
    for (auto* c : test::descendantsOf<juce::Component> (f.slot))
        EXPECT_TRUE (c->getWidth() >= 0 && c->getHeight() >= 0);
}

TEST (SourcesTab, WavetableBoxesAreBoundToTheirChoices)
{
    SourceSlotFixture f;
    f.select (1);
    auto& wavetable = dynamic_cast<WavetableOscSourceComponent&> (*f.shownPanel());
    // waveBox holds one item per library table, and modeBox's item 1 is Loop, matching the mode
    // parameter's choices.
    EXPECT_EQ (wavetable.waveBox.getNumItems(), WavetableLibrary::names().size());
    EXPECT_EQ (wavetable.modeBox.getItemText (1), "Loop");

    // Setting the parameter directly must move the box, so wave 3 selects item index 3.
    test::setParameter (f.processor.apvts, "src0_Wavetable_wave", 3.0f);
    EXPECT_EQ (wavetable.waveBox.getSelectedItemIndex(), 3);
    EXPECT_EQ (test::parametersMovedBy (f.processor,
                                        [&] {
                                            // Flips between index 0 and 1 from the current value,
                                            // so the mode really changes.
                                            wavetable.modeBox.setSelectedItemIndex (1 - wavetable.modeBox.getSelectedItemIndex(),
                                                                                    juce::sendNotificationSync);
                                        }),
               juce::StringArray { "src0_Wavetable_mode" });
}

// The wavetable panel spans the slot, over the title and the type box: clicks there must
// still reach them.
TEST (SourcesTab, WavetablePanelLetsClicksThroughToTheTypeBox)
{
    SourceSlotFixture f;
    f.select (1);
    ASSERT_NE (f.shownPanel(), nullptr);
    // A click lands on the component or on a part of it (a box's text is a child of the box).
    const auto lands = [&] (juce::Point<int> at, juce::Component& target) {
        // getComponentAt returns the deepest child under the point, which for a combo box can be
        // its inner text.
        auto* hit = f.slot.getComponentAt (at);
        return hit == &target || target.isParentOf (hit);
    };
    EXPECT_TRUE (lands (f.slot.typeBox.getBounds().getCentre(), f.slot.typeBox));
    EXPECT_TRUE (lands (f.slot.title.getBounds().getCentre(), f.slot.title));
    auto& wavetable = dynamic_cast<WavetableOscSourceComponent&> (*f.shownPanel());
    // Its own boxes still take theirs.
    const auto waveBoxCentre = f.slot.getLocalArea (&wavetable.waveBox, wavetable.waveBox.getLocalBounds()).getCentre();
    EXPECT_TRUE (lands (waveBoxCentre, wavetable.waveBox));
}

// Host automation arrives on the audio thread and a preset file or program through the
// state: the panel follows both, as it follows the type box.
TEST (SourcesTab, PanelFollowsTheTypeWhereverItChanges)
{
    SourceSlotFixture f ("src1");
    // Starts from Off, so a panel appearing proves that the change arrived.
    f.select (0);

    // Sets the type from a thread other than the message thread, as host automation does.
    std::thread host ([&] {
        auto* type = f.processor.apvts.getParameter ("src1_type");
        // setValueNotifyingHost takes a normalized value, so type 3 is first converted to 0..1.
        type->setValueNotifyingHost (type->convertTo0to1 (3.0f));
    });
    host.join();
    // Pumps the message loop up to 50 times for 10 ms each (0.5 s at most), stopping as soon as
    // one panel shows.
    for (int i = 0; i < 50 && f.shownPanel() == nullptr; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    // Type 3, Cracks, is panel index 2.
    EXPECT_EQ (test::visiblePanels (f.slot.panels), std::vector<int> { 2 });

    BrisquellAudioProcessor other;
    // State saved from a second processor with src1 set to 5 (Input R) is loaded into the
    // fixture's processor. The panel must switch to index 4 without any message loop run.
    test::setParameter (other.apvts, "src1_type", 5.0f);
    juce::MemoryBlock saved;
    other.getStateInformation (saved);
    f.processor.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (test::visiblePanels (f.slot.panels), std::vector<int> { 4 });
    // The restored panel gets the normal right-of-column bounds, not an empty size.
    EXPECT_EQ (f.shownPanel()->getBounds(), juce::Rectangle<int> (116, 6, 1140, 120));
}

// A panel made for a prefix the tree does not have keeps its controls unbound and quiet:
// the framework's attachment would assert (the test logger fails on that) and crash.
TEST (SourcesTab, ControlsWithoutParametersStayUnbound)
{
    BrisquellAudioProcessor processor;
    // The tree has no src7 parameters, so no type attachment is made and no panel is shown.
    SourceSlotComponent slot (processor.apvts, "src7");
    EXPECT_EQ (slot.typeAttachment, nullptr);
    EXPECT_TRUE (test::visiblePanels (slot.panels).empty());

    for (const auto& row : SourcePanelFactory::types())
    {
        // Each factory row builds its panel against a prefix that has no parameters.
        auto panel = row.makeEditor (processor.apvts, "src0_Missing");
        for (auto* knob : test::descendantsOf<qorl::QorlSlider> (*panel))
        {
            EXPECT_EQ (knob->attachment, nullptr);
            // Turning such a knob must change no parameter at all.
            EXPECT_TRUE (test::parametersMovedBy (processor, [&] { test::turn (*knob); }).isEmpty());
        }
    }
}
