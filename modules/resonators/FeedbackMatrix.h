#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "engine/ParamSource.h"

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
};
