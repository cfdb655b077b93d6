#include "PanelInspection.h"

#include "engine/BrisquellAudioProcessor.h"
#include "ui/BrisquellTheme.h"
#include "ui/tabs/FeedbackMatrixComponent.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
struct MatrixFixture
{
    MatrixFixture() : matrix (processor.apvts) { matrix.setBounds (0, 0, 1262, 550); }

    BrisquellAudioProcessor processor;
    FeedbackMatrixComponent matrix;
};
} // namespace

// 4 rows of 8 routing knobs (no resonator feeds itself) plus level, pan and send: each knob
// bound to its own parameter, coloured by its row.
TEST (MatrixTab, FortyFourKnobsEachOnItsOwnParameter)
{
    MatrixFixture f;
    const auto knobs = test::descendantsOf<qorl::QorlSlider> (f.matrix);
    EXPECT_EQ (knobs.size(), 44u);

    for (int r = 0; r < 4; ++r)
    {
        const auto row = juce::String (r);
        std::vector<std::pair<qorl::QorlSlider*, juce::String>> expected;
        for (int c = 0; c < 9; ++c)
        {
            auto* knob = f.matrix.cellKnobs[(size_t) r][(size_t) c].get();
            auto* meter = f.matrix.cellMeters[(size_t) r][(size_t) c].get();
            if (c == 4 + r)
            {
                EXPECT_TRUE (knob == nullptr && meter == nullptr) << "self cell " << r;
                continue;
            }
            ASSERT_TRUE (knob != nullptr && meter != nullptr) << r << "," << c;
            expected.push_back ({ knob, "mtx_g_" + row + "_" + juce::String (c) });
            EXPECT_EQ (meter->colour, FeedbackMatrixComponent::columnColour (c));
            EXPECT_EQ (knob->getProperties()["centralValue"], juce::var (0.0));
        }
        expected.push_back ({ f.matrix.levelKnobs[(size_t) r].get(), "mtx_level_" + row });
        expected.push_back ({ f.matrix.panKnobs[(size_t) r].get(), "mtx_pan_" + row });
        expected.push_back ({ f.matrix.sendKnobs[(size_t) r].get(), "mtx_send_" + row });

        for (auto& [knob, id] : expected)
        {
            EXPECT_EQ (knob->getName(), id);
            EXPECT_FALSE (knob->getProperties()["showLabel"]) << id;
            EXPECT_EQ (knob->findColour (juce::Slider::trackColourId), BrisquellTheme::resonatorColour (r)) << id;
            EXPECT_EQ (test::parametersMovedBy (f.processor, [&] { test::turn (*knob); }), juce::StringArray { id });
        }
        EXPECT_EQ (f.matrix.levelMeters[(size_t) r]->colour, BrisquellTheme::resonatorColour (r));
    }

    EXPECT_EQ (FeedbackMatrixComponent::columnColour (0), BrisquellTheme::sourceColour (0));
    EXPECT_EQ (FeedbackMatrixComponent::columnColour (7), BrisquellTheme::resonatorColour (3));
    EXPECT_EQ (FeedbackMatrixComponent::columnColour (8), juce::Colour (0xffb8a040));
}

TEST (MatrixTab, GridLayout)
{
    MatrixFixture f;
    // cw 100, rowH 129: content 6 px smaller than the cell, meters 7 px high over the knob.
    EXPECT_EQ (f.matrix.cellKnobs[1][2]->getBounds(), juce::Rectangle<int> (257, 165, 94, 116));
    EXPECT_EQ (f.matrix.cellMeters[1][2]->getBounds(), juce::Rectangle<int> (257, 158, 94, 7));
    EXPECT_EQ (f.matrix.panKnobs[0]->getBounds(), juce::Rectangle<int> (1057, 29, 94, 123));
    EXPECT_EQ (f.matrix.levelMeters[3]->getBounds(), juce::Rectangle<int> (957, 416, 94, 7));
    EXPECT_EQ (f.matrix.sendKnobs[3]->getBounds(), juce::Rectangle<int> (1157, 423, 94, 116));
    EXPECT_EQ (f.matrix.cellBounds (0, 4), juce::Rectangle<int> (454, 26, 100, 129));

    f.matrix.setBounds (0, 0, 10, 10);
    for (auto* c : test::descendantsOf<juce::Component> (f.matrix))
        EXPECT_TRUE (c->getWidth() >= 0 && c->getHeight() >= 0);
}

TEST (MatrixTab, MeterFormulas)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float value, level, db;
    };
    // A cell: the column's level moved by 66 |v| - 60 dB; the phase sign does not matter.
    const Case cells[] = {
        { 1.0f, 0.5f, -0.0206f },   { -1.0f, 0.5f, -0.0206f },   { 0.5f, 0.5f, -33.0206f }, { 0.5f, 1.0f, -27.0f },
        { 0.0001f, 1.0f, -100.0f }, { -0.0001f, 1.0f, -100.0f }, { 0.5f, 0.0f, -100.0f },   { 0.5f, -1.0f, -100.0f },
        { 0.1f, 1e-5f, -100.0f },   { 0.5f, nan, -100.0f },      { 0.5f, inf, -100.0f },
    };
    for (const auto& c : cells)
        EXPECT_NEAR (FeedbackMatrixComponent::cellMeterDb (c.value, c.level), c.db, 1e-3) << c.value << " at " << c.level;

    // Level and send: the resonator's own level moved by the knob's dB, silent at -59.9 and below.
    const Case outputs[] = {
        { 0.0f, 0.5f, -6.0206f }, { 6.0f, 1.0f, 6.0f },    { -60.0f, 1.0f, -100.0f }, { -59.9f, 1.0f, -100.0f },
        { -59.8f, 1.0f, -59.8f }, { 0.0f, 0.0f, -100.0f }, { 0.0f, nan, -100.0f },    { 0.0f, inf, -100.0f },
    };
    for (const auto& c : outputs)
        EXPECT_NEAR (FeedbackMatrixComponent::outputMeterDb (c.value, c.level), c.db, 1e-3) << c.value << " at " << c.level;
}

// The meters follow the knob values and the processor's levels; the timer repaints only the
// meters whose level moved.
TEST (MatrixTab, MetersFollowKnobsAndLevelsRepaintingOnlyChanges)
{
    MatrixFixture f;
    EXPECT_EQ (f.matrix.refreshMeters(), 0) << "no level function yet";
    EXPECT_EQ (f.matrix.cellMeters[0][0]->levelDb, -100.0f);

    std::array<float, 9> levels;
    levels.fill (0.5f);
    f.matrix.levelSource = [&] (int i) { return levels[(size_t) i]; };
    test::setParameter (f.processor.apvts, "mtx_g_1_2", -0.5f);
    test::setParameter (f.processor.apvts, "mtx_send_2", 0.0f);

    // The cell at row 1 column 2, four level meters and the send of row 2; the other cells
    // stay silent at gain 0 and the other sends at their -60 dB default.
    EXPECT_EQ (f.matrix.refreshMeters(), 6);
    EXPECT_NEAR (f.matrix.cellMeters[1][2]->levelDb, -33.0206f, 1e-3);
    EXPECT_EQ (f.matrix.cellMeters[0][2]->levelDb, -100.0f);
    EXPECT_NEAR (f.matrix.levelMeters[3]->levelDb, -6.0206f, 1e-3);
    EXPECT_NEAR (f.matrix.sendMeters[2]->levelDb, -6.0206f, 1e-3);
    EXPECT_EQ (f.matrix.sendMeters[1]->levelDb, -100.0f);

    EXPECT_EQ (f.matrix.refreshMeters(), 0);

    // Column 2 moves: only its one sounding cell; resonator 3 moves: its level meter.
    levels[2] = 0.25f;
    levels[7] = 0.25f;
    EXPECT_EQ (f.matrix.refreshMeters(), 2);
    EXPECT_NEAR (f.matrix.levelMeters[3]->levelDb, -12.0412f, 1e-3);

    // The column index is the meter index: row 0 column 8 reads the send return.
    test::setParameter (f.processor.apvts, "mtx_g_0_8", 1.0f);
    levels[8] = 0.125f;
    f.matrix.refreshMeters();
    EXPECT_NEAR (f.matrix.cellMeters[0][8]->levelDb, 20.0f * std::log10 (0.125f) + 6.0f, 1e-3);
}

TEST (MatrixTab, PaintsHeadersShadedSelfCellsAndSeparator)
{
    MatrixFixture f;
    juce::Image image (juce::Image::ARGB, 1262, 550, true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff202030));
        f.matrix.paintEntireComponent (g, true);
    }
    const auto background = juce::Colour (0xff202030);
    const auto shaded = background.interpolatedWith (juce::Colours::black, 0.4f);
    // A self cell's free corner is shaded, the same corner of its neighbour is not.
    EXPECT_TRUE (image.getPixelAt (456, 28).getBrightness() < background.getBrightness() - 0.03f);
    EXPECT_NEAR (image.getPixelAt (456, 28).getRed(), shaded.getRed(), 2);
    EXPECT_EQ (image.getPixelAt (356, 28), background);
    EXPECT_NEAR (image.getPixelAt (756, 26 + 3 * 129 + 2).getRed(), shaded.getRed(), 2) << "row 3, column 7";

    // The separator is one pixel column at x = 954 over the grid.
    EXPECT_GT (image.getPixelAt (954, 300).getBrightness(), background.getBrightness() + 0.1f);
    EXPECT_EQ (image.getPixelAt (955, 300), background);

    // Each routing column's header is written in its colour: its brightest pixel is that
    // colour (the rest of the text is that colour blended into the background).
    for (int j = 0; j < 9; ++j)
    {
        juce::Colour brightest = background;
        for (int y = 8; y < 26; ++y)
            for (int x = 54 + j * 100; x < 154 + j * 100; ++x)
                if (image.getPixelAt (x, y).getPerceivedBrightness() > brightest.getPerceivedBrightness())
                    brightest = image.getPixelAt (x, y);
        const auto colour = FeedbackMatrixComponent::columnColour (j);
        EXPECT_NEAR (brightest.getRed(), colour.getRed(), 24) << "header " << j;
        EXPECT_NEAR (brightest.getGreen(), colour.getGreen(), 24) << "header " << j;
        EXPECT_NEAR (brightest.getBlue(), colour.getBlue(), 24) << "header " << j;
    }
}
