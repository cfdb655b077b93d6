/*
 * Draws and drives the feedback matrix tab as a grid of knobs bound to state's parameters by id,
 * with no knob or meter in a self cell. Each row's accent colour tints its knobs and its level and
 * send meters; routing meters take their column's colour. The grid geometry comes from gridArea,
 * and cellBounds serves both resized and paint. After construction a 33 ms timer calls
 * refreshMeters, which reads levelSource once per column and repaints only meters whose dB moved.
 */
#include "ui/tabs/FeedbackMatrixComponent.h"

#include "core/EngineMath.h"
#include "modules/resonators/FeedbackMatrix.h"
#include "ui/BrisquellTheme.h"
#include "ui/Layout.h"

#include <cmath>

namespace
{
// The meters' reading for silence, below their -48 dB scale.
constexpr float silenceDb = brisquell::effectFloorDb;
const juce::Colour sendReturnColour { 0xffb8a040 };

std::unique_ptr<qorl::VuMeterComponent> makeMeter (juce::Colour colour)
{
    // Meters are built here but placed by resized; the -48 to 0 range matches the scale that
    // silenceDb sits below.
    auto meter = std::make_unique<qorl::VuMeterComponent>();
    meter->horizontal = true;
    meter->colour = colour;
    meter->minDb = -48.0f;
    meter->maxDb = 0.0f;
    // The tab's timer repaints it when its level changes.
    meter->stopTimer();
    return meter;
}

// Non-finite input (NaN or infinity from the audio thread) reads as silence rather than reaching
// the dB conversion; silenceDb is also passed as the floor argument.
float linearToMeterDb (float linear)
{
    return std::isfinite (linear) ? brisquell::gainToDecibels (linear, silenceDb) : silenceDb;
}

// Repaints a meter only when its level moved, so a steady matrix costs no drawing.
bool setMeterLevel (qorl::VuMeterComponent& meter, float db)
{
    // An exact float compare: a meter fed the same dB twice, as a steady input gives, is not
    // repainted the second time.
    if (db == meter.levelDb)
        return false;
    meter.levelDb = db;
    meter.repaint();
    return true;
}
} // namespace

FeedbackMatrixComponent::FeedbackMatrixComponent (juce::AudioProcessorValueTreeState& stateToUse) : state (stateToUse)
{
    // Twelve headers, one per grid column: S0-S3, R0-R3, then Fx, Lvl, Pan, Snd for columns 8 to
    // 11.
    for (int i = 0; i < 4; ++i)
        columnLabels.add ("S" + juce::String (i));
    for (int i = 0; i < 4; ++i)
        columnLabels.add ("R" + juce::String (i));
    columnLabels.addArray ({ "Fx", "Lvl", "Pan", "Snd" });
    for (int i = 0; i < numRows; ++i)
        rowLabels.add ("R" + juce::String (i));

    for (int r = 0; r < numRows; ++r)
    {
        // Column 4 + r is left empty, so cellKnobs and cellMeters hold null there and every later
        // use checks for it.
        for (int c = 0; c < numRouteColumns; ++c)
            if (! isSelfCell (r, c))
                cellKnobs[(size_t) r][(size_t) c] = makeKnob (FeedbackMatrix::gainId (r, c), true);

        // Level and send are one-sided, so only routing gains and pan are built centred.
        levelKnobs[(size_t) r] = makeKnob (FeedbackMatrix::levelId (r), false);
        panKnobs[(size_t) r] = makeKnob (FeedbackMatrix::panId (r), true);
        sendKnobs[(size_t) r] = makeKnob (FeedbackMatrix::sendId (r), false);

        const auto accent = BrisquellTheme::resonatorColour (r);
        // Takes a raw pointer so the self cell's null knob in the loop below is skipped.
        const auto colourKnob = [accent] (qorl::QorlSlider* knob) {
            if (knob == nullptr)
                return;
            knob->setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (0xff2b2b2b));
            knob->setColour (juce::Slider::rotarySliderOutlineColourId, accent.darker (1.6f));
            knob->setColour (juce::Slider::trackColourId, accent);
            knob->setColour (juce::Slider::thumbColourId, accent.brighter (0.4f));
        };
        for (auto& knob : cellKnobs[(size_t) r])
            colourKnob (knob.get());
        colourKnob (levelKnobs[(size_t) r].get());
        colourKnob (panKnobs[(size_t) r].get());
        colourKnob (sendKnobs[(size_t) r].get());

        for (int c = 0; c < numRouteColumns; ++c)
        {
            if (isSelfCell (r, c))
                continue;
            auto& meter = cellMeters[(size_t) r][(size_t) c];
            // A routing meter takes its source column's colour, while the level and send meters
            // below take the row's accent.
            meter = makeMeter (meterColour (c));
            addAndMakeVisible (*meter);
        }
        levelMeters[(size_t) r] = makeMeter (accent);
        addAndMakeVisible (*levelMeters[(size_t) r]);
        sendMeters[(size_t) r] = makeMeter (accent);
        addAndMakeVisible (*sendMeters[(size_t) r]);
    }

    // Every 33 ms, about 30 refreshes a second.
    startTimer (33);
}

FeedbackMatrixComponent::~FeedbackMatrixComponent()
{
    // Stopped first so no timer callback runs while the knobs are detached and destroyed.
    stopTimer();
    // Self cells hold no knob, hence the null check; the level, pan and send arrays are full for
    // every row.
    for (auto& row : cellKnobs)
        for (auto& knob : row)
            if (knob != nullptr)
                knob->setLookAndFeel (nullptr);
    for (auto* column : { &levelKnobs, &panKnobs, &sendKnobs })
        for (auto& knob : *column)
            knob->setLookAndFeel (nullptr);
}

std::unique_ptr<qorl::QorlSlider> FeedbackMatrixComponent::makeKnob (const juce::String& parameterId, bool centred)
{
    // Named by its id; no name is drawn, the grid's headers say what each knob is.
    auto knob = std::make_unique<qorl::QorlSlider> (state, parameterId, parameterId);
    knob->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    if (centred)
        knob->getProperties().set ("centralValue", 0.0);
    knob->setLookAndFeel (&lookAndFeel);
    addAndMakeVisible (*knob);
    return knob;
}

// Columns 0-3 take source colours, 4-7 resonator colours, 8 the send return colour; 9, 10 and 11
// (level, pan, send) fall to the translucent white.
juce::Colour FeedbackMatrixComponent::columnColour (int column)
{
    if (column < 4)
        return BrisquellTheme::sourceColour (column);
    if (column < 8)
        return BrisquellTheme::resonatorColour (column - 4);
    if (column == 8)
        return sendReturnColour;
    return juce::Colours::white.withAlpha ((juce::uint8) 0xb2);
}

juce::Colour FeedbackMatrixComponent::meterColour (int column)
{
    // Clamped to 0-8 so only routing columns and the send return colour reach a meter.
    return columnColour (juce::jlimit (0, 8, column));
}

float FeedbackMatrixComponent::cellMeterDb (float gainValue, float level)
{
    const auto a = std::abs (gainValue);
    // A gain within 0.0001 of zero is treated as off; the sign only flips the phase, so the meter
    // uses the magnitude.
    if (a <= 0.0001f)
        return silenceDb;
    // The gain the engine and the knob's text give the value.
    return linearToMeterDb (level * brisquell::decibelsToGain (66.0f * a - 60.0f));
}

float FeedbackMatrixComponent::outputMeterDb (float valueDb, float level)
{
    // At or below -59.9 dB the knob counts as off and the meter shows silence regardless of level.
    if (valueDb <= -59.9f)
        return silenceDb;
    // For -6 dB on a resonator at linear level 0.5: about 0.5 * 0.5 = 0.25, so the meter reads
    // about -12 dB.
    return linearToMeterDb (brisquell::decibelsToGain (valueDb) * level);
}

int FeedbackMatrixComponent::refreshMeters()
{
    // Until the editor sets levelSource every meter keeps its last reading and nothing is
    // repainted.
    if (! levelSource)
        return 0;

    // One read per column per tick, so all four rows' meters in a column show the same sample.
    std::array<float, numRouteColumns> levels {};
    for (int c = 0; c < numRouteColumns; ++c)
        levels[(size_t) c] = levelSource (c);

    int repainted = 0;
    for (size_t r = 0; r < (size_t) numRows; ++r)
    {
        for (size_t c = 0; c < (size_t) numRouteColumns; ++c)
            if (cellKnobs[r][c] != nullptr)
                repainted += setMeterLevel (*cellMeters[r][c], cellMeterDb ((float) cellKnobs[r][c]->getValue(), levels[c])) ? 1 : 0;

        // The row's own resonator level (column 4 + r) drives both its level and send meters.
        const auto own = levels[4 + r];
        repainted += setMeterLevel (*levelMeters[r], outputMeterDb ((float) levelKnobs[r]->getValue(), own)) ? 1 : 0;
        repainted += setMeterLevel (*sendMeters[r], outputMeterDb ((float) sendKnobs[r]->getValue(), own)) ? 1 : 0;
    }
    return repainted;
}

void FeedbackMatrixComponent::timerCallback()
{
    refreshMeters();
}

juce::Rectangle<int> FeedbackMatrixComponent::gridArea() const
{
    // The same margin, header height and row label width are measured off in paint, so headers
    // line up with cells.
    layout::Carver area (getLocalBounds().reduced (layout::pageMargin));
    area.skipTop (layout::matrix::headerHeight);
    area.skipLeft (layout::matrix::rowLabelWidth);
    return area.rest();
}

int FeedbackMatrixComponent::columnWidth() const
{
    // Integer division leaves the remainder unused at the right; at least 1 so a tiny window never
    // gives zero-sized cells.
    return juce::jmax (1, gridArea().getWidth() / numColumns);
}

int FeedbackMatrixComponent::rowHeight() const
{
    return juce::jmax (1, gridArea().getHeight() / numRows);
}

juce::Rectangle<int> FeedbackMatrixComponent::cellBounds (int row, int column) const
{
    const auto cw = columnWidth(), rowH = rowHeight();
    const auto grid = gridArea();
    // For a grid at x = 60 with cw = 50, column 9 starts at x = 510.
    return { grid.getX() + column * cw, grid.getY() + row * rowH, cw, rowH };
}

void FeedbackMatrixComponent::resized()
{
    for (int r = 0; r < numRows; ++r)
    {
        // A thin meter over the knob, where the column has one.
        const auto place = [&] (int column, juce::Component* meter, juce::Component& knob) {
            // The meter takes a strip off the top of the inset cell and the knob fills what is
            // left.
            layout::Carver cell (cellBounds (r, column).reduced (layout::matrix::knobInset));
            if (meter != nullptr)
                meter->setBounds (cell.top (layout::matrix::meterHeight));
            knob.setBounds (cell.rest());
        };
        for (int c = 0; c < numRouteColumns; ++c)
            if (auto& knob = cellKnobs[(size_t) r][(size_t) c])
                place (c, cellMeters[(size_t) r][(size_t) c].get(), *knob);
        // Columns 9 to 11 are the output cells; pan has no meter.
        place (9, levelMeters[(size_t) r].get(), *levelKnobs[(size_t) r]);
        place (10, nullptr, *panKnobs[(size_t) r]);
        place (11, sendMeters[(size_t) r].get(), *sendKnobs[(size_t) r]);
    }
}

void FeedbackMatrixComponent::paint (juce::Graphics& g)
{
    g.setFont (12.0f);

    for (int j = 0; j < numColumns; ++j)
    {
        const auto cell = cellBounds (0, j);
        g.setColour (columnColour (j));
        // Uses row 0's cell only for its x and width; y and height come from the header strip
        // above the grid.
        g.drawText (columnLabels[j], cell.withY (layout::pageMargin).withHeight (layout::matrix::headerHeight),
                    juce::Justification::centred);
    }
    for (int r = 0; r < numRows; ++r)
    {
        const auto cell = cellBounds (r, 0);
        g.setColour (BrisquellTheme::resonatorColour (r));
        // Row labels sit left of the grid, in the strip gridArea skipped.
        g.drawText (rowLabels[r], cell.withX (layout::pageMargin).withWidth (layout::matrix::rowLabelWidth), juce::Justification::centred);
    }

    for (int r = 0; r < numRows; ++r)
    {
        for (int c = 0; c < numRouteColumns; ++c)
        {
            const auto cell = cellBounds (r, c);
            // The darkened self cell is a routing gap; its outline is still drawn to keep the grid
            // regular.
            if (isSelfCell (r, c))
            {
                g.setColour (juce::Colours::black.withAlpha (0.4f));
                g.fillRect (cell.reduced (1));
            }
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x14));
            g.drawRect (cell, 1);
        }
    }

    // One pixel column wide, so it stays sharp: between the routing and the row's outputs.
    const auto outputs = cellBounds (numRows - 1, numRouteColumns);
    g.setColour (juce::Colours::white.withAlpha (0.3f));
    // Runs from the top margin, so it also separates the header labels, down to the last row's
    // bottom edge at column 9's left.
    g.fillRect (outputs.getX(), layout::pageMargin, 1, outputs.getBottom() - layout::pageMargin);
}
