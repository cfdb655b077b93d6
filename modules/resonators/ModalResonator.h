#pragma once

#include "core/WatchedParameter.h"
#include "modules/resonators/ModeBank.h"
#include "modules/resonators/Resonator.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

// A bank of up to 128 two-pole band-pass modes. The three modal types differ only in
// how they list candidate modes, map mode numbers to frequencies and compensate level.
class ModalResonator : public Resonator
{
public:
    static constexpr int maxModes = ModeBank::maxModes;
    static constexpr int maxCandidates = 1024;
    static constexpr int maxGridRows = 16; // ceil (sqrt (128)) + 2 = 14
    static constexpr int maxGridColumns = maxCandidates / 3 + 1;

    struct Candidate
    {
        float frequency = 0.0f;
        float gain = 0.0f;
    };

    // Keys of the parameter tables, in declaration order: the bank's own, then the
    // rectangular geometry (the beam/string declares a geometry of its own).
    struct ModalParams
    {
        enum : int { modes, resOn, resOff, resSlopeOn, resSlopeOff, count };
    };
    struct GeometryParams
    {
        enum : int { aspect, inX, inY, outX, outY, count };
    };

    // Inline and final, so that a voice holding a ModalResonator calls it directly.
    float processSample (float input) final
    {
        smoothGate();
        if (dampingLagsGate (gate))
            followGate();
        return bank.process (input);
    }
    // The bank runs whole stretches between the samples where the gate moves the damping;
    // those go one by one as above, so the result is processSample's bit for bit.
    void processBlock (const float* input, float* output, int n) final
    {
        // A gate at rest stays there: no need to step it through the stretch.
        if (nextGate (gate) == gate && ! dampingLagsGate (gate))
        {
            bank.processBlock (input, output, n);
            return;
        }
        int t = 0;
        while (t < n)
        {
            auto g = gate;
            int end = t;
            for (; end < n; ++end)
            {
                const auto next = nextGate (g);
                if (dampingLagsGate (next))
                    break;
                g = next;
            }
            if (end > t)
            {
                gate = g;
                bank.processBlock (input + t, output + t, end - t);
                t = end;
            }
            if (t < n)
            {
                output[t] = processSample (input[t]);
                ++t;
            }
        }
    }
    void addParametersToLayout (ParameterList& params, const juce::String& prefix) override;
    void assignParameters (ParamSource& source, const juce::String& prefix) override;
    void checkParameters() override;
    void prepareImpl (const juce::dsp::ProcessSpec& spec) override;
    void resetImpl() override;

    virtual int collectCandidates (float f0, Candidate* out, int max) const = 0;
    // The candidates come in runs of this many, each rising in frequency (0: in no known
    // order). A rebuild then merges the runs instead of sorting.
    virtual int sortedRunLength() const noexcept { return 0; }
    virtual float modeFrequency (int m, int n, float f0, float aspect) const;
    // A mode's level compensation, sqrt (reference / damping) within 0.5 and cap: the types
    // differ only in those two numbers, so a rebuild compensates all modes in one loop.
    struct GainCompensation
    {
        float reference = 0.01f, cap = 32.0f;
    };
    virtual GainCompensation gainCompensation() const noexcept { return {}; }
    float modeGainCompensation (float w) const noexcept { return compensate (w, gainCompensation()); }
    static float compensate (float w, GainCompensation c) noexcept
    {
        if (w < 1.0e-7f)
            return c.cap;
        return std::clamp (std::sqrt (c.reference / w), 0.5f, c.cap);
    }
    virtual void addGeometryParameters (ParameterList& params, const juce::String& prefix);
    virtual void assignGeometryParameters (ParamSource& source, const juce::String& prefix);
    virtual bool checkGeometryParameters();
    // The geometry value that moves the modes' frequencies (aspect, or the string/beam
    // blend); the excitation and pickup points only move their gains.
    virtual float frequencyShape() const noexcept { return aspect; }

    void addModalParameters (ParameterList& params, const juce::String& prefix);
    void recomputeModes();
    // The candidates' sort keys in band (20 Hz up to the limit), frequency bits above the
    // candidate's index, gathered in candidateOrder run by run.
    struct GatheredKeys
    {
        int inRange = 0;
        int runs = 0;
        // Every run's keys rise, from runStarts[r]: a merge orders them.
        bool rising = false;
        int runStarts[maxGridRows + 1];
    };
    GatheredKeys gatherKeys (int count, float limit) noexcept;
    // The fast form for a run whose frequencies never fall; false if it falls.
    bool gatherRisingRun (int first, int end, float limit, int& inRange) noexcept;
    // The plain form, for any run.
    void gatherRun (int first, int end, float limit, GatheredKeys& keys) noexcept;
    // The lowest `wanted` candidates, in candidateOrder's order, become the bank's modes.
    void installLowestModes (int wanted, float f0) noexcept;
    // Writes the lowest `wanted` keys of the runs in candidateOrder (run r from runStarts[r] to
    // runStarts[r + 1], each rising) to its front, in rising order.
    void mergeLowest (const int* runStarts, int runs, int wanted) noexcept;
    // What a check calls instead of recomputeModes when the frequencies, and so the choice
    // and order of the modes, cannot have moved: new gains when the points moved, new
    // coefficients when the damping moved; the same coefficients as a full rebuild.
    void refreshModes (bool pointsMoved, bool dampingMoved) noexcept;
    // Re-derives every mode's coefficients for the current gate (damping and slope blend).
    void followGate() noexcept;
    // During a release the damping follows the gate in steps: true when a gate at g has
    // moved far enough from the last derivation's to call for the next.
    bool dampingLagsGate (float g) const noexcept { return std::abs (g - gateAtRecompute) > 0.005f; }

    // The grid of the rectangular types: rows m, columns n, gains from the sines of the
    // excitation and pickup positions.
    // frequencyOf (m, columnSquare, f0, aspect) is the type's modeFrequency from the square of
    // n / aspect, which depends on the column alone: computed once per column, it leaves one
    // division per candidate instead of two, and the direct calls let the loop vectorise.
    template <typename FrequencyOf>
    int collectRectangleCandidates (float f0, Candidate* out, int max, FrequencyOf&& frequencyOf) const;
    // The grid's rows (m) and the columns (n) per row, from the mode count and the aspect.
    struct RectangleGrid
    {
        int rows = 0, perRow = 0;
    };
    RectangleGrid rectangleGrid (int max = maxCandidates) const noexcept;

    // New gains for the active modes after the points alone moved (the frequencies, and so
    // the choice of modes, stayed): all candidates again, the modes take theirs.
    virtual void refreshGains() noexcept;
    // The same for the rectangular types, for the active modes only, from the grid's sines:
    // what collectRectangleCandidates gives them, bit for bit.
    void refreshRectangleGains() noexcept;

    // sin (pi k point) for k = 1 .. count, kept between rebuilds: a modulated aspect or point
    // rebuilds every block and std::sin would be most of a rebuild's trigonometry, while most of a
    // grid's four tables stay the same. A new point starts the table again, a larger grid
    // extends it; the values are those the plain expression gives.
    template <size_t size>
    struct PointSines
    {
        const float* update (float newPoint, int wanted) noexcept
        {
            constexpr float pi = 3.1415927f;
            wanted = std::clamp (wanted, 0, (int) size);
            // By bits: -0 and 0 give sines of different signs.
            if (std::bit_cast<std::uint32_t> (newPoint) != std::bit_cast<std::uint32_t> (point))
            {
                point = newPoint;
                count = 0;
            }
            for (int k = count + 1; k <= wanted; ++k)
                values[k] = std::sin (pi * (float) k * point);
            count = std::max (count, wanted);
            return values;
        }

        float point = std::numeric_limits<float>::quiet_NaN();
        int count = 0;
        float values[size + 1] {};
    };
    mutable PointSines<maxGridRows> rowOutSines, rowInSines;
    mutable PointSines<maxGridColumns> columnOutSines, columnInSines;

    // Coefficients and amplitude of mode j from its frequency, its cached sin and cos of
    // omega and the current damping and slope: the plain form, one mode at a time.
    void deriveMode (int j, float f0) noexcept;
    // The same for modes 0 to count - 1, bit for bit: every rebuild and every step of a
    // release derives all modes, and one call per mode with its branches and divisions would
    // be a tenth of the heaviest patch; here each stage runs over all modes in a loop the
    // compiler vectorises.
    void deriveModes (int count, float f0) noexcept;
    // Its stages. Each mode's damping w (slope and damping blended, within 1e-6 and 0.99) and
    // Q (within 100000); each mode's level compensation into modeCompensation, as compensate
    // gives it.
    void deriveDampings (int count, float f0, float* w, float* q) const noexcept;
    void compensateModes (int count, const float* w) noexcept;
    // ModeBank::bandPass for modes 0 to count - 1, its alpha sin / (2 Q), bit for bit: four
    // modes per instruction where the processor has AVX (and wide is on), else two.
    static void bandPassModes (const double* sines, const double* cosines, const float* q, const float* compensation,
                               ModeBank::Coefficients* out, int count, bool wide = true) noexcept;

    // Sine and cosine of every mode's omega (0 < omega < pi). std::sin and std::cos per
    // mode would be a fifth of a rebuild; the fast form is two Taylor series around pi/2 in a
    // loop the compiler vectorises, within 1e-15 of the plain one, which stays beside it.
    static void sinCosReference (const double* omega, double* sines, double* cosines, int n) noexcept;
    // Wide, four modes per instruction where the processor has AVX: the same bits.
    static void sinCosFast (const double* omega, double* sines, double* cosines, int n, bool wide = true) noexcept;

    ModeBank bank;
    float modeGains[maxModes] {};
    float modeFrequencies[maxModes] {};
    // Kept from the last rebuild so that the re-derivations during a release cost no
    // trigonometry.
    double modeSin[maxModes] {};
    double modeCos[maxModes] {};
    // Each mode's level compensation at its last derivation, for new gains alone.
    float modeCompensation[maxModes] {};
    // What the last full rebuild used: a check rebuilds fully only when one of them moved.
    float f0AtRebuild = -1.0f, shapeAtRebuild = 0.0f;
    int countAtRebuild = -1;
    double rateAtRebuild = 0.0;
    Candidate candidates[maxCandidates];
    // Frequency bits above candidate index: one integer sort orders by frequency and breaks
    // ties by mode numbers, so equal frequencies always land in the same slots.
    std::uint64_t candidateOrder[maxCandidates] {};
    // Off, every rebuild sorts even when the candidates come in sorted runs: the reference the
    // merge is held to.
    bool mergeSortedRuns = true;
    // Off, the modes' coefficients take the two-wide form even where the processor has AVX:
    // the path a processor without AVX runs for every mode (with AVX, only the last one or two
    // of a bank), which a test holds to the plain form over whole banks.
    bool wideCoefficients = true;
    int rebuildsMerged = 0;
    int activeModes = 0;
    int modeCount = 32;
    float aspect = 1.0f;
    float dampingOn = 0.0001f, dampingOff = 0.01f, slopeOn = 0.0001f, slopeOff = 0.001f;
    float damping = 0.0001f, slope = 0.0001f;
    float inX = 0.3f, inY = 0.3f, outX = 0.7f, outY = 0.6f;
    float gateAtRecompute = -1.0f;
    // How often moving values may update the modes (a rebuild or a refresh): 5 ms, about
    // once per 256 samples at 48 kHz, the pace of a typical host's blocks, although the engine
    // checks them on a finer grid of its own.
    static constexpr double updateSeconds = 0.005;
    int checksPerUpdate = 1, checksSinceUpdate = 1;
    // A new note's modes come at its first check; what a check saw and left for later.
    bool updateAtOnce = true, updatePending = false, pointsPending = false, dampingPending = false;
    std::array<WatchedParameter, ModalParams::count> modalParameters;
    std::array<WatchedParameter, GeometryParams::count> geometryParameters;
};

inline ModalResonator::RectangleGrid ModalResonator::rectangleGrid (int max) const noexcept
{
    max = std::min (max, maxCandidates);
    const auto rows = std::min ((int) std::ceil (std::sqrt ((double) std::clamp (modeCount, 1, maxModes))) + 2, maxGridRows);
    return { rows, std::clamp (std::min (max / rows, (int) std::ceil ((float) rows * aspect) + 2), 0, maxGridColumns) };
}

template <typename FrequencyOf>
inline int ModalResonator::collectRectangleCandidates (float f0, Candidate* out, int max, FrequencyOf&& frequencyOf) const
{
    max = std::min (max, maxCandidates);
    const auto [rows, perRow] = rectangleGrid (max);

    // Each sine depends on the row or on the column only: a few dozen instead of four per
    // candidate, with the same float expressions and so the same gains.
    const auto* rowOut = rowOutSines.update (outX, rows);
    const auto* rowIn = rowInSines.update (inX, rows);
    const auto* columnOut = columnOutSines.update (outY, perRow);
    const auto* columnIn = columnInSines.update (inY, perRow);

    float columnSquares[maxGridColumns + 1];
    for (int n = 1; n <= perRow; ++n)
    {
        const auto column = (float) n / aspect;
        columnSquares[n] = column * column;
    }

    // Row by row, each a plain loop over its columns that the compiler vectorises.
    for (int m = 1; m <= rows; ++m)
    {
        const auto first = (m - 1) * perRow;
        const auto columns = std::min (perRow, max - first);
        if (columns <= 0)
            break;
        const auto twiceOut = 2.0f * rowOut[m], twiceIn = 2.0f * rowIn[m];
        for (int c = 0; c < columns; ++c)
            out[first + c] = { frequencyOf (m, columnSquares[c + 1], f0, aspect),
                               (twiceOut * columnOut[c + 1]) * (twiceIn * columnIn[c + 1]) };
    }
    return std::min (rows * perRow, max);
}

inline void ModalResonator::refreshRectangleGains() noexcept
{
    // The grid of the last rebuild: its mode count and aspect have not moved since.
    const auto [rows, perRow] = rectangleGrid();
    if (perRow <= 0)
        return;
    const auto* rowOut = rowOutSines.update (outX, rows);
    const auto* rowIn = rowInSines.update (inX, rows);
    const auto* columnOut = columnOutSines.update (outY, perRow);
    const auto* columnIn = columnInSines.update (inY, perRow);
    // i / perRow as a multiply and a shift, where a division per mode would be most of a refresh:
    // with magic = ceil (2^20 / perRow) the error i (magic perRow - 2^20) / 2^20 stays below
    // 1 / perRow while i < 2^10 and perRow < 2^9, so the quotient is exact.
    static_assert (maxCandidates <= 1 << 10 && maxGridColumns < 1 << 9);
    const auto magic = ((1u << 20) + (unsigned) perRow - 1) / (unsigned) perRow;
    for (int j = 0; j < activeModes; ++j)
    {
        const auto i = (unsigned) (candidateOrder[j] & 0xffffffffu);
        const auto row = (i * magic) >> 20;
        const auto m = (int) row + 1, n = (int) (i - row * (unsigned) perRow) + 1;
        modeGains[j] = (2.0f * rowOut[m] * columnOut[n]) * (2.0f * rowIn[m] * columnIn[n]);
    }
}
