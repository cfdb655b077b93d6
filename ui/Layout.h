#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The editor's layout vocabulary: every size and gap a tab, slot, panel or the bottom bar is laid
// out with, named once here, and one way of carving an area into rows and columns. A number that
// two places must agree on (a slot's title over the wavetable panel's boxes, a cell over its
// knob) then cannot drift apart, and what fits where can be tested from the names.
namespace layout
{
//==============================================================================
// Shared by everything.
inline constexpr int pageMargin = 8;   // a tab page's edge to what it holds
inline constexpr int controlInset = 2; // a cell's edge to the control drawn in it
inline constexpr int frameInset = 2;   // a component's edge to the rounded frame it paints
inline constexpr float frameCorner = 4.0f;
inline constexpr int comboHeight = 24;   // a choice box, or a bar in a row of them
inline constexpr int captionHeight = 14; // a one-line label over a control
inline constexpr int titleHeight = 18;   // a slot's name, a heading row
// A knob before a row of knobs takes this fraction of the row's width (1 / n).
inline constexpr int leadingKnobShare = 10;

// The window.
namespace editor
{
inline constexpr int defaultWidth = 1280;
inline constexpr int defaultHeight = 700;
// The smallest window in which every control of every tab is whole, apart and large enough to
// read and work (the editor's fit tests hold it to that); hosts cannot shrink it further.
inline constexpr int minWidth = 1056;
inline constexpr int minHeight = 670;
// No practical limit: a host's largest window.
inline constexpr int maxSize = 16384;
} // namespace editor

// The tabs' slots, stacked on the Sources and Resonators pages.
namespace slot
{
inline constexpr int minHeight = 110; // below it the last slots get nothing
inline constexpr int gap = 6;         // between two slots, half above and half below each
inline constexpr int margin = 6;      // a slot's frame to its controls
// The left columns hold the type boxes: wide enough for the longest type ("Wavetable",
// "Membrane rect.") in a font a player reads easily.
inline constexpr int sourceColumn = 110;
inline constexpr int sourceTitleHeight = 20;
inline constexpr int resonatorColumn = 140;
inline constexpr int toggleHeight = 22;
inline constexpr int meterWidth = 10;
inline constexpr int meterInsetX = 1;
} // namespace slot

// The strip below the tabs.
namespace bottomBar
{
inline constexpr int height = 100;
inline constexpr int marginX = 8;
inline constexpr int marginY = 6;
inline constexpr int knobWidth = 88;
inline constexpr int buttonColumn = 38;
inline constexpr int buttonSize = 30;
inline constexpr int buttonGap = 4;
inline constexpr int logoPadding = 6;
inline constexpr int meterMarginX = 10;
inline constexpr int meterMarginY = 4;
inline constexpr int meterLabelWidth = 24;
inline constexpr int meterRowInset = 1; // above and below each channel's meter
} // namespace bottomBar

// The Modulation tab's table: the fixed columns, then the slot's settings.
namespace modulation
{
inline constexpr int headerHeight = titleHeight;
inline constexpr int headingHeight = 16; // the heading text within the header
inline constexpr int minRowHeight = 22;
inline constexpr int numberWidth = 24;
// The module and param boxes hold the longest group and target names whole ("Resonator 0",
// "master_fx0_Delay Del Cross Feedback"); an LFO's settings still fit beside them in the
// smallest window.
inline constexpr int typeWidth = 90;
inline constexpr int moduleWidth = 130;
inline constexpr int paramWidth = 270;
inline constexpr int settingsHeadingWidth = 400;
// An LFO's shape, rate, sync, sync rate and depth.
inline constexpr int lfoWidths[] = { 90, 120, 60, 90, 120 };
// An envelope's six controls share the settings; none narrower than this.
inline constexpr int envelopeControls = 6;
inline constexpr int minEnvelopeWidth = 40;
} // namespace modulation

// The Matrix tab's grid: column names above, row names at the left.
namespace matrix
{
inline constexpr int headerHeight = titleHeight;
inline constexpr int rowLabelWidth = 46;
inline constexpr int knobInset = 3; // a cell's edge to its knob
inline constexpr int meterHeight = 7;
} // namespace matrix

// The Effects tab: the chains' slots in a column at the left, the shown panel on a card right of it.
namespace effectsTab
{
inline constexpr int slotColumnWidth = 204;
inline constexpr int columnGap = 16;
inline constexpr int columnShade = 5;  // the shade behind the column reaches this far beyond it
inline constexpr int dividerInset = 4; // the divider stands this far left of the panel area
inline constexpr int headingGap = 4;
inline constexpr int rowHeight = 26;
inline constexpr int rowGap = 3;
inline constexpr int typeBoxWidth = 175;
inline constexpr int buttonWidth = 26;
inline constexpr int chainGap = 6;    // after the send chain's slots
inline constexpr int sendGap = 14;    // after the send level, before the master chain
inline constexpr int cardMargin = 14; // the card painted behind a panel reaches this far beyond it
inline constexpr float cardCorner = 8.0f;
} // namespace effectsTab

// Flex-item margins in pixels, in the order left, right, top, bottom.
struct Margins
{
    float left = 0.0f, right = 0.0f, top = 0.0f, bottom = 0.0f;

    static constexpr Margins all (float m) { return { m, m, m, m }; }
    static constexpr Margins sides (float left, float right) { return { left, right, 0.0f, 0.0f }; }
    static constexpr Margins aboveBelow (float top, float bottom) { return { 0.0f, 0.0f, top, bottom }; }
};

// The effect panels: their proportions are the FlexBox weights in each panel's resized(); every
// pixel between their controls is one of these.
namespace effectPanel
{
inline constexpr int inset = 5; // a panel's edge to its outer column
// Gaps between neighbouring controls, from the finest to the widest.
inline constexpr float hairGap = 2.0f;
inline constexpr float tightGap = 4.0f;
inline constexpr float gap = 5.0f;
inline constexpr float looseGap = 8.0f;
inline constexpr float wideGap = 10.0f;
inline constexpr float widestGap = 15.0f;
// The header row: a gap above it and a wider one below, or a looser one on the shorter panels.
inline constexpr Margins headerMargins = Margins::aboveBelow (gap, wideGap);
inline constexpr Margins shortHeaderMargins = Margins::aboveBelow (gap, looseGap);
// A choice box at the header's right, off the title.
inline constexpr Margins headerBoxMargins = Margins::sides (tightGap, tightGap);

// The equaliser's response graph and the plots of the reverb and cabinet.
inline constexpr float graphCorner = 6.0f;
inline constexpr float plotInset = 2.0f;
// A band's handle on the graph, holding its letter as tall as a knob's digits.
inline constexpr float handleSize = 18.0f;
inline constexpr float handleFontHeight = 12.0f;
// The frequency names along the graph's foot: off their grid line, above the bottom edge, in
// digits as tall as a knob's (7.5 px).
inline constexpr int axisLabelOffset = 3;
inline constexpr int axisLabelWidth = 28;
inline constexpr int axisLabelHeight = 14;
inline constexpr int axisLabelBottom = 16;
inline constexpr float axisLabelFontHeight = 12.0f;
} // namespace effectPanel

//==============================================================================
// What is left of an area as pieces are cut from its edges. A cut takes what it asks for or, when
// less is left, all of it: a small window squeezes the last pieces to nothing instead of letting
// them overlap or spill out.
class Carver
{
public:
    explicit Carver (juce::Rectangle<int> area) : remaining (area) {}

    juce::Rectangle<int> top (int height) { return remaining.removeFromTop (juce::jmax (0, height)); }
    juce::Rectangle<int> bottom (int height) { return remaining.removeFromBottom (juce::jmax (0, height)); }
    juce::Rectangle<int> left (int width) { return remaining.removeFromLeft (juce::jmax (0, width)); }
    juce::Rectangle<int> right (int width) { return remaining.removeFromRight (juce::jmax (0, width)); }

    // Gaps: cut and thrown away.
    void skipTop (int height) { top (height); }
    void skipLeft (int width) { left (width); }

    juce::Rectangle<int> rest() const noexcept { return remaining; }

private:
    juce::Rectangle<int> remaining;
};

// Cell index of count equal cells across area, each area.getWidth() / count wide (at least 1),
// the remainder left empty at the right; cells past the width are empty.
juce::Rectangle<int> equalColumn (juce::Rectangle<int> area, int index, int count);

// Cell index of count equal rows down area, the last ones empty when the height runs out first:
// each gets max(minHeight, height / count) while the height lasts.
juce::Rectangle<int> stackedRow (juce::Rectangle<int> area, int index, int count, int minHeight);
} // namespace layout
