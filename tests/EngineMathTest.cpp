/*
 * Tests the float helpers in brisquell: approximate equality, and conversion between gain and
 * decibels with a floor.
 */
#include <gtest/gtest.h>

#include "core/EngineMath.h"

// Values one float step apart count as equal, but 0.001 apart at 1000 do not. Zero equals the
// smallest normal float but not twice it. Infinities are equal only with the same sign, and NaN
// equals nothing.
TEST (EngineMath, ApproximateEqualityIsRelativeForFiniteValuesAndExactOtherwise)
{
    const auto inf = std::numeric_limits<float>::infinity();
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        float a, b;
        bool equal;
    } cases[] = {
        { -1.0f, -1.0000001f, true },
        { 1000.0f, std::nextafter (1000.0f, 2000.0f), true },
        { 1000.0f, 1000.001f, false },
        { 0.0f, std::numeric_limits<float>::min(), true },
        { 0.0f, 2.0f * std::numeric_limits<float>::min(), false },
        { 110.0f, -110.0f, false },
        { inf, inf, true },
        { inf, -inf, false },
        { nan, nan, false },
        { -1.0f, nan, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (brisquell::approximatelyEqual (c.a, c.b), c.equal) << c.a << " vs " << c.b;
}

// Gains at or below the floor, including zero, negatives and NaN, give the floor. For example,
// 1e-6 gives -120 dB under a -200 floor but is clamped to -100. decibelsToGain returns 0 at the
// floor; above it, for example -80 dB with a -100 floor, it gives 10^(-80/20) = 1e-4.
TEST (EngineMath, DecibelsAndGainsConvertAboveTheFloorOnly)
{
    const struct
    {
        float gain, floorDb, dB;
    } toDecibels[] = {
        { 1.0f, -100.0f, 0.0f },       { 0.5f, -100.0f, -6.0206f },
        { 1.0e-5f, -100.0f, -100.0f }, { 1.0e-6f, -100.0f, -100.0f },
        { 1.0e-6f, -200.0f, -120.0f }, { 0.0f, -100.0f, -100.0f },
        { -1.0f, -60.0f, -60.0f },     { std::numeric_limits<float>::quiet_NaN(), -100.0f, -100.0f },
    };
    for (const auto& c : toDecibels)
        EXPECT_NEAR (brisquell::gainToDecibels (c.gain, c.floorDb), c.dB, 1.0e-3f) << c.gain;
    EXPECT_EQ (brisquell::gainToDecibels (0.0f), brisquell::effectFloorDb);

    EXPECT_EQ (brisquell::decibelsToGain (-60.0f), 0.0f);
    EXPECT_FLOAT_EQ (brisquell::decibelsToGain (-59.99f), std::pow (10.0f, -59.99f / 20.0f));
    EXPECT_FLOAT_EQ (brisquell::decibelsToGain (0.0f), 1.0f);
    EXPECT_EQ (brisquell::decibelsToGain (-100.0f, -100.0f), 0.0f);
    EXPECT_FLOAT_EQ (brisquell::decibelsToGain (-80.0f, -100.0f), 1.0e-4f);
}
