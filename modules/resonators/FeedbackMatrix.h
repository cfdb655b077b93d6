#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "core/ParamSource.h"

#include <cmath>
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

    // Texts of the gain parameters, whose value encodes sign and level in one knob.
    static juce::String gainToText (float value);
    static float textToGain (const juce::String& text);

    void assignParameters (ParamSource& source);
    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();
    void checkParameters();
    void mixRow (int row, float sample, int i, float* outL, float* outR, float* sendL, float* sendR);

    // One row for one sample, shared by the voices and the global slots: the row's
    // active columns through their gain ramps into the resonator (resonate), then the DC
    // blocker and the soft clip. columns holds the nine column signals of this sample.
    template <typename Resonate>
    float processRow (int row, const float* columns, Resonate&& resonate)
    {
        float input = 0.0f;
        for (int a = 0; a < activeCount[row]; ++a)
        {
            const auto c = activeColumns[row][a];
            input += columns[c] * gains[row][c].getNextValue();
        }
        if (! std::isfinite (input))
            input = 0.0f;
        return blockDcAndClip (row, resonate (input));
    }

    // The row's DC blocker followed by 4 tanh(x/4); a non-finite resonator output
    // silences the sample and restarts the blocker from rest.
    float blockDcAndClip (int row, float y) noexcept
    {
        auto& state = dcState[row];
        if (! std::isfinite (y))
        {
            state[0] = state[1] = 0.0f;
            return 0.0f;
        }
        const auto d = y - state[0] + dcCoefficient * state[1];
        state[0] = y;
        state[1] = d;
        return std::isfinite (d) ? 4.0f * std::tanh (d * 0.25f) : 0.0f;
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
    float lastOutputs[numRows] {};
    float dcState[numRows][2] {};
    float dcCoefficient = 0.9986f;
    std::atomic<float>* gainValues[numRows][numColumns] {};
    juce::RangedAudioParameter* gainParameters[numRows][numColumns] {};
    std::atomic<float>* levelValues[numRows] {};
    std::atomic<float>* panValues[numRows] {};
    std::atomic<float>* sendValues[numRows] {};
    std::atomic<float>* globalFlagValues[numRows] {};

private:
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

    static float loadOr (const std::atomic<float>* value, float fallback) noexcept { return value != nullptr ? value->load() : fallback; }
};
