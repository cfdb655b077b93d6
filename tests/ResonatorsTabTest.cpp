/*
 * Drives one resonator slot component against a real processor and checks its layout, its bindings
 * and its level meter. The fixture owns both the processor and a slot bound to its parameter tree
 * under a prefix, and changes the type only through the "<prefix>_type" parameter, so each panel
 * switch follows a parameter change rather than a click. Knobs are reached by walking a panel's
 * descendants in order. A knob's binding is proved by turning it and recording which parameters
 * moved.
 */
#include "PanelInspection.h"

#include "engine/BrisquellAudioProcessor.h"
#include "modules/resonators/ResonatorFactory.h"
#include "ui/KnobRowComponent.h"
#include "ui/resonators/ResonatorPanelFactory.h"
#include "ui/resonators/ResonatorSlotComponent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
struct ResonatorSlotFixture
{
    // The slot is built after the processor because members initialise in declaration order, and
    // the slot constructor needs the processor's tree.
    explicit ResonatorSlotFixture (const juce::String& prefix = "res0") : slot (processor.apvts, prefix)
    {
        // 1262 px is the slot width that every expected rectangle and knob width below is measured
        // against.
        slot.setBounds (0, 0, 1262, 132);
        slot.setVisible (true);
    }

    void select (int choice) { test::setParameter (processor.apvts, slot.prefix + "_type", (float) choice); }

    BrisquellAudioProcessor processor;
    ResonatorSlotComponent slot;
};
} // namespace

// Panels and factory rows are matched by index, so the type parameter's choice number picks the
// same row in both tables.
TEST (ResonatorsTab, PanelTableFollowsTheFactoryAndTheTypeBoxItsChoices)
{
    const auto& panels = ResonatorPanelFactory::types();
    const auto& rows = ResonatorFactory::types();
    ASSERT_EQ (panels.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ (panels[i].name, rows[i].id) << "row " << i;

    ResonatorSlotFixture f;
    juce::StringArray items;
    for (int i = 0; i < f.slot.typeBox.getNumItems(); ++i)
    {
        items.add (f.slot.typeBox.getItemText (i));
        // Item ids run from 1 because a JUCE combo box treats id 0 as no selection; item i
        // therefore stands for choice i.
        EXPECT_EQ (f.slot.typeBox.getItemId (i), i + 1);
    }
    EXPECT_EQ (items, juce::StringArray ({ "Passthrough", "Block", "Waveguide", "Plate rect.", "Membrane rect.", "Beam / String" }));

    // A new slot shows its default type, the silent block.
    EXPECT_EQ (f.slot.typeBox.getText(), "Block");
    // visiblePanels returns the indices of the visible panels, so exactly one panel, index 1, may
    // show.
    ASSERT_EQ (test::visiblePanels (f.slot.panels), std::vector<int> { 1 });
    EXPECT_EQ (dynamic_cast<juce::Label&> (*f.slot.panels[1]).getText(), "Block (silent)");
}

// Each type, chosen through its parameter, shows its own panel: the knob names in order,
// the knob width its count gives in a 1262 px slot, and every knob moving its own parameter.
TEST (ResonatorsTab, EachTypeShowsItsKnobsBoundAndSized)
{
    const juce::StringArray modalNames { "Coarse",     "Fine", "Aspect", "Modes", "Res On", "Res Off", "RSlope On",
                                         "RSlope Off", "In X", "In Y",   "Out X", "Out Y",  "N.Rel" };
    const juce::StringArray modalSuffixes { "coarse",      "fine", "aspect", "modes", "resOn", "resOff", "resSlopeOn",
                                            "resSlopeOff", "inX",  "inY",    "outX",  "outY",  "noteRel" };
    struct Case
    {
        int choice;
        const char* id;
        juce::String info;
        juce::StringArray names, suffixes;
        int knobWidth, panelWidth;
    };
    // Widths follow from the knob count: for Waveguide, ten knobs of 96 px with a 4 px gap put the
    // last one at 2 + 9 × 100 = 902.
    const Case cases[] = {
        // The Level knob at the right takes no more than a knob of the row: 1100 px shared by
        // the row and the Level knob, which takes 110 where it has room to.
        { 0, "Passthrough", "Passthrough (transparent)", {}, {}, 0, 990 },
        { 1, "Block", "Block (silent)", {}, {}, 0, 990 },
        { 2,
          "Waveguide",
          {},
          { "Coarse", "Fine", "Fb On", "Fb Off", "Cut On", "Cut Off", "In Pos", "Out Pos", "Disp", "N.Rel" },
          { "coarse", "fine", "fbGainOn", "fbGainOff", "fbCutoffOn", "fbCutoffOff", "inPos", "outPos", "dispersion", "noteRel" },
          96,
          1000 },
        { 3, "Plate", {}, modalNames, modalSuffixes, 74, 1022 },
        { 4, "Membrane", {}, modalNames, modalSuffixes, 74, 1022 },
        { 5,
          "BeamString",
          {},
          { "Coarse", "Fine", "Str/Beam", "Modes", "Res On", "Res Off", "RSlope On", "RSlope Off", "In Pos", "Out Pos", "N.Rel" },
          { "coarse", "fine", "mix", "modes", "resOn", "resOff", "resSlopeOn", "resSlopeOff", "inPos", "outPos", "noteRel" },
          87,
          1009 },
    };

    // One fixture serves every case in turn, which also checks that choosing a type hides the
    // panel chosen before it.
    ResonatorSlotFixture f ("res3");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        f.select (c.choice);
        ASSERT_EQ (test::visiblePanels (f.slot.panels), std::vector<int> { c.choice });
        auto& panel = *f.slot.panels[(size_t) c.choice];
        EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (146, 6, c.panelWidth, 120));
        if (c.info.isNotEmpty())
        {
            EXPECT_EQ (dynamic_cast<juce::Label&> (panel).getText(), c.info);
        }

        const auto knobs = test::descendantsOf<qorl::QorlSlider> (panel);
        EXPECT_EQ (test::namesOf (knobs), c.names);
        ASSERT_EQ ((int) knobs.size(), c.suffixes.size());
        for (size_t i = 0; i < knobs.size(); ++i)
        {
            // The id is built from the row id, not the box text, so Plate's knobs move
            // "res3_Plate_…" although the box reads "Plate rect.".
            const auto id = "res3_" + juce::String (c.id) + "_" + c.suffixes[(int) i];
            EXPECT_EQ (knobs[i]->getWidth(), c.knobWidth) << id;
            // Knob i starts at 2 + i × (width + 4); for Plate, 74 px wide, the thirteenth starts
            // at 2 + 12 × 78 = 938.
            EXPECT_EQ (knobs[i]->getX(), 2 + (int) i * (c.knobWidth + 4)) << id;
            // Only the pitch knobs draw their arc from 0.
            EXPECT_EQ (knobs[i]->getProperties().contains ("centralValue"), i < 2) << id;
            // The turn must move exactly this one parameter; a second id in the list would mean
            // the knob is bound twice or shares a parameter.
            EXPECT_EQ (test::parametersMovedBy (f.processor, [&] { test::turn (*knobs[i]); }), juce::StringArray { id });
        }
        // The slot's own controls stay whatever the type.
        EXPECT_TRUE (f.slot.levelKnob->isVisible() && f.slot.levelMeter.isVisible());
    }
}

TEST (ResonatorsTab, SlotColumnLevelKnobAndMeter)
{
    ResonatorSlotFixture f ("res1");
    EXPECT_EQ (f.slot.title.getBounds(), juce::Rectangle<int> (6, 6, 140, 18));
    EXPECT_EQ (f.slot.typeBox.getBounds(), juce::Rectangle<int> (6, 24, 140, 24));
    EXPECT_EQ (f.slot.globalToggle.getBounds(), juce::Rectangle<int> (6, 48, 140, 22));
    EXPECT_EQ (f.slot.baseHzLabel.getBounds(), juce::Rectangle<int> (6, 70, 140, 14));
    EXPECT_EQ (f.slot.baseHzSlider->getBounds(), juce::Rectangle<int> (8, 86, 136, 20));
    EXPECT_EQ (f.slot.levelMeter.getBounds(), juce::Rectangle<int> (1247, 8, 8, 116));
    EXPECT_EQ (f.slot.levelKnob->getBounds(), juce::Rectangle<int> (1138, 8, 106, 116));

    // A synchronous notification makes the attachment write the parameter before parametersMovedBy
    // stops recording.
    EXPECT_EQ (test::parametersMovedBy (f.processor, [&] { f.slot.globalToggle.setToggleState (true, juce::sendNotificationSync); }),
               juce::StringArray { "res1_global" });
    EXPECT_EQ (test::parametersMovedBy (f.processor, [&] { test::turn (*f.slot.baseHzSlider); }), juce::StringArray { "res1_globalFreq" });
    EXPECT_EQ (test::parametersMovedBy (f.processor, [&] { test::turn (*f.slot.levelKnob); }), juce::StringArray { "res1_level" });
    EXPECT_EQ (f.slot.baseHzSlider->getSliderStyle(), juce::Slider::LinearHorizontal);

    // The toggle must also follow the parameter, so the binding works in both directions.
    test::setParameter (f.processor.apvts, "res1_global", 0.0f);
    EXPECT_FALSE (f.slot.globalToggle.getToggleState());
}

TEST (ResonatorsTab, LevelMeterReadsTheLevelInDecibels)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();
    // Ratios convert as 20·log10, so 4 gives 12.04 dB and 0.5 gives −6.02 dB; anything at or below
    // 0.001, negative or not finite reads as the −60 dB floor.
    const std::pair<float, float> cases[] = {
        { 1.0f, 0.0f },   { 4.0f, 12.0412f }, { 0.5f, -6.0206f }, { 0.001f, -60.0f }, { 0.0001f, -60.0f },
        { 0.0f, -60.0f }, { -1.0f, -60.0f },  { nan, -60.0f },    { inf, -60.0f },    { -inf, -60.0f },
    };
    for (const auto& [level, db] : cases)
        EXPECT_NEAR (ResonatorSlotComponent::levelToDb (level), db, 1e-3) << level;

    ResonatorSlotFixture f;
    // Without a level source there is nothing to read, so the meter keeps its −100 dB start, below
    // its −60 dB floor.
    EXPECT_FALSE (f.slot.refreshMeter()) << "no level function yet";
    EXPECT_EQ (f.slot.levelMeter.levelDb, -100.0f);
    EXPECT_EQ (f.slot.levelMeter.minDb, -60.0f);
    EXPECT_EQ (f.slot.levelMeter.maxDb, 12.0f);

    float level = 1.0f;
    f.slot.levelSource = [&] { return level; };
    EXPECT_TRUE (f.slot.refreshMeter());
    EXPECT_EQ (f.slot.levelMeter.levelDb, 0.0f);
    // refreshMeter reports a change only, so a timer can skip repaints while the level holds
    // still.
    EXPECT_FALSE (f.slot.refreshMeter()) << "an unchanged level is not repainted";
    level = nan;
    // NaN lands on the −60 dB floor, which differs from the 0 dB shown before, so this refresh
    // counts as a change.
    EXPECT_TRUE (f.slot.refreshMeter());
    EXPECT_EQ (f.slot.levelMeter.levelDb, -60.0f);
}

// Plate and membrane share one panel class: each copy must be bound to its own type.
TEST (ResonatorsTab, PlateAndMembranePanelsAreBoundToTheirOwnType)
{
    ResonatorSlotFixture f;
    f.select (3);
    // Index 3 is the "Modes" knob in the modal row, the first knob whose suffix both types share
    // but whose ids differ.
    auto* plate = test::descendantsOf<qorl::QorlSlider> (*f.slot.panels[3])[3];
    f.select (4);
    auto* membrane = test::descendantsOf<qorl::QorlSlider> (*f.slot.panels[4])[3];
    EXPECT_EQ (test::parametersMovedBy (f.processor, [&] { test::turn (*plate); }), juce::StringArray { "res0_Plate_modes" });
    EXPECT_EQ (test::parametersMovedBy (f.processor, [&] { test::turn (*membrane); }), juce::StringArray { "res0_Membrane_modes" });

    // Setting the membrane's parameter must move the membrane's copy, proving the two panel copies
    // do not share one attachment.
    test::setParameter (f.processor.apvts, "res0_Membrane_modes", 77.0f);
    EXPECT_EQ (membrane->getValue(), 77.0);
}

TEST (ResonatorsTab, ControlsWithoutParametersStayUnbound)
{
    BrisquellAudioProcessor processor;
    // The test expects the processor to have no "res6" parameters, so the slot must build without
    // creating attachments for them.
    ResonatorSlotComponent slot (processor.apvts, "res6");
    EXPECT_EQ (slot.typeAttachment, nullptr);
    EXPECT_EQ (slot.globalAttachment, nullptr);
    EXPECT_EQ (slot.levelKnob->attachment, nullptr);

    // A knob row for a type that lacks some of the ids binds the ones that exist.
    KnobRowComponent row (processor.apvts, "res0_Waveguide", { { "Fb On", "fbGainOn", false }, { "Aspect", "aspect", false } });
    EXPECT_NE (row.getKnob (0).attachment, nullptr);
    EXPECT_EQ (row.getKnob (1).attachment, nullptr);
    // An unbound knob still turns, yet no parameter moves.
    EXPECT_TRUE (test::parametersMovedBy (processor, [&] { test::turn (row.getKnob (1)); }).isEmpty());
}
