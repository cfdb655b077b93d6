#include <gtest/gtest.h>

#include "ResonatorHarness.h"
#include "modules/resonators/BeamStringResonator.h"
#include "modules/resonators/MembraneResonator.h"
#include "modules/resonators/PlateResonator.h"

#include <cmath>
#include <random>

using namespace resonatortest;

TEST (ModalRebuild, FastSinesAndCosinesFollowThePlainOnes)
{
    constexpr int n = 4000;
    std::vector<double> omega (n), s (n), c (n), sRef (n), cRef (n);
    for (int i = 0; i < n; ++i)
        omega[(size_t) i] = juce::MathConstants<double>::pi * (i + 0.5) / n; // 20 Hz to 0.49 x rate lie inside
    ModalResonator::sinCosFast (omega.data(), s.data(), c.data(), n);
    ModalResonator::sinCosReference (omega.data(), sRef.data(), cRef.data(), n);
    for (size_t i = 0; i < (size_t) n; ++i)
    {
        ASSERT_NEAR (s[i], sRef[i], 1.0e-15) << omega[i];
        ASSERT_NEAR (c[i], cRef[i], 1.0e-15) << omega[i];
        // Small sines set the bandwidth of the lowest modes: relative accuracy there too.
        ASSERT_NEAR (s[i] / sRef[i], 1.0, 1.0e-12) << omega[i];
    }

    // Four lanes or two (the processor decides which runs), and counts that leave a
    // remainder: the same bits, so that no processor changes the sound.
    for (const auto count : { n - 1, 127, 3 })
    {
        std::vector<double> sNarrow (n), cNarrow (n);
        ModalResonator::sinCosFast (omega.data() + 1, s.data(), c.data(), count, true);
        ModalResonator::sinCosFast (omega.data() + 1, sNarrow.data(), cNarrow.data(), count, false);
        for (size_t i = 0; i < (size_t) count; ++i)
        {
            ASSERT_EQ (s[i], sNarrow[i]) << count << " " << i;
            ASSERT_EQ (c[i], cNarrow[i]) << count << " " << i;
        }
    }
}

// All modes derived in one pass against deriveMode one at a time, bit for bit, across the
// damping's limits (1e-6 below, 0.99 above), a note of 0 Hz and each type's compensation, in
// the wide form and in the two-wide form alone.
TEST (ModalRebuild, ModesDerivedTogetherEqualTheOneByOneDerivation)
{
    struct Case
    {
        float damping, slope, f0;
    };
    const Case cases[] = {
        { 1.0e-4f, 1.0e-4f, 55.0f }, // held: moderate damping
        { 1.0e-8f, 0.0f, 200.0f },   // all below 1e-6
        { 5.0e-7f, 1.0e-9f, 20.0f }, // rising through 1e-6 in small steps
        { 0.97f, 3.0e-5f, 20.0f },   // rising through 0.99 in small steps
        { 2.0e-3f, 0.05f, 0.0f },    // no note: the damping alone
    };
    PlateResonator plate;
    MembraneResonator membrane;
    BeamStringResonator beam;
    for (ModalResonator* r : { (ModalResonator*) &plate, (ModalResonator*) &membrane, (ModalResonator*) &beam })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.damping) + " " + juce::String (c.slope) + " " + juce::String (c.f0));
            double omega[ModalResonator::maxModes];
            for (int j = 0; j < ModalResonator::maxModes; ++j)
            {
                r->modeFrequencies[j] = 20.0f * std::pow (1.055f, (float) j);
                r->modeGains[j] = std::sin (0.37f * (float) j);
                omega[j] = juce::MathConstants<double>::twoPi * r->modeFrequencies[j] / 48000.0;
            }
            ModalResonator::sinCosFast (omega, r->modeSin, r->modeCos, ModalResonator::maxModes);
            r->damping = c.damping;
            r->slope = c.slope;

            for (int j = 0; j < ModalResonator::maxModes; ++j)
                r->deriveMode (j, c.f0);
            const auto one = r->bank;
            float compensation[ModalResonator::maxModes];
            std::copy (std::begin (r->modeCompensation), std::end (r->modeCompensation), compensation);

            // Counts off the multiples of four leave the last modes to the narrower forms. With
            // the wide form off, the two-wide one makes whole banks, as on a processor
            // without AVX; with AVX it would make only the last one or two modes.
            for (const bool wide : { true, false })
                for (const int count : { ModalResonator::maxModes, ModalResonator::maxModes - 2, ModalResonator::maxModes - 3 })
                {
                    r->wideCoefficients = wide;
                    r->bank.setActiveModes (0); // zeroes every coefficient
                    std::fill (std::begin (r->modeCompensation), std::end (r->modeCompensation), 0.0f);
                    r->deriveModes (count, c.f0);
                    for (int j = 0; j < count; ++j)
                    {
                        SCOPED_TRACE (juce::String (j) + " of " + juce::String (count) + (wide ? " wide" : " two-wide"));
                        ASSERT_EQ (r->bank.g[j], one.g[j]);
                        ASSERT_EQ (r->bank.f[j], one.f[j]);
                        ASSERT_EQ (r->bank.c[j], one.c[j]);
                        ASSERT_EQ (r->bank.amp[j], one.amp[j]);
                        ASSERT_EQ (r->modeCompensation[j], compensation[j]);
                    }
                }
        }
}

namespace
{
// A check that moves only damping or points refreshes the modes in place; its
// coefficients must match a full rebuild of a fresh resonator at the same settings and
// gate. Slot 120 of the bank lies beyond the 100 active modes: only a full rebuild clears
// it, so a value planted there shows which way the check went.
template <typename T>
void expectRefreshMatchesFullRebuild (const char* type, std::initializer_list<std::pair<const char*, float>> moves, float gate)
{
    SCOPED_TRACE (juce::String (type) + " gate " + juce::String (gate));
    const auto prefix = juce::String ("res0_") + type;
    Bound<T> live (prefix), fresh (prefix);
    live.set ("modes", 100.0f);
    live.tune (150.0f);

    // A release moves the gate less than a re-derivation step: the refresh must follow it.
    live.resonator.gate = gate;
    live.resonator.bank.g[120] = 5.0f;
    for (auto [name, value] : moves)
        live.set (name, value);
    live.tune (150.0f);
    EXPECT_EQ (live.resonator.bank.g[120], 5.0f) << "a full rebuild ran";

    fresh.set ("modes", 100.0f);
    for (auto [name, value] : moves)
        fresh.set (name, value);
    fresh.resonator.gate = gate;
    fresh.tune (150.0f);

    auto& a = live.resonator;
    auto& b = fresh.resonator;
    ASSERT_EQ (a.activeModes, b.activeModes);
    for (int j = 0; j < a.activeModes; ++j)
    {
        ASSERT_NEAR (a.bank.g[j], b.bank.g[j], 1.0e-6f * std::max (1.0f, std::abs (b.bank.g[j]))) << j;
        ASSERT_NEAR (a.bank.f[j], b.bank.f[j], 1.0e-6f) << j;
        ASSERT_NEAR (a.bank.c[j], b.bank.c[j], 1.0e-6f) << j;
        ASSERT_NEAR (a.bank.amp[j], b.bank.amp[j], 1.0e-6f * std::max (1.0f, std::abs (b.bank.amp[j]))) << j;
    }
}
} // namespace

TEST (ModalRebuild, DampingOrPointsAloneRefreshAsAFullRebuildWould)
{
    for (auto gate : { 1.0f, 0.998f })
    {
        expectRefreshMatchesFullRebuild<PlateResonator> ("Plate", { { "inX", 0.41f }, { "outY", 0.13f } }, gate);
        expectRefreshMatchesFullRebuild<PlateResonator> ("Plate", { { "resOn", 35.0f }, { "resSlopeOff", 12.0f } }, gate);
        expectRefreshMatchesFullRebuild<MembraneResonator> ("Membrane", { { "inY", 0.77f }, { "resOff", 50.0f } }, gate);
        expectRefreshMatchesFullRebuild<BeamStringResonator> ("BeamString", { { "inPos", 0.33f }, { "resSlopeOn", 20.0f } }, gate);
    }
}

TEST (ModalRebuild, FrequencyMovesStillRebuildFully)
{
    // Aspect, the string/beam blend, tuning and mode count choose and order the modes anew.
    for (auto [name, value] : { std::pair { "aspect", 2.2f }, std::pair { "fine", 0.3f }, std::pair { "modes", 64.0f } })
    {
        Bound<PlateResonator> plate ("res0_Plate");
        plate.set ("modes", 100.0f);
        plate.tune (150.0f);
        plate.resonator.bank.g[120] = 5.0f;
        plate.set (name, value);
        plate.tune (150.0f);
        EXPECT_EQ (plate.resonator.bank.g[120], 0.0f) << name;
    }
    Bound<BeamStringResonator> beam ("res0_BeamString");
    beam.set ("modes", 100.0f);
    beam.tune (150.0f);
    const auto before = beam.resonator.modeFrequencies[5];
    beam.set ("mix", 0.5f);
    beam.tune (150.0f);
    EXPECT_GT (beam.resonator.modeFrequencies[5], before * 1.5f);
}

// A shape swept as an LFO sweeps it, through grid-size changes and jumps: merging the grid's
// rising rows must choose and order the modes exactly as sorting all candidates does.
TEST (ModalRebuild, MergedRowsChooseTheModesASortChooses)
{
    const auto sweep = [] (auto& merged, auto& sorted, int modes, float f0) {
        sorted.resonator.mergeSortedRuns = false;
        const auto mergedBefore = merged.resonator.rebuildsMerged, sortedBefore = sorted.resonator.rebuildsMerged;
        for (int block = 0; block < 400; ++block)
        {
            auto aspect = 1.3f + 0.9f * std::sin ((float) block * (block < 200 ? 0.004f : 0.05f));
            if (block % 100 == 50)
                aspect = 3.7f;
            for (auto* r : { &merged, &sorted })
            {
                r->set ("modes", (float) modes);
                r->set ("aspect", aspect);
                r->tune (f0);
            }
            auto& a = merged.resonator;
            auto& b = sorted.resonator;
            ASSERT_EQ (a.activeModes, b.activeModes) << block;
            for (int j = 0; j < a.activeModes; ++j)
            {
                ASSERT_EQ (a.modeFrequencies[j], b.modeFrequencies[j]) << block << " mode " << j;
                ASSERT_EQ (a.bank.g[j], b.bank.g[j]) << block << " mode " << j;
                ASSERT_EQ (a.bank.f[j], b.bank.f[j]) << block << " mode " << j;
                ASSERT_EQ (a.bank.c[j], b.bank.c[j]) << block << " mode " << j;
                ASSERT_EQ (a.bank.amp[j], b.bank.amp[j]) << block << " mode " << j;
            }
        }
        EXPECT_GT (merged.resonator.rebuildsMerged - mergedBefore, 300);
        EXPECT_EQ (sorted.resonator.rebuildsMerged, sortedBefore);
    };
    // Many modes on a low note, few on a high one (candidates beyond the band drop out).
    for (auto [modes, f0] : { std::pair { 128, 55.0f }, std::pair { 37, 3000.0f } })
    {
        SCOPED_TRACE (modes);
        Bound<PlateResonator> plate ("res0_Plate"), plateSorted ("res1_Plate");
        sweep (plate, plateSorted, modes, f0);
        Bound<MembraneResonator> membrane ("res0_Membrane"), membraneSorted ("res1_Membrane");
        sweep (membrane, membraneSorted, modes, f0);
    }

    // Random settings across the whole ranges: one mode to 128, any aspect, notes from the
    // bottom of the band (and below it, where the lowest candidates drop out) to where only a
    // few modes fit below the top.
    Bound<PlateResonator> plate ("res0_Plate"), plateSorted ("res1_Plate");
    plateSorted.resonator.mergeSortedRuns = false;
    std::minstd_rand random (3);
    for (int draw = 0; draw < 300; ++draw)
    {
        const auto modes = (float) (1 + (int) (random() % 128));
        const auto aspect = 1.0f + 4.0f * (float) (random() % 1000) / 999.0f;
        const auto f0 = 5.0f * std::pow (2400.0f, (float) (random() % 1000) / 999.0f);
        for (auto* r : { &plate, &plateSorted })
        {
            r->set ("modes", modes);
            r->set ("aspect", aspect);
            r->tune (f0);
        }
        ASSERT_EQ (plate.resonator.activeModes, plateSorted.resonator.activeModes) << draw;
        for (int j = 0; j < plate.resonator.activeModes; ++j)
            ASSERT_EQ (plate.resonator.modeFrequencies[j], plateSorted.resonator.modeFrequencies[j]) << draw << " mode " << j;
    }
}

// The grid's sines are kept between rebuilds and the points alone refresh only the active
// modes' gains. Swept through settings where points repeat, move alone or move with the
// grid, every candidate must equal a fresh resonator's and the type's frequency of its
// mode numbers, and every mode take its candidate's gain, bit for bit.
TEST (ModalRebuild, KeptSinesAndRefreshedGainsEqualFreshOnes)
{
    const auto sweep = [] (auto& bound, auto fresh) {
        using Candidate = ModalResonator::Candidate;
        std::vector<Candidate> kept (ModalResonator::maxCandidates), plain (ModalResonator::maxCandidates);
        std::minstd_rand random (5);
        const float points[] = { 0.0f, 0.13f, 0.5f, 0.77f, 1.0f };
        auto& r = bound.resonator;
        auto modes = 64.0f, aspect = 1.0f, f0 = 80.0f;
        for (int draw = 0; draw < 400; ++draw)
        {
            if (draw % 2 == 0) // every other draw moves the points alone
            {
                modes = (float) (1 + (int) (random() % 128));
                aspect = 1.0f + 4.0f * (float) (random() % 1000) / 999.0f;
                f0 = 20.0f * std::pow (300.0f, (float) (random() % 1000) / 999.0f);
            }
            bound.set ("modes", modes);
            bound.set ("aspect", aspect);
            for (const auto* name : { "inX", "inY", "outX", "outY" })
                if (random() % 2 == 0)
                    bound.set (name, points[random() % 5]);
            bound.tune (f0);

            fresh.modeCount = r.modeCount;
            fresh.aspect = r.aspect;
            fresh.inX = r.inX, fresh.inY = r.inY, fresh.outX = r.outX, fresh.outY = r.outY;
            const auto n = r.collectCandidates (f0, kept.data(), ModalResonator::maxCandidates);
            ASSERT_EQ (n, fresh.collectCandidates (f0, plain.data(), ModalResonator::maxCandidates)) << draw;
            const auto perRow = r.rectangleGrid().perRow;
            for (size_t i = 0; i < (size_t) n; ++i)
            {
                ASSERT_EQ (kept[i].frequency, plain[i].frequency) << draw << " candidate " << i;
                ASSERT_EQ (kept[i].gain, plain[i].gain) << draw << " candidate " << i;
                // The grid's frequencies are the type's own, mode by mode.
                const auto m = (int) i / perRow + 1, column = (int) i % perRow + 1;
                ASSERT_EQ (kept[i].frequency, r.modeFrequency (m, column, f0, r.aspect)) << draw << " candidate " << i;
            }
            for (int j = 0; j < r.activeModes; ++j)
                ASSERT_EQ (r.modeGains[j], plain[r.candidateOrder[j] & 0xffffffffu].gain) << draw << " mode " << j;
        }
    };
    Bound<PlateResonator> plate ("res0_Plate");
    sweep (plate, PlateResonator());
    Bound<MembraneResonator> membrane ("res0_Membrane");
    sweep (membrane, MembraneResonator());
}

// Checks every 32 samples while an LFO moves the shape: the modes follow at most every
// 5 ms and end on the latest value; a lone move after a quiet spell and a new note's pitch
// after a reset come at their first check.
TEST (ModalRebuild, MovingValuesUpdateTheModesEveryFiveMilliseconds)
{
    Bound<PlateResonator> plate ("res0_Plate");
    auto& r = plate.resonator;
    r.prepare ({ 48000.0, 32, 1 });
    plate.set ("modes", 64.0f);
    plate.tune (150.0f);
    EXPECT_EQ (r.f0AtRebuild, 150.0f) << "the first check after preparation";

    const auto checksPer5ms = 8; // 240 samples at 48 kHz, in checks of 32
    std::vector<int> updates;
    float shape = 1.0f;
    for (int check = 0; check < 64; ++check)
    {
        shape = 1.0f + 0.01f * (float) (check + 1);
        plate.set ("aspect", shape);
        const auto before = r.shapeAtRebuild;
        plate.tune (150.0f);
        if (r.shapeAtRebuild != before)
        {
            EXPECT_EQ (r.shapeAtRebuild, shape) << "an update takes the latest value";
            updates.push_back (check);
        }
    }
    ASSERT_GE (updates.size(), 7u);
    for (size_t u = 1; u < updates.size(); ++u)
        EXPECT_EQ (updates[u] - updates[u - 1], checksPer5ms);
    // The sweep stops between updates: its last value still arrives within 5 ms.
    for (int check = 0; check < checksPer5ms && r.shapeAtRebuild != shape; ++check)
        plate.tune (150.0f);
    EXPECT_EQ (r.shapeAtRebuild, shape);

    // A lone move after a quiet spell, and a new note after a reset, at once.
    for (int check = 0; check < checksPer5ms; ++check)
        plate.tune (150.0f);
    plate.set ("inX", 0.21f);
    plate.set ("aspect", 1.9f);
    plate.tune (150.0f);
    EXPECT_EQ (r.shapeAtRebuild, 1.9f);
    r.resetImpl();
    plate.tune (220.0f);
    EXPECT_EQ (r.f0AtRebuild, 220.0f);
}
