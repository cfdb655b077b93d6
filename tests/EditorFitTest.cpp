#include "EditorHarness.h"
#include "PanelInspection.h"
#include "TextPaint.h"

#include "effects/EffectFactory.h"
#include "ui/Layout.h"
#include "ui/effects/CabComponent.h"
#include "ui/effects/ConvolReverbComponent.h"
#include "ui/effects/EffectPanel.h"
#include "ui/effects/EqualizerComponent.h"
#include "ui/sources/WavetableOscSourceComponent.h"
#include "ui/tabs/ModulationComponent.h"
#include "ui/widgets/QorlLookAndFeel.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

// What a player sees of every control on every tab, in every type a slot can show, at the
// window's default size and at its smallest.
namespace
{
using Fit = qorl::QorlLookAndFeel;

juce::Point<int> minimumSize (BrisquellAudioProcessorEditor& editor)
{
    auto* limits = editor.getConstrainer();
    return { limits->getMinimumWidth(), limits->getMinimumHeight() };
}

// Every view the editor can show: each tab, with every slot of the synth tabs set to each of
// its types in turn, each effect slot selected with each type, each modulation type.
void forEachView (test::EditorRig& rig, const std::function<void (const juce::String&)>& look)
{
    auto& editor = *rig.editor;
    auto& state = rig.processor.apvts;
    const auto setAll = [&] (const juce::String& prefix, int slots, const juce::String& suffix, float value) {
        for (int i = 0; i < slots; ++i)
            test::setParameter (state, prefix + juce::String (i) + suffix, value);
    };

    editor.tabs.setCurrentTabIndex (0);
    for (int type = 0; type < 6; ++type)
    {
        setAll ("src", 4, "_type", (float) type);
        look ("Sources, type " + juce::String (type));
    }
    editor.tabs.setCurrentTabIndex (1);
    for (int type = 0; type < 6; ++type)
    {
        setAll ("res", 4, "_type", (float) type);
        look ("Resonators, type " + juce::String (type));
    }
    editor.tabs.setCurrentTabIndex (2);
    look ("Matrix");
    editor.tabs.setCurrentTabIndex (3);
    for (int entry = 0; entry < 8; ++entry)
    {
        editor.effectsTab->select (entry);
        const auto prefix = juce::String (entry < 4 ? "bus" : "master") + "_fx" + juce::String (entry % 4);
        for (int type = 0; type <= (int) EffectFactory::types().size(); ++type)
        {
            test::setParameter (state, prefix + "_type", (float) type);
            look ("Effects, " + prefix + " type " + juce::String (type));
        }
    }
    editor.tabs.setCurrentTabIndex (4);
    for (int type = 0; type < 2; ++type)
    {
        setAll ("mod", 12, "_type", (float) type);
        look ("Modulation, type " + juce::String (type));
    }
}

bool isControl (const juce::Component& c)
{
    return dynamic_cast<const juce::Slider*> (&c) != nullptr || dynamic_cast<const juce::ComboBox*> (&c) != nullptr
           || dynamic_cast<const juce::Button*> (&c) != nullptr;
}

struct Shown
{
    juce::Component* control;
    juce::Rectangle<int> bounds; // in the editor
    juce::Rectangle<int> clip;   // what its parents leave of it on screen
};

// The controls the editor shows now: visible up to the editor, not inside another control.
std::vector<Shown> shownControls (juce::Component& editor)
{
    std::vector<Shown> shown;
    std::function<void (juce::Component&, juce::Rectangle<int>)> walk = [&] (juce::Component& parent, juce::Rectangle<int> clip) {
        for (auto* child : parent.getChildren())
        {
            if (! child->isVisible())
                continue;
            const auto bounds = test::boundsIn (*child, editor);
            if (isControl (*child))
                shown.push_back ({ child, bounds, clip });
            else
                walk (*child, clip.getIntersection (bounds));
        }
    };
    walk (editor, editor.getLocalBounds());
    return shown;
}

juce::String describe (const juce::Component& c)
{
    auto text = c.getName();
    if (auto* box = dynamic_cast<const juce::ComboBox*> (&c))
        text = "box '" + box->getText() + "'";
    else if (auto* button = dynamic_cast<const juce::Button*> (&c))
        text = "button '" + button->getButtonText() + "'";
    for (auto* p = c.getParentComponent(); p != nullptr && dynamic_cast<const juce::AudioProcessorEditor*> (p) == nullptr;
         p = p->getParentComponent())
        if (p->getName().isNotEmpty())
            text = p->getName() + " / " + text;
    return text + " " + c.getBounds().toString();
}

// The widest value text a knob can show: its text at a few hundred points of its range.
juce::String widestText (juce::Slider& slider)
{
    const juce::Font reference (100.0f);
    juce::String widest;
    for (int i = 0; i <= 400; ++i)
    {
        const auto text = slider.getTextFromValue (slider.proportionOfLengthToValue (i / 400.0));
        if (reference.getStringWidthFloat (text) > reference.getStringWidthFloat (widest))
            widest = text;
    }
    return widest;
}

bool isKnob (const juce::Component& c)
{
    auto* slider = dynamic_cast<const juce::Slider*> (&c);
    return slider != nullptr && slider->isRotary();
}
} // namespace

TEST (EditorFit, WindowHasAMinimumSizeBelowWhichItDoesNotShrink)
{
    test::EditorRig rig;
    auto& editor = *rig.editor;
    const auto smallest = minimumSize (editor);
    EXPECT_GT (smallest.x, 0);
    EXPECT_LE (smallest.x, 1280);
    EXPECT_LE (smallest.y, 700);

    // Hosts and the standalone window resize through the constrainer.
    for (auto wanted :
         { juce::Rectangle<int> (0, 0, 900, 520), juce::Rectangle<int> (0, 0, 200, 2000), juce::Rectangle<int> (0, 0, 1600, 100) })
    {
        auto bounds = wanted;
        editor.getConstrainer()->checkBounds (bounds, editor.getBounds(), {}, false, false, true, true);
        EXPECT_EQ (bounds.getWidth(), juce::jmax (wanted.getWidth(), smallest.x)) << wanted.toString();
        EXPECT_EQ (bounds.getHeight(), juce::jmax (wanted.getHeight(), smallest.y)) << wanted.toString();
    }
}

// At the smallest size every control of every view is on screen, whole, not under another
// control, and big enough to work: knobs, bars, boxes and buttons each have a least size.
TEST (EditorFit, EveryControlIsWholeAndApartAtTheMinimumSize)
{
    test::EditorRig rig;
    auto& editor = *rig.editor;
    editor.setSize (minimumSize (editor).x, minimumSize (editor).y);

    int views = 0;
    forEachView (rig, [&] (const juce::String& view) {
        SCOPED_TRACE (view);
        ++views;
        const auto shown = shownControls (editor);
        EXPECT_GT (shown.size(), 5u);
        for (const auto& s : shown)
        {
            const auto name = describe (*s.control);
            EXPECT_FALSE (s.bounds.isEmpty()) << name;
            EXPECT_EQ (s.clip.getIntersection (s.bounds), s.bounds) << name << " cut by its parents at " << s.clip.toString();

            auto* slider = dynamic_cast<juce::Slider*> (s.control);
            if (isKnob (*s.control))
                EXPECT_GE (0.7 * juce::jmin (s.bounds.getWidth(), s.bounds.getHeight()), 28.0) << name;
            else if (slider != nullptr && slider->getSliderStyle() == juce::Slider::LinearBarVertical)
                EXPECT_TRUE (s.bounds.getWidth() >= 14 && s.bounds.getHeight() >= 40) << name;
            else if (slider != nullptr)
            {
                EXPECT_TRUE (s.bounds.getWidth() >= 40 && s.bounds.getHeight() >= 14) << name;
                // A horizontal bar prints its value with two decimals; the widest, whole.
                const juce::Font font (Fit::horizontalBarFontHeight ((float) s.bounds.getHeight()));
                for (auto end : { slider->getMinimum(), slider->getMaximum() })
                    EXPECT_LE (font.getStringWidthFloat (juce::String (end, 2)), (float) s.bounds.getWidth()) << name;
            }
            else if (dynamic_cast<juce::ComboBox*> (s.control) != nullptr)
                EXPECT_TRUE (s.bounds.getWidth() >= 40 && s.bounds.getHeight() >= 18) << name;
            else
                EXPECT_TRUE (s.bounds.getWidth() >= 16 && s.bounds.getHeight() >= 16) << name;
        }
        // An effect panel's card lies inside the tab's right area.
        if (auto* panel = editor.effectsTab->shownPanel(); panel != nullptr && editor.tabs.getCurrentTabIndex() == 3)
        {
            EXPECT_TRUE (editor.effectsTab->hintLabel.getBounds().contains (panel->getBounds().expanded (14)))
                << panel->getBounds().toString();
        }
        for (size_t a = 0; a < shown.size(); ++a)
            for (size_t b = a + 1; b < shown.size(); ++b)
                EXPECT_FALSE (shown[a].bounds.intersects (shown[b].bounds))
                    << describe (*shown[a].control) << " overlaps " << describe (*shown[b].control);
    });
    EXPECT_GT (views, 80);

    // Pictures of the smallest window, for a person to look at.
    const char* names[] = { "sources", "resonators", "matrix", "effects", "modulation" };
    for (int tab = 0; tab < 5; ++tab)
    {
        editor.tabs.setCurrentTabIndex (tab);
        test::snapshot (editor, juce::String ("editor_smallest_") + names[tab]);
    }
}

// Every knob, at the widest text its range gives (a phase-inverted matrix gain among them),
// keeps that text whole inside its body at a size a player can read: at the default size as
// large as a knob's name commonly is, at the smallest size still legible.
TEST (EditorFit, EveryKnobsWidestValueFitsItsBody)
{
    test::EditorRig rig;
    auto& editor = *rig.editor;
    const auto phaseMark = juce::String::fromUTF8 ("\xc3\x98");
    for (const auto size : { juce::Point<int> (1280, 700), minimumSize (editor) })
    {
        SCOPED_TRACE (juce::String (size.x) + " x " + juce::String (size.y));
        editor.setSize (size.x, size.y);
        const auto legible = size.x == 1280 ? 8.0f : 7.0f;
        float smallest = 100.0f;
        juce::String smallestAt;
        bool sawPhaseMark = false;
        std::set<juce::Component*> seen;
        forEachView (rig, [&] (const juce::String& view) {
            for (const auto& s : shownControls (editor))
            {
                if (! isKnob (*s.control) || ! seen.insert (s.control).second)
                    continue;
                auto& knob = *dynamic_cast<juce::Slider*> (s.control);
                const auto text = widestText (knob);
                sawPhaseMark = sawPhaseMark || text.contains (phaseMark);
                const auto geometry = Fit::knobGeometry (knob.getLocalBounds(), knob.getProperties().getWithDefault ("showLabel", false));
                const auto fitted = Fit::fitTextInDisc (text, geometry.textDisc, geometry.valueFontHeight);
                const auto name = view + ": " + describe (knob) + " '" + text + "'";
                EXPECT_EQ (fitted.lines.joinIntoString (" "), text) << name;
                // The block's corners inside the body, clear of the arc.
                const auto radius = geometry.body.getWidth() / 2.0f;
                EXPECT_LE (fitted.bounds.getTopLeft().getDistanceFrom (geometry.body.getCentre()), radius) << name;
                EXPECT_LE (fitted.bounds.getBottomRight().getDistanceFrom (geometry.body.getCentre()), radius) << name;
                EXPECT_GE (fitted.fontHeight, legible) << name;
                if (fitted.fontHeight < smallest)
                {
                    smallest = fitted.fontHeight;
                    smallestAt = name;
                }
            }
        });
        EXPECT_TRUE (sawPhaseMark);
        EXPECT_GT (seen.size(), 300u);
        std::cout << "smallest knob text " << smallest << " px: " << smallestAt << "\n";
    }
}

// A vertical bar's readout, at its widest text, is one line as large as the names under the
// knobs beside it, at the default size.
TEST (EditorFit, BarReadoutsAreAsLargeAsTheKnobNames)
{
    test::EditorRig rig;
    int bars = 0;
    forEachView (rig, [&] (const juce::String& view) {
        for (const auto& s : shownControls (*rig.editor))
        {
            auto* bar = dynamic_cast<juce::Slider*> (s.control);
            if (bar == nullptr || bar->getSliderStyle() != juce::Slider::LinearBarVertical)
                continue;
            ++bars;
            auto caption = 0.0f;
            for (auto* knob : test::descendantsOf<juce::Slider> (*bar->getParentComponent()))
                if (knob->isRotary() && knob->isVisible())
                    caption = juce::jmax (caption, Fit::knobGeometry (knob->getLocalBounds(), true).labelFontHeight);
            if (caption == 0.0f)
                caption = 14.0f;
            juce::String widest;
            for (int i = 0; i <= 100; ++i)
            {
                const auto text = Fit::verticalBarText (bar->proportionOfLengthToValue (i / 100.0), bar->getTextValueSuffix());
                if (juce::Font (100.0f).getStringWidthFloat (text) > juce::Font (100.0f).getStringWidthFloat (widest))
                    widest = text;
            }
            const auto font = Fit::verticalBarFontHeight (widest, (float) bar->getWidth(), (float) bar->getHeight());
            EXPECT_GE (font, caption) << view << ": " << describe (*bar) << " '" << widest << "'";
        }
    });
    EXPECT_GT (bars, 40);
}

// Every type and target box (the slots' type, wave and mode boxes, the effect slots' types, the
// modulation table's boxes, the equaliser's band types) shows the longest entry it can hold
// whole at the default size, in a font a player reads easily: its own or a smaller one, in the
// effect panels down to the kit's floor; the target box can hold every target of the list.
// Every box of the kit shows the entry it shows as its tooltip (the impulse-response names,
// longer than their boxes, among them).
TEST (EditorFit, EveryChoiceBoxShowsItsLongestEntryWhole)
{
    test::EditorRig rig;
    auto& modulation = *rig.editor->modulationTab;
    std::set<juce::ComboBox*> seen;
    forEachView (rig, [&] (const juce::String& view) {
        for (const auto& s : shownControls (*rig.editor))
        {
            auto* box = dynamic_cast<juce::ComboBox*> (s.control);
            if (box == nullptr || ! seen.insert (box).second)
                continue;
            auto* label = dynamic_cast<qorl::ChoiceText*> (test::descendantsOf<juce::Label> (*box).front());
            if (label == nullptr)
                continue; // the effect panels' own choices keep the framework's look
            juce::StringArray entries;
            for (int i = 0; i < box->getNumItems(); ++i)
                entries.add (box->getItemText (i));
            for (const auto& row : modulation.rows)
                if (box == &row.paramBox)
                    for (const auto& group : modulation.targetGroups)
                        for (const auto& target : group.targets)
                            entries.add (target.text);
            juce::String longest;
            for (const auto& entry : entries)
                if (label->getFont().getStringWidthFloat (entry) > label->getFont().getStringWidthFloat (longest))
                    longest = entry;

            const auto width = (float) label->getBorderSize().subtractedFrom (label->getLocalBounds()).getWidth();
            const auto font = Fit::choiceTextFont (longest, label->getFont(), width);
            const auto inPanel = box->findParentComponentOfClass<EffectPanel>() != nullptr;
            const auto name = view + ": " + describe (*box) + " '" + longest + "' in " + juce::String (width);
            if (box->getTooltip().isEmpty())
            {
                EXPECT_EQ (label->getTooltip(), box->getText()) << name;
            }
            if (box->findParentComponentOfClass<ConvolReverbComponent>() != nullptr
                || box->findParentComponentOfClass<CabComponent>() != nullptr)
                continue;
            EXPECT_LE (font.getStringWidthFloat (longest), width) << name;
            EXPECT_GE (font.getHeight(), inPanel ? Fit::smallestChoiceText : 12.0f) << name;
        }
    });
    EXPECT_GT (seen.size(), 100u);
}


namespace
{
// A control set to a position of its range for a look, without telling its parameter, and put
// back after.
struct AtPosition
{
    AtPosition (juce::Slider& s, double proportion) : slider (s), before (s.getValue())
    {
        slider.setValue (slider.proportionOfLengthToValue (proportion), juce::dontSendNotification);
    }
    ~AtPosition() { slider.setValue (before, juce::dontSendNotification); }
    juce::Slider& slider;
    const double before;
};

// The positions a sweep looks at: both ends, the middle and enough between them that the
// pointer or thumb passes every part of the text, plus where the widest text shows.
std::vector<double> sweepPositions (juce::Slider& slider)
{
    std::vector<double> positions;
    for (int i = 0; i <= 24; ++i)
        positions.push_back (i / 24.0);
    const juce::Font reference (100.0f);
    auto widest = 0.0;
    auto widestWidth = 0.0f;
    for (int i = 0; i <= 400; ++i)
    {
        const auto width = reference.getStringWidthFloat (slider.getTextFromValue (slider.proportionOfLengthToValue (i / 400.0)));
        if (width > widestWidth)
        {
            widestWidth = width;
            widest = i / 400.0;
        }
    }
    positions.push_back (widest);
    return positions;
}

// The smallest digit a player must read: 7 pixels tall, in the smallest window as at the
// default size.
int digitFloor (juce::Point<int>)
{
    return 7;
}

// Runs look at the window's default size, then at its smallest.
void atBothSizes (BrisquellAudioProcessorEditor& editor, const std::function<void (juce::Point<int>)>& look)
{
    for (const auto size : { juce::Point<int> (layout::editor::defaultWidth, layout::editor::defaultHeight), minimumSize (editor) })
    {
        SCOPED_TRACE (juce::String (size.x) + " x " + juce::String (size.y));
        editor.setSize (size.x, size.y);
        look (size);
    }
}

// Two marks are apart when no pixel of one lies within 1.5 px of a pixel of the other.
constexpr float apart = 1.5f;

// Views a person compares before and after a change to the look: each tab, each slot type,
// each effect type in the first send slot, each modulation type.
bool isPicturedView (const juce::String& view)
{
    return ! view.startsWith ("Effects") || view.contains ("bus_fx0");
}

juce::String pictureName (const juce::String& view, juce::Point<int> size)
{
    return "view_" + juce::String (size.x) + "_"
           + view.toLowerCase().retainCharacters ("abcdefghijklmnopqrstuvwxyz0123456789 _").replaceCharacter (' ', '_');
}

// Knobs that look alike at every point of a sweep (copies in other slots) are swept once.
juce::String sweepKey (juce::Slider& slider)
{
    juce::String key;
    key << slider.getName() << "|" << slider.getWidth() << "x" << slider.getHeight() << "|" << (int) slider.getSliderStyle() << "|"
        << slider.getProperties().getWithDefault ("drawFromCentre", false).toString();
    for (int i = 0; i <= 8; ++i)
        key << "|" << slider.getTextFromValue (slider.proportionOfLengthToValue (i / 8.0));
    return key;
}
} // namespace

// Over each knob's range the pointer keeps apart from every glyph of the value (a pointer at
// 9 o'clock beside "60.0" reads as "-60.0"), and the value's digits stay tall enough to read:
// measured on the pixels each knob paints, at the default size and at the smallest.
TEST (EditorFit, KnobPointersKeepClearOfLargeEnoughValues)
{
    test::EditorRig rig;
    auto& editor = *rig.editor;
    atBothSizes (editor, [&] (juce::Point<int> size) {
        std::set<juce::String> swept;
        int smallestDigit = 100;
        juce::String smallestAt;
        forEachView (rig, [&] (const juce::String& view) {
            if (isPicturedView (view))
                test::snapshot (editor, pictureName (view, size));
            for (const auto& s : shownControls (editor))
            {
                if (! isKnob (*s.control))
                    continue;
                auto& knob = *dynamic_cast<juce::Slider*> (s.control);
                if (! swept.insert (sweepKey (knob)).second)
                    continue;
                for (const auto position : sweepPositions (knob))
                {
                    AtPosition at (knob, position);
                    const test::TextPaint paint (knob);
                    const auto name = view + ": " + describe (knob) + " at '" + knob.getTextFromValue (knob.getValue()) + "'";
                    EXPECT_GT (paint.distanceToText (paint.pixelsPaintedIn (juce::Slider::thumbColourId)), apart) << name;
                    if (! knob.getTextFromValue (knob.getValue()).containsAnyOf ("0123456789"))
                        continue;
                    const auto digits = paint.smallestDigitHeight();
                    EXPECT_GE (digits, digitFloor (size)) << name;
                    if (digits < smallestDigit)
                    {
                        smallestDigit = digits;
                        smallestAt = name;
                    }
                }
            }
        });
        EXPECT_GT (swept.size(), 50u);
        std::cout << "smallest knob digits " << smallestDigit << " px: " << smallestAt << "\n";
    });
}

namespace
{
// The sizes a player commonly has: the smallest window, the default, a tall one and a large one.
std::vector<juce::Point<int>> playerSizes (BrisquellAudioProcessorEditor& editor)
{
    return { minimumSize (editor), { layout::editor::defaultWidth, layout::editor::defaultHeight }, { 1100, 1000 }, { 1600, 1000 } };
}

// Where a bar is looked at: its default (the editor opens on the default state), 41 points of
// its range, and its fill's end on every pixel across the text as it stands at the default and
// one beyond, so that each stroke has the end beside it on the one side and on the other.
std::vector<double> barPositions (juce::Slider& bar)
{
    std::vector<double> positions { bar.valueToProportionOfLength (bar.getValue()) };
    for (int i = 0; i <= 40; ++i)
        positions.push_back (i / 40.0);
    const auto horizontal = bar.getSliderStyle() == juce::Slider::LinearHorizontal;
    const auto length = (double) (horizontal ? bar.getWidth() : bar.getHeight());
    const test::TextPaint paint (bar);
    juce::Rectangle<float> ink;
    for (const auto& glyph : paint.glyphs)
        ink = ink.isEmpty() ? glyph.outline : ink.getUnion (glyph.outline);
    const auto first = (int) std::floor (horizontal ? ink.getX() : ink.getY()) - 1;
    const auto last = (int) std::ceil (horizontal ? ink.getRight() : ink.getBottom()) + 1;
    for (int end = first; end <= last; ++end)
        positions.push_back (juce::jlimit (0.0, 1.0, horizontal ? end / length : 1.0 - end / length));
    return positions;
}

// The text pixels that stand out from what lies under them (3:1) yet not from a pixel beside
// them (left, right, above, below) that the text leaves untouched (1.3:1): a stroke on the
// fill's last pixel, in the dark that reads on the fill, has no edge against the black ground
// beyond it, and a light one on the ground's first pixel none against a bright fill.
std::vector<juce::Point<int>> strokesWithoutEdge (const test::TextPaint& paint)
{
    const juce::Image::BitmapData shown (paint.whole, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData under (paint.withoutText, juce::Image::BitmapData::readOnly);
    const auto luminance = [] (juce::Colour c) { return test::relativeLuminance (juce::Colours::black.overlaidWith (c)); };
    const auto ratio = [] (double a, double b) { return (juce::jmax (a, b) + 0.05) / (juce::jmin (a, b) + 0.05); };

    std::vector<juce::Point<int>> lost;
    for (int y = 0; y < shown.height; ++y)
        for (int x = 0; x < shown.width; ++x)
        {
            const auto colour = shown.getPixelColour (x, y);
            if (colour == under.getPixelColour (x, y))
                continue;
            const auto here = luminance (colour);
            if (ratio (here, luminance (under.getPixelColour (x, y))) < 3.0)
                continue;
            for (const auto beside :
                 { juce::Point<int> (x - 1, y), juce::Point<int> (x + 1, y), juce::Point<int> (x, y - 1), juce::Point<int> (x, y + 1) })
                if (juce::isPositiveAndBelow (beside.x, shown.width) && juce::isPositiveAndBelow (beside.y, shown.height)
                    && ! paint.isText (beside.x, beside.y) && ratio (here, luminance (shown.getPixelColour (beside.x, beside.y))) < 1.3)
                {
                    lost.push_back ({ x, y });
                    break;
                }
        }
    return lost;
}
} // namespace

// A bar's value reads whole wherever its fill ends: the part of each glyph over the fill in one
// colour, the part over the background in another, so that every pixel a glyph covers (half or
// more, at the colour its glyph paints there) reads at WCAG's 4.5:1 against what lies under it
// (a glyph drawn whole in the fill's text colour vanished where it stood over the background:
// Base Hz at 110 read "10.00"). Each stroke keeps its edges too, where the fill's end runs beside
// it: no position leaves 4 or more text pixels without one (Base Hz at 110 read "ı10.00", its
// first stem dark on the fill's last pixel beside the black ground). Its thumb (horizontal) or cap
// (vertical) keeps apart from the glyphs, and a mark that reaches the text's rows stands there
// whole, never as a stub beside the digits. Every bar in every slot colour, at the positions of
// barPositions, at each common size.
TEST (EditorFit, BarValuesReadWholeOnBothSidesOfTheFill)
{
    test::EditorRig rig;
    auto& editor = *rig.editor;
    int crossings = 0, looks = 0, judged = 0, edgesLost = 0;
    for (const auto size : playerSizes (editor))
    {
        SCOPED_TRACE (juce::String (size.x) + " x " + juce::String (size.y));
        editor.setSize (size.x, size.y);
        std::set<juce::String> swept;
        forEachView (rig, [&] (const juce::String& view) {
            for (const auto& s : shownControls (editor))
            {
                auto* bar = dynamic_cast<juce::Slider*> (s.control);
                if (bar == nullptr
                    || (bar->getSliderStyle() != juce::Slider::LinearHorizontal
                        && bar->getSliderStyle() != juce::Slider::LinearBarVertical))
                    continue;
                const auto track = bar->findColour (juce::Slider::trackColourId);
                if (! swept.insert (sweepKey (*bar) + "|" + track.toDisplayString (true)).second)
                    continue;
                const auto horizontal = bar->getSliderStyle() == juce::Slider::LinearHorizontal;
                const auto thumb = track.brighter (0.4f);
                for (const auto position : barPositions (*bar))
                {
                    AtPosition at (*bar, position);
                    const test::TextPaint paint (*bar);
                    ++judged;
                    const auto name = view + ": " + describe (*bar) + " in " + track.toDisplayString (false) + " at "
                                      + juce::String (position, 3) + " '"
                                      + (horizontal ? juce::String (bar->getValue(), 2)
                                                    : Fit::verticalBarText (bar->getValue(), bar->getTextValueSuffix()))
                                      + "'";
                    std::vector<juce::Point<int>> marks;
                    for (int y = 0; y < paint.withoutText.getHeight(); ++y)
                        for (int x = 0; x < paint.withoutText.getWidth(); ++x)
                            if (test::near (paint.withoutText.getPixelAt (x, y), thumb, 2))
                                marks.push_back ({ x, y });
                    EXPECT_GT (paint.distanceToText (marks), apart) << name;
                    EXPECT_GE (paint.smallestDigitHeight(), 7) << name;

                    // Every pixel a glyph covers half or more, judged at the colour its glyph paints
                    // there: a thin stem of small digits may cover no pixel wholly.
                    const auto covered = paint.coveredPixels (0.5f);
                    looks += covered.empty() ? 0 : 1;
                    auto worst = 21.0;
                    juce::Point<int> worstAt;
                    std::set<juce::uint32> under;
                    int textTop = paint.whole.getHeight(), textBottom = -1;
                    for (const auto& p : covered)
                    {
                        const auto background = juce::Colours::black.overlaidWith (paint.withoutText.getPixelAt (p.x, p.y));
                        under.insert (background.getARGB());
                        const auto ratio = test::contrastRatio (paint.inkAtFullCover (p.x, p.y), background);
                        if (ratio < worst)
                            worst = ratio, worstAt = p;
                        textTop = juce::jmin (textTop, p.y);
                        textBottom = juce::jmax (textBottom, p.y);
                    }
                    EXPECT_GE (worst, 4.5) << name << " at pixel " << worstAt.toString() << ": "
                                           << paint.inkAtFullCover (worstAt.x, worstAt.y).toDisplayString (true) << " on "
                                           << paint.withoutText.getPixelAt (worstAt.x, worstAt.y).toDisplayString (true);
                    crossings += under.size() > 1 ? 1 : 0;

                    const auto lost = strokesWithoutEdge (paint);
                    edgesLost += lost.size() >= 4 ? 1 : 0;
                    EXPECT_LT (lost.size(), 4u)
                        << name << ": " << lost.size() << " text pixels without an edge, the first at " << lost.front().toString();

                    // A mark in the text's rows covers all of them, in each of its columns.
                    std::map<int, int> rowsLevelWithText;
                    for (const auto& m : marks)
                        if (m.y >= textTop && m.y <= textBottom)
                            ++rowsLevelWithText[m.x];
                    for (const auto& [x, rows] : rowsLevelWithText)
                        EXPECT_EQ (rows, textBottom - textTop + 1) << name << ": a piece of mark beside the text at x = " << x;
                }
            }
        });
        EXPECT_GT (swept.size(), 10u);
    }
    // Every look has pixels to judge, and enough of them put the fill's end under the text to show the two colours meet well.
    EXPECT_EQ (looks, judged);
    EXPECT_GT (crossings, 100);
    std::cout << looks << " of " << judged << " looks had pixels to judge, " << crossings << " with the fill's end under the text, "
              << edgesLost << " lost a stroke's edge\n";
}

// Every capital and digit the editor shows, in every view at each of those sizes, is 7 px tall
// or more, measured on the pixels: the captions under a long row of knobs (whole, too), the
// values in the knobs, the letters on the equaliser's handles, the headings. Writes each view's
// picture at each size for a person to look at.
TEST (EditorFit, NoTextUnderSevenPixelsAtAnyCommonSize)
{
    test::EditorRig rig;
    auto& editor = *rig.editor;
    const juce::String capitalsAndDigits ("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    for (const auto size : playerSizes (editor))
    {
        SCOPED_TRACE (juce::String (size.x) + " x " + juce::String (size.y));
        editor.setSize (size.x, size.y);
        int smallest = 100, glyphs = 0;
        forEachView (rig, [&] (const juce::String& view) {
            if (! isPicturedView (view))
                return;
            const test::TextPaint paint (editor);
            test::writeSnapshot (paint.whole, pictureName (view, size));
            // A knob's name, at the size that keeps it legible, stays whole (no ellipsis).
            for (const auto& shown : shownControls (editor))
                if (isKnob (*shown.control) && (bool) shown.control->getProperties().getWithDefault ("showLabel", false))
                {
                    const auto geometry = Fit::knobGeometry (shown.control->getLocalBounds(), true);
                    EXPECT_LE (juce::Font (geometry.labelFontHeight).getStringWidthFloat (shown.control->getName()),
                               geometry.labelArea.getWidth())
                        << view << ": " << describe (*shown.control);
                }
            std::set<juce::Component*> reported;
            for (const auto& glyph : paint.glyphs)
            {
                if (! test::TextPaint::standsFor (glyph, capitalsAndDigits))
                    continue;
                const auto rows = paint.inkRows (glyph);
                if (rows == 0)
                    continue; // under something drawn after it
                ++glyphs;
                smallest = juce::jmin (smallest, rows);
                juce::Component* where = &editor;
                for (bool deeper = true; deeper;)
                {
                    deeper = false;
                    for (auto* child : where->getChildren())
                        if (child->isVisible() && test::boundsIn (*child, editor).contains (glyph.outline.getCentre().roundToInt()))
                        {
                            where = child;
                            deeper = true;
                            break;
                        }
                }
                if (rows < 7 && reported.insert (where).second)
                    ADD_FAILURE() << view << ": text " << rows << " px tall at " << glyph.outline.toString() << " in " << describe (*where);
            }
        });
        EXPECT_GT (glyphs, 1000);
        std::cout << size.x << " x " << size.y << ": smallest capital or digit " << smallest << " px\n";
    }
}

// A larger window gives its room to what was small before the Level knob grows: no slot's
// Level knob is wider than a knob of its row. The Modulation table reaches the page's right
// edge (its LFO rows stopped at 1002 px of 1600), and the wavetable's boxes stand one under the
// other in its column (a tall slot opened an empty band above "Mode"). At each common size.
TEST (EditorFit, LargerWindowsFillTheirRoom)
{
    test::EditorRig rig;
    auto& editor = *rig.editor;
    auto& state = rig.processor.apvts;
    for (const auto size : playerSizes (editor))
    {
        SCOPED_TRACE (juce::String (size.x) + " x " + juce::String (size.y));
        editor.setSize (size.x, size.y);

        for (int type = 0; type < 6; ++type)
            for (auto& slot : editor.resonatorSlots)
            {
                test::setParameter (state, slot->prefix + "_type", (float) type);
                for (auto* knob : test::descendantsOf<qorl::QorlSlider> (*slot->panels[(size_t) type]))
                    EXPECT_LE (slot->levelKnob->getWidth(), knob->getWidth() + 1) << slot->prefix << " type " << type;
            }

        const auto page = editor.modulationTab->getLocalBounds().reduced (layout::pageMargin);
        for (auto& row : editor.modulationTab->rows)
        {
            auto* last = row.isEnvelope() ? row.envelopeControls().back() : row.lfoControls().back();
            EXPECT_GE (last->getRight(), page.getRight() - 2 * layout::controlInset - 6) << row.indexLabel.getText();
        }

        test::setParameter (state, "src0_type", 1.0f);
        auto* wavetable = dynamic_cast<WavetableOscSourceComponent*> (editor.sourceSlots[0]->panels[0].get());
        ASSERT_NE (wavetable, nullptr);
        EXPECT_EQ (wavetable->modeLabel.getY(), wavetable->waveBox.getBottom());
        EXPECT_EQ (wavetable->waveLabel.getY(), editor.sourceSlots[0]->typeBox.getBottom() - layout::slot::margin);
    }
}

// The equaliser graph's frequency names and the reverb's room names read as large as the knobs'
// digits at the default size.
TEST (EditorFit, GraphLabelsAndRoomNamesAreLargeEnough)
{
    test::EditorRig rig;
    auto& editor = *rig.editor;
    editor.tabs.setCurrentTabIndex (3);
    editor.effectsTab->select (0);
    const auto floor = digitFloor ({ layout::editor::defaultWidth, layout::editor::defaultHeight });

    test::setParameter (rig.processor.apvts, "bus_fx0_type", 3.0f);
    auto* eq = dynamic_cast<EqualizerComponent*> (editor.effectsTab->shownPanel());
    ASSERT_NE (eq, nullptr);
    // The axis names along the foot; the band handles (at 0 dB, mid-height) carry their own
    // small letters inside the handle.
    test::TextPaint graph (eq->graph);
    const auto foot = (float) (eq->graph.getHeight() - layout::effectPanel::axisLabelBottom - 2);
    std::erase_if (graph.glyphs, [foot] (const test::TextPaint::Glyph& glyph) { return glyph.outline.getY() < foot; });
    EXPECT_EQ (graph.glyphs.size(), 8u) << "100, 1k, 10k";
    EXPECT_GE (graph.smallestDigitHeight(), floor);
    // Their outlines too: the row count takes a row that an anti-aliased edge half fills, so a
    // digit 6.5 px tall could count 7 rows.
    for (const auto& glyph : graph.glyphs)
        EXPECT_GE (glyph.outline.getHeight(), (float) floor) << glyph.outline.toString();

    test::setParameter (rig.processor.apvts, "bus_fx0_type", 9.0f);
    auto* reverb = dynamic_cast<ConvolReverbComponent*> (editor.effectsTab->shownPanel());
    ASSERT_NE (reverb, nullptr);
    for (int item = 0; item < reverb->impulseBox.getNumItems(); ++item)
    {
        reverb->impulseBox.setSelectedItemIndex (item, juce::dontSendNotification);
        const test::TextPaint name (reverb->impulseBox);
        EXPECT_GE (name.smallestGlyphHeight ("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"), floor) << reverb->impulseBox.getText();
    }
}
