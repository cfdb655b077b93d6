/*
 * Tests the plugin editor. The first group checks that each combo box lists the choices of the
 * parameter it is bound to. Others check that the layout helpers cut rectangles without overlap or
 * negative sizes, and that the theme accent and fixed palette hold. The rest check the window,
 * tabs, slots, background gradient, meters, tooltips and editor lifetime. Most tests build a
 * test::EditorRig, which provides a processor and an editor, and read the editor's public members
 * directly. Free helpers walk component trees and format box items as "id:text" strings, so whole
 * lists compare in one expectation.
 */
#include "EditorHarness.h"
#include "ui/BrisquellTheme.h"
#include "ui/ControlBinding.h"
#include "ui/Layout.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
// The colour the frame gradient is expected to show at its top right corner.
const juce::Colour gradientBase (0xff262640);
// The expected bottom-left colour: the base darkened by 0.4 three times in a row, compared below
// within a tolerance of 2.
juce::Colour gradientDark()
{
    return gradientBase.darker (0.4f).darker (0.4f).darker (0.4f);
}

// Depth-first walk that appends every ComboBox below root at any depth, but not root itself; it
// also descends into each box's own children.
void collectBoxes (juce::Component& root, std::vector<juce::ComboBox*>& boxes)
{
    for (auto* child : root.getChildren())
    {
        if (auto* box = dynamic_cast<juce::ComboBox*> (child))
            boxes.push_back (box);
        collectBoxes (*child, boxes);
    }
}

// Formats each item as "id:text" in list order, so one comparison catches a wrong id, wrong text
// or wrong order.
juce::StringArray itemsOf (const juce::ComboBox& box)
{
    juce::StringArray items;
    for (int i = 0; i < box.getNumItems(); ++i)
        items.add (juce::String (box.getItemId (i)) + ":" + box.getItemText (i));
    return items;
}

// The items a box bound to the parameter must hold, as the attachment counts them (ids from 1).
juce::StringArray expectedItems (juce::RangedAudioParameter& parameter)
{
    juce::StringArray items;
    // Any parameter that is not an AudioParameterChoice yields an empty list.
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameter))
        for (int i = 0; i < choice->choices.size(); ++i)
            items.add (juce::String (i + 1) + ":" + choice->choices[i]);
    return items;
}
} // namespace

// Every box of every tab, slot and panel (hidden panels of unchosen types too) lists exactly its
// parameter's choices, in order; a box bound to a whole number lists one entry per value. The
// only unbound boxes are the modulation rows' module and parameter menus, which split the target
// list; and every choice parameter but the targets has a box.
TEST (EditorChoices, EveryBoxListsItsParametersChoices)
{
    test::EditorRig rig;
    auto& state = rig.processor.apvts;
    // The tab frame holds only the shown page: walk every page.
    auto& editor = *rig.editor;
    // Boxes are gathered from each page object directly, plus the bottom bar, so boxes on pages
    // not currently shown are included.
    std::vector<juce::ComboBox*> boxes;
    for (auto* page :
         std::initializer_list<juce::Component*> { editor.sourcesPage.get(), editor.resonatorsPage.get(), editor.matrixTab.get(),
                                                   editor.effectsTab.get(), editor.modulationTab.get(), editor.bottomBar.get() })
        collectBoxes (*page, boxes);

    // Ids of parameters that have a box, checked at the end against every choice parameter; as a
    // set, an id bound to two boxes counts once.
    std::set<juce::String> shown;
    int targetMenus = 0;
    for (auto* box : boxes)
    {
        // The binding is read from a property stored on the box; an empty id marks an unbound box.
        const auto id = box->getProperties()[boundParameterProperty].toString();
        if (id.isEmpty())
        {
            // Each unbound box must sit inside a ModulationComponent and is counted toward the
            // total checked after the loop.
            EXPECT_NE (box->findParentComponentOfClass<ModulationComponent>(), nullptr) << "an unbound box outside the target menus";
            ++targetMenus;
            continue;
        }
        auto* parameter = state.getParameter (id);
        // ASSERT ends the test at once if a box names an id the tree does not know, since the
        // checks below would dereference it.
        ASSERT_NE (parameter, nullptr) << id;
        shown.insert (id);
        // Integer parameters are checked by count only, range length plus one: a range 0..7 needs
        // 8 items. Their item text is not compared.
        if (auto* whole = dynamic_cast<juce::AudioParameterInt*> (parameter))
            EXPECT_EQ (box->getNumItems(), whole->getRange().getLength() + 1) << id;
        else
            EXPECT_EQ (itemsOf (*box), expectedItems (*parameter)) << id;
    }
    // Two unbound menus per modulation row.
    EXPECT_EQ (targetMenus, 2 * ModulationComponent::numRows);

    // Reverse direction: each choice parameter whose id does not end in "_target" must appear in
    // shown.
    for (auto* parameter : rig.processor.getParameters())
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
            if (! choice->getParameterID().endsWith ("_target"))
                EXPECT_EQ (shown.count (choice->getParameterID()), 1u) << choice->getParameterID() << " has no box";
}

// Every layout cuts its pieces this way, so a squeezed window gives the last pieces nothing rather
// than overlapping or negative sizes.
TEST (EditorLayout, CarverCutsWhatIsAskedOrWhatIsLeft)
{
    // A Carver over x 10, y 20, 100 wide, 50 high; each cut returns a piece and removes it from
    // what remains.
    layout::Carver area ({ 10, 20, 100, 50 });
    EXPECT_EQ (area.top (15), juce::Rectangle<int> (10, 20, 100, 15));
    // After the top 15 px, the area is y 35..70; the right 30 px start at x 10 + 100 - 30 = 80.
    EXPECT_EQ (area.right (30), juce::Rectangle<int> (80, 35, 30, 35));
    // Drops 5 px without returning them: the area is now x 15..80, 65 wide.
    area.skipLeft (5);
    EXPECT_EQ (area.left (80), juce::Rectangle<int> (15, 35, 65, 35)); // only 65 left
    // Nothing is left across, so further cuts give zero-width rectangles at the remaining edge x
    // 80.
    EXPECT_EQ (area.left (10), juce::Rectangle<int> (80, 35, 0, 35));
    EXPECT_EQ (area.bottom (-4), juce::Rectangle<int> (80, 70, 0, 0)); // a negative ask takes nothing
    // Asking for more height than is left returns just the 35 px still there.
    EXPECT_EQ (area.top (100).getHeight(), 35);
    EXPECT_TRUE (area.rest().isEmpty());
}

TEST (EditorLayout, EqualColumnsAndStackedRows)
{
    struct Case
    {
        juce::Rectangle<int> area;
        int index, count;
        juce::Rectangle<int> column;
    };
    // Each case gives the area, column index, column count and expected column. For 100 px over 3
    // columns each gets 100 / 3 = 33 px, so column 2 starts at 5 + 66 = 71.
    const Case columns[] = {
        { { 5, 0, 100, 40 }, 0, 3, { 5, 0, 33, 40 } },
        { { 5, 0, 100, 40 }, 2, 3, { 71, 0, 33, 40 } }, // the 1 px remainder stays empty at the right
        { { 0, 0, 4, 40 }, 3, 9, { 3, 0, 1, 40 } },     // narrower than its cells: one pixel each
        { { 0, 0, 4, 40 }, 6, 9, { 4, 0, 0, 40 } },     // ...then empty
    };
    for (const auto& c : columns)
        EXPECT_EQ (layout::equalColumn (c.area, c.index, c.count), c.column) << c.index << " of " << c.count;

    // In this 250 px high page an even quarter would be 62 px. With a minimum of 110, row 1 starts
    // at 8 + 110 = 118, and row 2 at 228 has only 258 - 228 = 30 px left. With a minimum of 10 the
    // quarter applies: row 3 starts at 8 + 3 × 62 = 194.
    const juce::Rectangle<int> page (8, 8, 300, 250);
    EXPECT_EQ (layout::stackedRow (page, 1, 4, 110), juce::Rectangle<int> (8, 118, 300, 110)); // the minimum wins
    EXPECT_EQ (layout::stackedRow (page, 2, 4, 110), juce::Rectangle<int> (8, 228, 300, 30));  // what is left
    EXPECT_TRUE (layout::stackedRow (page, 3, 4, 110).isEmpty());
    EXPECT_EQ (layout::stackedRow (page, 3, 4, 10), juce::Rectangle<int> (8, 194, 300, 62));
}

TEST (EditorTheme, AccentColoursEveryControlBelowTheRoot)
{
    const juce::Colour accent (0xffe0586f);
    juce::Slider root;
    juce::Component panel, inner;
    juce::Slider knob;
    juce::ComboBox box;
    juce::ToggleButton toggle;
    juce::Label label;
    // Controls are added without being made visible, at two depths, showing that applyAccent
    // reaches grandchildren and not just direct children.
    root.addChildComponent (panel);
    panel.addChildComponent (inner);
    inner.addChildComponent (knob);
    inner.addChildComponent (box);
    panel.addChildComponent (toggle);
    panel.addChildComponent (label);
    // Defaults captured before the accent is applied, to show later that the label and the root
    // itself were left alone.
    const auto labelText = label.findColour (juce::Label::textColourId);
    const auto rootTrack = root.findColour (juce::Slider::trackColourId);

    BrisquellTheme::applyAccent (root, accent);

    // The rotary fill becomes a fixed colour regardless of the accent; the other slider, box and
    // toggle colours are derived from the accent by darker, brighter or alpha steps.
    EXPECT_EQ (knob.findColour (juce::Slider::rotarySliderFillColourId), juce::Colour (0xff2b2b2b));
    EXPECT_EQ (knob.findColour (juce::Slider::rotarySliderOutlineColourId), accent.darker (1.6f));
    EXPECT_EQ (knob.findColour (juce::Slider::trackColourId), accent);
    EXPECT_EQ (knob.findColour (juce::Slider::thumbColourId), accent.brighter (0.4f));
    EXPECT_EQ (box.findColour (juce::ComboBox::outlineColourId), accent.darker (0.4f));
    EXPECT_EQ (box.findColour (juce::ComboBox::arrowColourId), accent.brighter (0.3f));
    EXPECT_EQ (toggle.findColour (juce::ToggleButton::tickColourId), accent);
    EXPECT_EQ (toggle.findColour (juce::ToggleButton::tickDisabledColourId), accent.withAlpha (0.4f));
    EXPECT_EQ (label.findColour (juce::Label::textColourId), labelText) << "labels keep their colours";
    EXPECT_EQ (root.findColour (juce::Slider::trackColourId), rootTrack) << "the root itself is not coloured";
}

TEST (EditorTheme, Colours)
{
    EXPECT_EQ (BrisquellTheme::tabButton, juce::Colour (0xff262633));
    EXPECT_EQ (BrisquellTheme::modulation, juce::Colour (0xff8aa0b8));
    const juce::uint32 sources[] = { 0xffe8833a, 0xffd9b13a, 0xffe0586f, 0xffd06fd0 };
    const juce::uint32 resonators[] = { 0xff35c0c0, 0xff4a90e0, 0xff8fc73e, 0xffb164d6 };
    // Both palettes are checked for indices 0 to 3, one per slot.
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (BrisquellTheme::sourceColour (i), juce::Colour (sources[i])) << i;
        EXPECT_EQ (BrisquellTheme::resonatorColour (i), juce::Colour (resonators[i])) << i;
    }
}

// The gradient is darkest at the bottom left and lightest at the top right, behind the
// editor and behind the tab frame (which draws no content outline).
TEST (EditorFrame, GradientCorners)
{
    test::EditorRig rig;
    auto& editor = *rig.editor;
    // The editor and the tab frame each paint the gradient themselves, so each is rendered and
    // checked on its own.
    for (auto* component : { static_cast<juce::Component*> (&editor), static_cast<juce::Component*> (&editor.tabs) })
    {
        // A cleared ARGB image of the component's size; only the component's own paint runs, so
        // children do not cover the corners.
        juce::Image image (juce::Image::ARGB, component->getWidth(), component->getHeight(), true);
        juce::Graphics g (image);
        component->paint (g);
        const auto w = image.getWidth(), h = image.getHeight();
        // Corner pixels are compared within a per-channel tolerance of 2 through test::near.
        EXPECT_TRUE (test::near (image.getPixelAt (0, h - 1), gradientDark(), 2)) << image.getPixelAt (0, h - 1).toDisplayString (true);
        EXPECT_TRUE (test::near (image.getPixelAt (w - 1, 0), gradientBase, 2)) << image.getPixelAt (w - 1, 0).toDisplayString (true);
    }

    // Renders the whole editor; columns 0 and 1 at y 300 must match, which would fail if a line
    // were drawn along the left edge.
    const auto whole = test::snapshot (editor, "editor_empty");
    EXPECT_TRUE (test::near (whole.getPixelAt (0, 300), whole.getPixelAt (1, 300), 2)) << "no outline round the page";
}

TEST (EditorFrame, OpensOnSourcesWithFiveTabs)
{
    test::EditorRig rig;
    auto& editor = *rig.editor;
    EXPECT_EQ (editor.getWidth(), 1280);
    EXPECT_EQ (editor.getHeight(), 700);
    EXPECT_TRUE (editor.isResizable());
    EXPECT_EQ (editor.tabs.getTabNames(), juce::StringArray ({ "Sources", "Resonators", "Matrix", "Effects", "Modulation" }));
    EXPECT_EQ (editor.tabs.getCurrentTabIndex(), 0);
    EXPECT_EQ (editor.tabs.getOrientation(), juce::TabbedButtonBar::TabsAtTop);
    const juce::Component* pages[] = { editor.sourcesPage.get(), editor.resonatorsPage.get(), editor.matrixTab.get(),
                                       editor.effectsTab.get(), editor.modulationTab.get() };
    // Each of the five tabs must use the theme's tab colour and hold its matching page object.
    for (int t = 0; t < 5; ++t)
    {
        EXPECT_EQ (editor.tabs.getTabBackgroundColour (t), BrisquellTheme::tabButton) << t;
        EXPECT_EQ (editor.tabs.getTabContentComponent (t), pages[t]) << t;
    }

    // The editor shows tooltips: it owns a tooltip window.
    const auto children = editor.getChildren();
    // Looks among the editor's direct children for a TooltipWindow and yields null if there is
    // none.
    auto* tooltips = [&]() -> juce::TooltipWindow* {
        for (auto* child : children)
            if (auto* window = dynamic_cast<juce::TooltipWindow*> (child))
                return window;
        return nullptr;
    }();
    EXPECT_NE (tooltips, nullptr);
    EXPECT_EQ (editor.bottomBar->loadButton.getTooltip(), "Load preset");
    EXPECT_EQ (editor.bottomBar->saveButton.getTooltip(), "Save preset");
}

TEST (EditorFrame, WindowAndPageBounds)
{
    test::EditorRig rig;
    auto& editor = *rig.editor;
    // The bottom bar is the last 100 px of the 700 px window; the tabs take the 600 px above.
    EXPECT_EQ (editor.bottomBar->getBounds(), juce::Rectangle<int> (0, 600, 1280, 100));
    EXPECT_EQ (editor.tabs.getBounds(), juce::Rectangle<int> (0, 0, 1280, 600));
    // Every page sits in the tab frame below the 30 px tab bar, inset 1 px at the sides and
    // bottom: 1278 by 569.
    for (auto* page :
         { editor.sourcesPage.get(), editor.resonatorsPage.get(), static_cast<juce::Component*> (editor.matrixTab.get()),
           static_cast<juce::Component*> (editor.effectsTab.get()), static_cast<juce::Component*> (editor.modulationTab.get()) })
        EXPECT_EQ (page->getBounds(), juce::Rectangle<int> (1, 30, 1278, 569));

    // Source and resonator slots must match the static stackSlots result for that page size, and
    // must be children of their own page.
    const auto expected = BrisquellAudioProcessorEditor::stackSlots (1278, 569, 4);
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (editor.sourceSlots[i]->getBounds(), expected[i]) << i;
        EXPECT_EQ (editor.resonatorSlots[i]->getBounds(), expected[i]) << i;
        EXPECT_EQ (editor.sourceSlots[i]->getParentComponent(), editor.sourcesPage.get());
        EXPECT_EQ (editor.resonatorSlots[i]->getParentComponent(), editor.resonatorsPage.get());
    }

    // Small heights: the bar keeps up to 100 px, the tabs get what is left, and no size
    // goes below zero.
    for (int height : { 80, 0, 130 })
    {
        editor.setSize (1280, height);
        const auto bar = juce::jmin (height, 100);
        EXPECT_EQ (editor.bottomBar->getBounds(), juce::Rectangle<int> (0, height - bar, 1280, bar)) << height;
        EXPECT_EQ (editor.tabs.getBounds(), juce::Rectangle<int> (0, 0, 1280, height - bar)) << height;
        for (auto& slot : editor.sourceSlots)
            EXPECT_GE (slot->getHeight(), 0);
    }
}

TEST (EditorFrame, SlotStacking)
{
    struct Case
    {
        int pageHeight;
        std::vector<juce::Rectangle<int>> slots;
    };
    // As the cases show, slots are inset 8 px at each side and start at y 11. At 600 px each gets
    // 140 with 6 px gaps: 11, 157, 303, 449. At 300 the first two get 104, the third what is left
    // and the fourth nothing. At 10 all collapse to zero height at y 11.
    const Case cases[] = {
        { 600, { { 8, 11, 984, 140 }, { 8, 157, 984, 140 }, { 8, 303, 984, 140 }, { 8, 449, 984, 140 } } },
        { 300, { { 8, 11, 984, 104 }, { 8, 121, 984, 104 }, { 8, 231, 984, 58 }, { 8, 295, 984, 0 } } },
        { 10, { { 8, 11, 984, 0 }, { 8, 11, 984, 0 }, { 8, 11, 984, 0 }, { 8, 11, 984, 0 } } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (BrisquellAudioProcessorEditor::stackSlots (1000, c.pageHeight, 4), c.slots) << c.pageHeight;
    // A page narrower than the side insets gives a zero-width slot; with one slot it takes 278 of
    // the 300 px height.
    EXPECT_EQ (BrisquellAudioProcessorEditor::stackSlots (10, 300, 1).front(), juce::Rectangle<int> (8, 11, 0, 278));
}

// The slots and the matrix read the processor's meters by index; an index out of range
// reads the nearest end.
TEST (EditorFrame, MeterFunctionsReadTheProcessor)
{
    test::EditorRig rig;
    auto& editor = *rig.editor;
    // Meter m holds 0.1 × (m + 1), so each reading shows which meter index was read.
    for (int m = 0; m < BrisquellAudioProcessor::numMeters; ++m)
        rig.processor.meterLevels[(size_t) m].store (0.1f * (float) (m + 1));

    for (int k = 0; k < 4; ++k)
    {
        // Resonator slot k must have a level function that reads meter 4 + k, and its meter must
        // use that slot's resonator colour.
        ASSERT_TRUE (editor.resonatorSlots[(size_t) k]->levelSource);
        EXPECT_FLOAT_EQ (editor.resonatorSlots[(size_t) k]->levelSource(), 0.1f * (float) (5 + k)) << k;
        EXPECT_EQ (editor.resonatorSlots[(size_t) k]->levelMeter.colour, BrisquellTheme::resonatorColour (k));
    }
    ASSERT_TRUE (editor.matrixTab->levelSource);
    // Indices 0 to 8 read directly; 9 and 1000 read meter 8 and -1 reads meter 0.
    for (auto [index, entry] : { std::pair { 0, 0 }, { 8, 8 }, { 3, 3 }, { 9, 8 }, { -1, 0 }, { 1000, 8 } })
        EXPECT_FLOAT_EQ (editor.matrixTab->levelSource (index), 0.1f * (float) (entry + 1)) << index;
}

TEST (EditorFrame, CreatedAndDeletedAsAHostDoes)
{
    // The processor must report this editor as active while it exists, and nothing once the rig
    // deletes it.
    test::EditorRig rig (true);
    EXPECT_NE (rig.editor, nullptr);
    EXPECT_EQ (rig.processor.getActiveEditor(), rig.editor.get());
    rig.deleteEditor();
    EXPECT_EQ (rig.processor.getActiveEditor(), nullptr);
}
