#pragma once

namespace qorl
{
// The arithmetic of the modulation LFOs: tempo divisions, phase wrapping and the five
// shapes. The phase itself lives in the slot that owns it.
class Lfo
{
public:
    enum Shape { sine = 0, triangle, square, sawUp, sawDown };

    static constexpr int numSyncRates = 7;

    // Beats per cycle for a sync-rate index (1/1 ... 1/16T); out-of-range indices are clamped.
    static double syncRateBeats (int index) noexcept;

    // Folds any phase, negative ones included, into [0, 1). A host in pre-roll reports
    // negative positions, and a remainder that keeps their sign would put the triangle
    // and saw shapes outside -1..1.
    static float wrapPhase (double phase) noexcept;

    // -1..1 for a phase in [0, 1); an unknown shape index reads as a sine.
    static float shapeValue (int shape, float phase) noexcept;
};
} // namespace qorl
