#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "core/EngineMath.h"
#include "core/ParamSource.h"
#include "modules/resonators/FastTanh.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

// Routes sources, resonators and the send return into each of the four resonator rows
// and mixes the rows to the main and send buses. Columns 0-3 are the source slots,
// 4-7 the resonator slots and 8 the mono send return of the previous block.
class FeedbackMatrix
{
public:
    static constexpr int numRows = 4;
    static constexpr int numColumns = 9;

    static void addParameters (std::vector<std::unique_ptr<juce::RangedAudioParameter>>& params);

    // Every matrix parameter's id starts with this.
    static constexpr const char* idPrefix = "mtx_";
    // The ids of row r's gain from column c, and of the row's level, pan and send.
    static juce::String gainId (int row, int column);
    static juce::String levelId (int row);
    static juce::String panId (int row);
    static juce::String sendId (int row);

    // Texts of the gain parameters, whose value encodes sign and level in one knob.
    static juce::String gainToText (float value);
    static float textToGain (const juce::String& text);

    void assignParameters (ParamSource& source);
    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();
    // valuesMayHaveMoved false: the caller knows that none of the values the matrix is bound
    // to moved since its last check, which then keeps the targets it computed (a voice checks
    // 48 values every sub-block, most of them far apart in memory, and they seldom move).
    void checkParameters (bool valuesMayHaveMoved = true);
    void mixRow (int row, float sample, int i, float* outL, float* outR, float* sendL, float* sendR) noexcept
    {
        if (! steadyMix[row])
        {
            mixRowStepping (row, sample, i, outL, outR, sendL, sendR);
            return;
        }
        const auto g = mixGains[row][0], pl = mixGains[row][1], pr = mixGains[row][2], s = mixGains[row][3];
        outL[i] += sample * g * pl;
        outR[i] += sample * g * pr;
        if (sendL != nullptr)
        {
            sendL[i] += sample * s * pl;
            sendR[i] += sample * s * pr;
        }
    }

    // mixRow for a stretch of n samples, i from 0: the same products in the same order.
    void mixRowStretch (int row, const float* samples, int n, float* outL, float* outR, float* sendL, float* sendR) noexcept
    {
        if (! steadyMix[row])
        {
            for (int i = 0; i < n; ++i)
                mixRowStepping (row, samples[i], i, outL, outR, sendL, sendR);
            return;
        }
        const auto g = mixGains[row][0], pl = mixGains[row][1], pr = mixGains[row][2], s = mixGains[row][3];
        for (int i = 0; i < n; ++i)
        {
            outL[i] += samples[i] * g * pl;
            outR[i] += samples[i] * g * pr;
        }
        if (sendL != nullptr)
            for (int i = 0; i < n; ++i)
            {
                sendL[i] += samples[i] * s * pl;
                sendR[i] += samples[i] * s * pr;
            }
    }

    // A row that stays silent for n samples: its ramps move on as if it had been rendered
    // and mixed, so that they keep time with the others.
    void skipRow (int row, int n) noexcept
    {
        for (int a = 0; a < activeCount[row]; ++a)
            brisquell::stepRamp (gains[row][activeColumns[row][a]], n);
        for (auto* smoother : { &levels[row], &pansLeft[row], &pansRight[row], &sends[row] })
            brisquell::stepRamp (*smoother, n);
    }

    // True while the row's DC blocker holds nothing: silence in gives silence out.
    bool dcBlockerAtRest (int row) const noexcept { return dcState[row][0] == 0.0f && dcState[row][1] == 0.0f; }

    // The row's resonator input for one sample: its active columns through their gain
    // ramps, 0 when the sum is not finite. columns holds the nine column signals.
    float rowInput (int row, const float* columns) noexcept
    {
        float input = 0.0f;
        if (steadyGains[row])
        {
            for (int a = 0; a < activeCount[row]; ++a)
                input += columns[activeColumns[row][a]] * activeGains[row][a];
        }
        else
        {
            for (int a = 0; a < activeCount[row]; ++a)
            {
                const auto c = activeColumns[row][a];
                input += columns[c] * gains[row][c].getNextValue();
            }
        }
        return std::isfinite (input) ? input : 0.0f;
    }

    // The same for a stretch of n samples: columns[c] holds column c's n samples. Each ramp
    // steps n times and every sample sums its columns in the same order as rowInput, so
    // the results are rowInput's bit for bit.
    void rowInputs (int row, const float* const* columns, float* out, int n) noexcept
    {
        std::fill (out, out + n, 0.0f);
        for (int a = 0; a < activeCount[row]; ++a)
        {
            const auto c = activeColumns[row][a];
            const auto* column = columns[c];
            if (steadyGains[row])
            {
                const auto g = activeGains[row][a];
                for (int i = 0; i < n; ++i)
                    out[i] += column[i] * g;
            }
            else
            {
                auto& gain = gains[row][c];
                for (int i = 0; i < n; ++i)
                    out[i] += column[i] * gain.getNextValue();
            }
        }
        for (int i = 0; i < n; ++i)
            out[i] = std::isfinite (out[i]) ? out[i] : 0.0f;
    }

    // Called before each stretch of samples: a row whose ramps all rest reads plain
    // copies of their values instead of stepping 12 smoothers per sample. The results are
    // the same, since a resting smoother gives its target. Anything that may start a
    // ramp (a check, a reset) marks every row as moving until the next call.
    void planSegment() noexcept
    {
        for (int r = 0; r < numRows; ++r)
        {
            steadyGains[r] = true;
            for (int a = 0; a < activeCount[r]; ++a)
            {
                const auto& gain = gains[r][activeColumns[r][a]];
                steadyGains[r] = steadyGains[r] && ! gain.isSmoothing();
                activeGains[r][a] = gain.getTargetValue();
            }
            steadyMix[r] = ! (levels[r].isSmoothing() || pansLeft[r].isSmoothing() || pansRight[r].isSmoothing() || sends[r].isSmoothing());
            mixGains[r][0] = levels[r].getTargetValue();
            mixGains[r][1] = pansLeft[r].getTargetValue();
            mixGains[r][2] = pansRight[r].getTargetValue();
            mixGains[r][3] = sends[r].getTargetValue();
        }

        allGainsSteady = true;
        // Each row lists a column at most once: one pass over the lists, not one per column
        // (a plan comes every sub-block, and a full matrix made that 324 comparisons).
        bool used[numColumns] {};
        for (int c = 0; c < numColumns; ++c)
            for (int r = 0; r < numRows; ++r)
            {
                columnGains[c][r] = 0.0f;
                columnMasks[c][r] = 0;
            }
        for (int r = 0; r < numRows; ++r)
            for (int a = 0; a < activeCount[r]; ++a)
            {
                const auto c = activeColumns[r][a];
                columnGains[c][r] = activeGains[r][a];
                columnMasks[c][r] = ~0u;
                used[c] = true;
            }
        usedCount = 0;
        for (int c = 0; c < numColumns; ++c)
            if (used[c])
                usedColumns[usedCount++] = c;
        for (int r = 0; r < numRows; ++r)
            allGainsSteady = allGainsSteady && steadyGains[r];
    }

    // rowInput of all four rows for one sample, the rows side by side; only while every
    // row's gains rest (allGainsSteady). Each row sums its active columns in rowInput's
    // order; a column a row does not use adds an exact +0 (its product masked, so that an
    // infinite column cannot turn it into NaN), which leaves the sum as it was. So the
    // results are rowInput's bit for bit, at a quarter of the multiplies and adds.
    void rowInputsTogether (const float* columns, float* out) noexcept
    {
#if BRISQUELL_FAST_TANH_SSE2
        auto sum = _mm_setzero_ps();
        for (int u = 0; u < usedCount; ++u)
        {
            const auto c = usedColumns[u];
            const auto product = _mm_mul_ps (_mm_set1_ps (columns[c]), _mm_load_ps (columnGains[c]));
            sum = _mm_add_ps (sum, _mm_and_ps (product, _mm_load_ps (reinterpret_cast<const float*> (columnMasks[c]))));
        }
        // x - x is 0 for a finite x and NaN otherwise.
        const auto finite = _mm_cmpeq_ps (_mm_sub_ps (sum, sum), _mm_setzero_ps());
        _mm_storeu_ps (out, _mm_and_ps (sum, finite));
#else
        for (int r = 0; r < numRows; ++r)
            out[r] = rowInput (r, columns);
#endif
    }

    // One row for one sample: its input into the resonator (resonate), then the DC
    // blocker and the soft clip.
    template <typename Resonate>
    float processRow (int row, const float* columns, Resonate&& resonate)
    {
        return blockDcAndClip (row, resonate (rowInput (row, columns)));
    }

    // The row's DC blocker followed by 4 tanh(x/4); a non-finite resonator output
    // silences the sample and restarts the blocker from rest.
    float blockDcAndClip (int row, float y) noexcept
    {
        return 4.0f * brisquell::fastTanh (blockDc (row, y) * 0.25f);
    }

    // The same for the four rows of one sample together, the clip evaluated for all four
    // at once. Rows whose run flag is false keep their state and give 0.
    void blockDcAndClipRows (const float* y, const bool* run, float* out) noexcept
    {
        alignas (16) float d[numRows];
        for (int r = 0; r < numRows; ++r)
            d[r] = run[r] ? blockDc (r, y[r]) * 0.25f : 0.0f;
        if (exactSoftClip)
            for (int r = 0; r < numRows; ++r)
                out[r] = std::tanh (d[r]);
        else
            brisquell::fastTanh4 (d, out);
        for (int r = 0; r < numRows; ++r)
            out[r] *= 4.0f;
    }

    // One row's DC blocker and clip over a stretch, in place: blockDcAndClipRows' results
    // for that row, sample by sample.
    void blockDcAndClipRow (int row, float* y, int n) noexcept
    {
        // The blocker's state in locals: through the members it would go to memory and back
        // every sample, on the loop's one dependent chain.
        auto previousIn = dcState[row][0], previousOut = dcState[row][1];
        for (int t = 0; t < n; ++t)
            y[t] = blockDcStep (y[t], previousIn, previousOut, dcCoefficient) * 0.25f;
        dcState[row][0] = previousIn;
        dcState[row][1] = previousOut;

        int i = 0;
        if (exactSoftClip)
            for (; i < n; ++i)
                y[i] = std::tanh (y[i]);
        for (; i + 4 <= n; i += 4)
            brisquell::fastTanh4 (y + i, y + i);
        for (; i < n; ++i)
            y[i] = brisquell::fastTanh (y[i]);
        for (i = 0; i < n; ++i)
            y[i] *= 4.0f;
    }

    // The DC blocker alone: its output, or 0 and a blocker back at rest when the
    // resonator's output or the blocker's own is not finite. (An overflowed output kept
    // in the state silenced the row for the rest of the note.)
    float blockDc (int row, float y) noexcept
    {
        return blockDcStep (y, dcState[row][0], dcState[row][1], dcCoefficient);
    }
    static float blockDcStep (float y, float& previousIn, float& previousOut, float coefficient) noexcept
    {
        const auto d = y - previousIn + coefficient * previousOut;
        const auto finite = std::isfinite (d);
        previousIn = finite ? y : 0.0f;
        previousOut = finite ? d : 0.0f;
        return previousOut;
    }

    // Signed linear gain of a cell from its host value (normalised) and its raw value,
    // which modulation or a voice's own copy may have moved away from the host value.
    static float gainTarget (float hostNormalised, float rawValue, const juce::NormalisableRange<float>& range) noexcept;

    juce::SmoothedValue<float> gains[numRows][numColumns];
    int activeCount[numRows] {};
    int activeColumns[numRows][numColumns] {};
    juce::SmoothedValue<float> levels[numRows], pansLeft[numRows], pansRight[numRows], sends[numRows];
    bool resonatorIsGlobal[numRows] {};
    double sampleRate = 44100.0;
    bool primed = false;
    // Set by a binding: the next check reads every value whatever its caller knows.
    bool targetsStale = true;
    float lastOutputs[numRows] {};
    float dcState[numRows][2] {};
    float dcCoefficient = 0.9986f;
    // The segment plan (planSegment): per row, whether its gains and its mix rest, and
    // their values while they do.
    bool steadyGains[numRows] {};
    bool steadyMix[numRows] {};
    // The resting gains again, by column, for rowInputsTogether: a row's lane holds 0 and
    // a clear mask where the row does not use the column. usedColumns lists the columns
    // any row uses.
    bool allGainsSteady = false;
    alignas (16) float columnGains[numColumns][numRows] {};
    alignas (16) std::uint32_t columnMasks[numColumns][numRows] {};
    int usedColumns[numColumns] {};
    int usedCount = 0;
    float activeGains[numRows][numColumns] {};
    float mixGains[numRows][4] {};
    // The rows' clip through std::tanh instead of its fast approximation: the reference
    // that tests and benchmarks hold the fast clip against.
    bool exactSoftClip = false;
    std::atomic<float>* gainValues[numRows][numColumns] {};
    juce::RangedAudioParameter* gainParameters[numRows][numColumns] {};
    juce::AudioParameterFloat* gainFloats[numRows][numColumns] {};
    // Per cell, the host's plain value and the voice's value the last check computed its
    // target from, and that target.
    struct SeenGain
    {
        float host = 0.0f, raw = 0.0f, target = 0.0f;
        bool valid = false;
    };
    SeenGain seenGains[numRows][numColumns] {};
    // A row's level, pan and send as last read, and the targets made of them: a check
    // comes every sub-block, a move of these seldom, and each costs powers and sines.
    struct SeenRow
    {
        float level = std::numeric_limits<float>::quiet_NaN(), pan = 0.0f, send = 0.0f;
        float levelGain = 0.0f, left = 0.0f, right = 0.0f, sendGain = 0.0f;
    };
    SeenRow seenRows[numRows] {};
    std::atomic<float>* levelValues[numRows] {};
    std::atomic<float>* panValues[numRows] {};
    std::atomic<float>* sendValues[numRows] {};
    std::atomic<float>* globalFlagValues[numRows] {};

private:
    void mixRowStepping (int row, float sample, int i, float* outL, float* outR, float* sendL, float* sendR) noexcept;
    void updateTargets();
    void markMoving() noexcept
    {
        for (int r = 0; r < numRows; ++r)
            steadyGains[r] = steadyMix[r] = false;
        allGainsSteady = false;
    }

    template <typename Function>
    void forEachSmoother (Function&& function)
    {
        for (int r = 0; r < numRows; ++r)
        {
            for (auto& gain : gains[r])
                function (gain);
            for (auto* smoother : { &levels[r], &pansLeft[r], &pansRight[r], &sends[r] })
                function (*smoother);
        }
    }

    static float loadOr (const std::atomic<float>* value, float fallback) noexcept
    {
        return value != nullptr ? value->load() : fallback;
    }
};
