/*
 * Tests the modulation tab against a real processor's parameter tree: how the shared target list
 * splits into named groups, which targets a slot's current type lets a row show, that each row
 * control writes only its own slot's parameter, how many gestures and value changes a host
 * listener sees, and the row layout at the page size and when squeezed. The fixture gives each
 * test a fresh processor. Its helpers write plain values through the parameters' normalised range
 * and map the menus' 1-based item ids back to target identifiers. The last test repeats a few
 * checks inside the running editor and draws a snapshot.
 */
#include <gtest/gtest.h>

#include "EditorHarness.h"
#include "PanelInspection.h"
#include "effects/EffectFactory.h"
#include "engine/BrisquellAudioProcessor.h"
#include "modules/resonators/ResonatorFactory.h"
#include "ui/BrisquellTheme.h"
#include "ui/tabs/ModulationComponent.h"

namespace
{
// Counts what a host would see of a parameter: gestures and value changes.
struct HostView : juce::AudioProcessorParameter::Listener
{
    // Registers in the constructor and unregisters in the destructor, so a HostView must die
    // before its parameter; tests declare it as a local after the fixture's processor exists.
    explicit HostView (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~HostView() override { parameter.removeListener (this); }
    // Every value change counts, including the test's own writes, so expected totals include
    // those.
    void parameterValueChanged (int, float) override { ++changes; }
    // A balanced gesture leaves begins equal to ends; one user action is expected to give one of
    // each.
    void parameterGestureChanged (int, bool starting) override { (starting ? begins : ends)++; }

    juce::AudioProcessorParameter& parameter;
    int changes = 0, begins = 0, ends = 0;
};

class ModulationTab : public ::testing::Test
{
protected:
    void set (const juce::String& id, float plainValue)
    {
        // A null result means the id is not in the tree; ASSERT_NE returns from this helper only,
        // not from the calling test.
        auto* p = processor.apvts.getParameter (id);
        ASSERT_NE (p, nullptr) << id;
        // The plain value is mapped into 0..1 first; for a choice with five entries, index 2
        // becomes 0.5, and notifying the host fires any listeners.
        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
    }

    void setChoice (const juce::String& id, const juce::String& text)
    {
        // The cast yields null when the parameter is not a choice, which the assertion reports.
        auto* p = dynamic_cast<juce::AudioParameterChoice*> (processor.apvts.getParameter (id));
        ASSERT_NE (p, nullptr) << id;
        // indexOf gives -1 for missing text; the assertion stops before index -1 could be written.
        ASSERT_GE (p->choices.indexOf (text), 0) << text;
        set (id, (float) p->choices.indexOf (text));
    }

    int targetIndexOf (const juce::String& id)
    {
        // Indices are read from slot 0's list and used for every slot, so this relies on all slots
        // sharing one list of choices; an unknown id gives -1.
        auto* list = dynamic_cast<juce::AudioParameterChoice*> (processor.apvts.getParameter ("mod0_target"));
        return list->choices.indexOf (id);
    }

    int storedTarget (int slot)
    {
        // getIndex is the stored choice index, comparable with targetIndexOf.
        return dynamic_cast<juce::AudioParameterChoice*> (processor.apvts.getParameter ("mod" + juce::String (slot) + "_target"))
            ->getIndex();
    }

    // The identifiers the row's Param menu lists, and the selected one.
    std::vector<juce::String> listedIds (ModulationComponent& tab, int slot)
    {
        // Item ids are 1-based: module id g + 1 selects targetGroups[g], and param item id k + 1
        // selects that group's targets[k].
        auto& row = tab.rows[(size_t) slot];
        std::vector<juce::String> ids;
        const auto& group = tab.targetGroups[(size_t) row.moduleBox.getSelectedId() - 1];
        for (int i = 0; i < row.paramBox.getNumItems(); ++i)
            ids.push_back (group.targets[(size_t) row.paramBox.getItemId (i) - 1].id);
        return ids;
    }

    juce::String selectedId (ModulationComponent& tab, int slot)
    {
        auto& row = tab.rows[(size_t) slot];
        // Id 0 means nothing is selected, which is reported as an empty string.
        if (row.moduleBox.getSelectedId() < 1 || row.paramBox.getSelectedId() < 1)
            return {};
        const auto& group = tab.targetGroups[(size_t) row.moduleBox.getSelectedId() - 1];
        return group.targets[(size_t) row.paramBox.getSelectedId() - 1].id;
    }

    int groupItemId (ModulationComponent& tab, const juce::String& name)
    {
        // Returns the module menu id for a group name, using the same index + 1 rule; on a miss it
        // records a failure and returns 0 so the test can go on.
        for (size_t g = 0; g < tab.targetGroups.size(); ++g)
            if (tab.targetGroups[g].name == name)
                return (int) g + 1;
        ADD_FAILURE() << "no group " << name;
        return 0;
    }

    BrisquellAudioProcessor processor;
};
} // namespace

// As the cases show, only recognised slot prefixes become display groups; other ids fall back to
// their text before the first underscore, or to the whole id when there is none.
TEST (ModulationTargets, GroupNamesFollowWhereTheTargetLives)
{
    const std::pair<const char*, const char*> cases[] = {
        { "None", "None" },
        { "master_fx1_Comp_Comp_Ratio", "Master FX 1" },
        { "master_fx12x_Odd", "master" }, // only the chains' own slots are groups
        { "bus_fx3_Tube_drive", "Bus FX 3" },
        { "src2_Wavetable_tune", "Source 2" },
        { "res0_Plate_aspect", "Resonator 0" },
        { "mtx_g_0_1", "Matrix" },
        { "mod3_rate", "mod3" },
        { "outputVolume", "outputVolume" },
    };
    for (auto [id, group] : cases)
        EXPECT_EQ (ModulationComponent::groupNameOf (id), group) << id;
}

TEST_F (ModulationTab, GroupsPartitionTheTargetListInLayoutOrder)
{
    ModulationComponent tab (processor.apvts);
    auto* list = dynamic_cast<juce::AudioParameterChoice*> (processor.apvts.getParameter ("mod0_target"));

    // One counter per choice index; each must end at exactly 1, so groups neither drop nor repeat
    // a target.
    std::vector<int> seen ((size_t) list->choices.size(), 0);
    juce::StringArray names;
    for (const auto& group : tab.targetGroups)
    {
        names.add (group.name);
        ASSERT_FALSE (group.targets.empty()) << group.name;
        int previous = -1;
        for (const auto& entry : group.targets)
        {
            ++seen[(size_t) entry.index];
            // Each entry's index must point back at its own id in the shared list.
            EXPECT_EQ (entry.id, list->choices[entry.index]);
            EXPECT_GT (entry.index, previous) << "targets keep list order within " << group.name;
            previous = entry.index;
            // "None" has no parameter of its own, so only real targets are checked against the
            // parameter name truncated to 64 characters.
            if (entry.id != "None")
            {
                EXPECT_EQ (entry.text, processor.apvts.getParameter (entry.id)->getName (64));
            }
        }
    }
    for (size_t i = 0; i < seen.size(); ++i)
        EXPECT_EQ (seen[i], 1) << list->choices[(int) i];

    // Groups appear in the order their first target is declared.
    for (size_t g = 1; g < tab.targetGroups.size(); ++g)
        EXPECT_LT (tab.targetGroups[g - 1].targets.front().index, tab.targetGroups[g].targets.front().index);
    // Four slots of each kind, the matrix, then twelve modulator groups, in declaration order.
    EXPECT_EQ (names.joinIntoString (","),
               "None,Source 0,Source 1,Source 2,Source 3,Resonator 0,Resonator 1,Resonator 2,Resonator 3,Matrix,"
               "Bus FX 0,Bus FX 1,Bus FX 2,Bus FX 3,Master FX 0,Master FX 1,Master FX 2,Master FX 3,"
               "mod0,mod1,mod2,mod3,mod4,mod5,mod6,mod7,mod8,mod9,mod10,mod11");
}

TEST_F (ModulationTab, FilterListsOnlyTheSlotsCurrentType)
{
    setChoice ("master_fx1_type", "Comp");
    setChoice ("src1_type", "Input L");
    set ("res2_type", (float) ResonatorFactory::indexOf ("BeamString"));
    // The tab is built after the slot types are set, so filtering sees those types.
    ModulationComponent tab (processor.apvts);

    struct Case
    {
        const char* group;
        const char* id;
        bool shown;
    };
    const Case cases[] = {
        { "Master FX 1", "master_fx1_Comp_Comp_Ratio", true },
        { "Master FX 1", "master_fx1_Limit_Lim_Ceiling", false },
        { "Source 1", "src1_Input L_level", true },
        { "Source 1", "src1_Noise_level", false },
        { "Resonator 2", "res2_level", true },          // the slot's own parameter
        { "Resonator 2", "res2_BeamString_mix", true }, // identifier, not the menu's label
        { "Resonator 2", "res2_Plate_aspect", false },
        { "Bus FX 0", "bus_fx0_Comp_Comp_Ratio", false }, // an "Off" slot shows no type's parameters
        { "Matrix", "mtx_g_0_1", true },
    };
    // Type-specific targets show only for the slot's current type, while slot-wide ones and matrix
    // targets always show.
    for (const auto& c : cases)
        EXPECT_EQ (tab.shouldShowParam (c.group, c.id), c.shown) << c.group << " " << c.id;
}

TEST_F (ModulationTab, DefaultRowShowsNoneAndTheLfoControls)
{
    ModulationComponent tab (processor.apvts);
    for (auto& row : tab.rows)
    {
        // A fresh row starts on no target and an LFO, so LFO controls are visible and envelope
        // controls hidden.
        EXPECT_EQ (row.moduleBox.getText(), "None");
        EXPECT_EQ (row.paramBox.getText(), "None");
        EXPECT_EQ (row.typeBox.getText(), "LFO");
        for (auto* c : row.lfoControls())
            EXPECT_TRUE (c->isVisible());
        for (auto* c : row.envelopeControls())
            EXPECT_FALSE (c->isVisible());
    }
}

// Every control of every row moves its own slot's parameter and nothing else; the table
// holds all of the tab's controls.
TEST_F (ModulationTab, EveryControlMovesItsOwnSlotsParameter)
{
    ModulationComponent tab (processor.apvts);
    size_t listed = 0;
    // Twelve rows, one per modulator slot.
    for (int k = 0; k < 12; ++k)
    {
        auto& row = tab.rows[(size_t) k];
        const std::pair<juce::Component*, const char*> controls[] = {
            { &row.typeBox, "type" },
            { &row.moduleBox, "target" },
            { &row.shapeBox, "shape" },
            { row.rateSlider.get(), "rate" },
            { &row.syncToggle, "sync" },
            { &row.syncRateBox, "syncrate" },
            { row.depthSlider.get(), "depth" },
            { row.attackSlider.get(), "attack" },
            { row.decaySlider.get(), "decay" },
            { row.sustainSlider.get(), "sustain" },
            { row.releaseSlider.get(), "release" },
            { row.amountSlider.get(), "amount" },
            { &row.polarityBox, "polarity" },
        };
        // Thirteen table entries plus the Param menu make fourteen controls per row, 168 in all.
        listed += std::size (controls) + 1; // and the Param menu, which moves the target as well
        for (const auto& [control, name] : controls)
        {
            // The structured binding is captured by copy under a new name, since structured
            // bindings cannot be captured directly in C++17; the helper is expected to report
            // exactly one changed id.
            const auto moved = test::parametersMovedBy (processor, [&, control = control] {
                // The Module menu retargets to the group's first parameter; the matrix always has one.
                if (control == &row.moduleBox)
                    row.moduleBox.setSelectedId (groupItemId (tab, "Matrix"), juce::sendNotificationSync);
                else if (auto* slider = dynamic_cast<juce::Slider*> (control))
                    test::turn (*slider);
                else if (auto* box = dynamic_cast<juce::ComboBox*> (control))
                    box->setSelectedItemIndex (box->getSelectedItemIndex() == 1 ? 2 : 1, juce::sendNotificationSync);
                else if (auto* button = dynamic_cast<juce::Button*> (control))
                    button->setToggleState (! button->getToggleState(), juce::sendNotificationSync);
            });
            EXPECT_EQ (moved, juce::StringArray ("mod" + juce::String (k) + "_" + name)) << moved.joinIntoString (", ");
        }
    }
    // Counting every slider, combo box and button under the tab proves the table above misses
    // none.
    const auto all = test::descendantsOf<juce::Slider> (tab).size() + test::descendantsOf<juce::ComboBox> (tab).size()
                     + test::descendantsOf<juce::Button> (tab).size();
    EXPECT_EQ (all, listed);
}

TEST_F (ModulationTab, ChoosingAModuleRetargetsToItsFirstVisibleParameterInOneGesture)
{
    setChoice ("master_fx1_type", "Comp");
    ModulationComponent tab (processor.apvts);
    // The listener is attached after construction, so only the retarget's own writes are counted.
    HostView host (*processor.apvts.getParameter ("mod2_target"));

    tab.rows[2].moduleBox.setSelectedId (groupItemId (tab, "Master FX 1"), juce::sendNotificationSync);

    const auto ids = listedIds (tab, 2);
    ASSERT_FALSE (ids.empty());
    for (const auto& id : ids)
        EXPECT_TRUE (id.startsWith ("master_fx1_Comp_")) << id;
    // The stored target becomes the first listed parameter, and the Param menu shows the same one.
    EXPECT_EQ (storedTarget (2), targetIndexOf (ids.front()));
    EXPECT_EQ (selectedId (tab, 2), ids.front());
    EXPECT_EQ (host.begins, 1);
    EXPECT_EQ (host.ends, 1);
    EXPECT_EQ (host.changes, 1);

    // Picking another parameter writes it as its own gesture.
    ASSERT_GE (ids.size(), 2u);
    // Picking another parameter must add one more begin and end pair, not merge into the module's
    // gesture.
    tab.rows[2].paramBox.setSelectedItemIndex (1, juce::sendNotificationSync);
    EXPECT_EQ (storedTarget (2), targetIndexOf (ids[1]));
    EXPECT_EQ (host.begins, 2);
    EXPECT_EQ (host.ends, 2);
}

TEST_F (ModulationTab, AnEmptyModuleLeavesTheTargetAlone)
{
    set ("mod5_target", (float) targetIndexOf ("mtx_g_0_1"));
    ModulationComponent tab (processor.apvts);
    HostView host (*processor.apvts.getParameter ("mod5_target"));

    // Bus FX 0 is still "Off", so its group lists no parameters.
    tab.rows[5].moduleBox.setSelectedId (groupItemId (tab, "Bus FX 0"), juce::sendNotificationSync);

    EXPECT_EQ (tab.rows[5].paramBox.getNumItems(), 0);
    EXPECT_EQ (tab.rows[5].paramBox.getSelectedId(), 0);
    EXPECT_EQ (storedTarget (5), targetIndexOf ("mtx_g_0_1"));
    // Neither a gesture nor a value change reached the host: the matrix target stays stored.
    EXPECT_EQ (host.begins + host.changes, 0);
}

TEST_F (ModulationTab, AStoredTargetOfAnotherTypeStaysListedAndSelected)
{
    setChoice ("src0_type", "Wavetable");
    juce::String noiseTarget;
    // Finds the first Noise-type target of source 0 while that slot holds a Wavetable.
    for (auto& id : dynamic_cast<juce::AudioParameterChoice*> (processor.apvts.getParameter ("mod0_target"))->choices)
    {
        if (id.startsWith ("src0_Noise_"))
        {
            noiseTarget = id;
            break;
        }
    }
    ASSERT_TRUE (noiseTarget.isNotEmpty());
    set ("mod0_target", (float) targetIndexOf (noiseTarget));

    ModulationComponent tab (processor.apvts);
    EXPECT_EQ (tab.rows[0].moduleBox.getText(), "Source 0");
    EXPECT_EQ (selectedId (tab, 0), noiseTarget);
    int wavetable = 0;
    // The stored Noise target may be listed, but no other Noise id may appear beside the Wavetable
    // ones.
    for (const auto& id : listedIds (tab, 0))
    {
        if (id.startsWith ("src0_Noise_"))
        {
            EXPECT_EQ (id, noiseTarget);
        }
        wavetable += id.startsWith ("src0_Wavetable_") ? 1 : 0;
    }
    EXPECT_GT (wavetable, 0);
}

TEST_F (ModulationTab, ATargetSetFromOutsideMovesTheMenusWithoutWritingBack)
{
    ModulationComponent tab (processor.apvts);
    auto& parameter = *processor.apvts.getParameter ("mod4_target");

    // Written before the listener exists, so only the second write is seen.
    set ("mod4_target", (float) targetIndexOf ("mtx_level_2"));
    HostView host (parameter);
    set ("mod4_target", (float) targetIndexOf ("res1_level"));

    EXPECT_EQ (tab.rows[4].moduleBox.getText(), "Resonator 1");
    EXPECT_EQ (selectedId (tab, 4), "res1_level");
    EXPECT_EQ (host.begins, 0);
    // A write back from the tab would raise this count or start a gesture.
    EXPECT_EQ (host.changes, 1); // only our own set
    EXPECT_EQ (storedTarget (4), targetIndexOf ("res1_level"));
}

TEST_F (ModulationTab, RowsAndColumnsAtThePageSize)
{
    ModulationComponent tab (processor.apvts);
    tab.setSize (1278, 569); // the editor's page at its default size

    // Header 18 from y = 8, rows of (553 - 18) / 12 = 44.
    for (int k : { 0, 5, 11 })
    {
        auto& row = tab.rows[(size_t) k];
        // Header from 8 to 26, rows of 44, controls inset 2 with height 40; row 5 is at 26 + 220 +
        // 2 = 248.
        const int y = 26 + 44 * k + 2;
        EXPECT_EQ (row.indexLabel.getBounds(), juce::Rectangle<int> (8, y, 24, 40));
        EXPECT_EQ (row.typeBox.getBounds(), juce::Rectangle<int> (34, y, 86, 40));
        EXPECT_EQ (row.moduleBox.getBounds(), juce::Rectangle<int> (124, y, 126, 40));
        EXPECT_EQ (row.paramBox.getBounds(), juce::Rectangle<int> (254, y, 266, 40));
        // The LFO's five controls stretched from 480 to the settings' 748 px, to the page's edge.
        EXPECT_EQ (row.shapeBox.getBounds(), juce::Rectangle<int> (524, y, 136, 40));
        EXPECT_EQ (row.rateSlider->getBounds(), juce::Rectangle<int> (664, y, 183, 40));
        EXPECT_EQ (row.syncToggle.getBounds(), juce::Rectangle<int> (851, y, 89, 40));
        EXPECT_EQ (row.syncRateBox.getBounds(), juce::Rectangle<int> (944, y, 136, 40));
        EXPECT_EQ (row.depthSlider->getBounds(), juce::Rectangle<int> (1084, y, 183, 40));
    }

    // Switching to ADSR swaps the controls in the same place: six cells of 748 / 6.
    set ("mod3_type", 1.0f);
    auto& row = tab.rows[3];
    for (auto* c : row.lfoControls())
        EXPECT_FALSE (c->isVisible());
    auto envelope = row.envelopeControls();
    for (size_t i = 0; i < envelope.size(); ++i)
    {
        EXPECT_TRUE (envelope[i]->isVisible());
        // 748 / 6 is about 124.7, so cells step 124 and leave a 4 px gap; row 3 sits at y 160.
        EXPECT_EQ (envelope[i]->getBounds(), juce::Rectangle<int> (524 + 124 * (int) i, 26 + 44 * 3 + 2, 120, 40));
    }

    // Too low for twelve rows of 22: rows keep 22, the last ones get less or nothing.
    tab.setSize (1278, 200);
    // Row 0 keeps a 22 px row: y 28 and height 22 - 4 = 18.
    EXPECT_EQ (tab.rows[0].typeBox.getBounds().getY(), 28);
    EXPECT_EQ (tab.rows[0].typeBox.getHeight(), 18);
    EXPECT_EQ (tab.rows[7].typeBox.getBounds().getY(), 26 + 7 * 22 + 2);
    // Row 7 starts at 26 + 154 + 2 = 182; 12 px remain, minus the insets leaves 8.
    EXPECT_EQ (tab.rows[7].typeBox.getHeight(), 8); // 166 - 7 * 22 = 12 left for row 7
    EXPECT_EQ (tab.rows[8].typeBox.getHeight(), 0);
}

TEST_F (ModulationTab, WithoutTargetsTheMenusStayEmpty)
{
    // A tree with only a type parameter and no "mod0_target" list.
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "mod0_type", 0 }, "Type",
                                                              juce::StringArray { "LFO", "ADSR" }, 0));
    // An I/O node stands in as the processor the tree is attached to.
    juce::AudioProcessorGraph::AudioGraphIOProcessor host { juce::AudioProcessorGraph::AudioGraphIOProcessor::audioOutputNode };
    juce::AudioProcessorValueTreeState tree (host, nullptr, "Parameters", std::move (layout));

    ModulationComponent tab (tree);
    // With no target list there are no groups and both menus stay empty, yet the rows still build
    // their controls.
    EXPECT_TRUE (tab.targetGroups.empty());
    EXPECT_EQ (tab.rows[0].moduleBox.getNumItems(), 0);
    EXPECT_EQ (tab.rows[0].paramBox.getNumItems(), 0);
    EXPECT_EQ (tab.rows[0].rateSlider->getName(), "Rate"); // unbound, named, and no assertion
}

// The tab inside the real editor: its page size, the accent, and a picture of three
// busy slots (an LFO on a plate, an envelope on a matrix level, an LFO on an effect).
TEST (ModulationTabInEditor, ThreeActiveSlots)
{
    test::useFixedFonts();
    test::EditorRig rig (true);
    auto& tree = rig.processor.apvts;
    auto set = [&tree] (const juce::String& id, float plain) {
        auto* p = tree.getParameter (id);
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    };
    // The choice list is copied once so indexOf gives the plain index to write.
    auto targets = dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter ("mod0_target"))->choices;

    set ("res0_type", (float) ResonatorFactory::indexOf ("Plate"));
    set ("master_fx0_type", (float) EffectFactory::typeChoices().indexOf ("Delay"));
    set ("mod0_target", (float) targets.indexOf ("res0_Plate_aspect"));
    set ("mod0_depth", 0.4f);
    // Slot 1 switched to ADSR, so its envelope controls are shown.
    set ("mod1_type", 1.0f);
    set ("mod1_target", (float) targets.indexOf ("mtx_level_1"));
    set ("mod2_target", (float) targets.indexOf ("master_fx0_Delay_Del_WetGain"));
    set ("mod2_sync", 1.0f);

    auto& editor = *rig.editor;
    // Tab 4 is the modulation page; its bounds match the page size used in the layout test.
    editor.tabs.setCurrentTabIndex (4);
    auto& tab = *editor.modulationTab;
    EXPECT_EQ (tab.getBounds(), juce::Rectangle<int> (1, 30, 1278, 569));
    EXPECT_EQ (tab.rows[0].moduleBox.getText(), "Resonator 0");
    EXPECT_EQ (tab.rows[1].moduleBox.getText(), "Matrix");
    EXPECT_EQ (tab.rows[2].moduleBox.getText(), "Master FX 0");
    EXPECT_TRUE (tab.rows[1].attackSlider->isVisible());
    // An idle row still uses the modulation accent for its track.
    EXPECT_EQ (tab.rows[3].rateSlider->findColour (juce::Slider::trackColourId), BrisquellTheme::modulation);

    const auto image = test::snapshot (editor, "modulation-tab");
    // The depth bar of row 0 fills from its centre in the accent colour.
    const auto depth = test::boundsIn (*tab.rows[0].depthSlider, editor);
    // More than 20 pixels in the depth slider's area must match the accent, showing the bar drawn
    // in that colour.
    EXPECT_GT (test::countPixels (image, depth, BrisquellTheme::modulation, 8), 20);
}
