#pragma once

#include <iterator>

namespace qorl
{
// The arithmetic of the modulation LFOs: tempo divisions, phase wrapping and the five
// shapes. The phase itself lives in the slot that owns it.
class Lfo
{
public:
    // A saved state stores the shape as its choice index, which is the enum's value.
    enum Shape { sine = 0, triangle, square, sawUp, sawDown, numShapes };

    // The text the shape's choice shows. The choice list is made from these in enum order,
    // so a name cannot drift from the shape it plays, as it could in a list of its own.
    static constexpr const char* shapeName (Shape shape) noexcept
    {
        switch (shape)
        {
            case sine: return "Sine";
            case triangle: return "Tri";
            case square: return "Square";
            case sawUp: return "Saw Up";
            case sawDown: return "Saw Dn";
            case numShapes: break;
        }
        return "";
    }

    // The tempo divisions of a synced LFO: the text its choice shows and the beats a cycle
    // lasts. The choice list is made from these in order, so a text cannot drift from the
    // beats it plays, as it could in a list of its own; a saved state stores the index.
    struct SyncRate
    {
        const char* name;
        double beats;
    };
    static constexpr SyncRate syncRates[] {
        { "1/1", 4.0 }, { "1/2", 2.0 }, { "1/4", 1.0 }, { "1/8", 0.5 }, { "1/16", 0.25 }, { "1/8T", 1.0 / 3.0 }, { "1/16T", 1.0 / 6.0 },
    };
    static constexpr int numSyncRates = (int) std::size (syncRates);

    // Beats per cycle for a sync-rate index; out-of-range indices are clamped.
    static double syncRateBeats (int index) noexcept;

    // Folds any phase, negative ones included, into [0, 1). A host in pre-roll reports
    // negative positions, and a remainder that keeps their sign would put the triangle
    // and saw shapes outside -1..1.
    static float wrapPhase (double phase) noexcept;

    // -1..1 for a phase in [0, 1); an unknown shape index reads as a sine.
    static float shapeValue (int shape, float phase) noexcept;
};
} // namespace qorl
