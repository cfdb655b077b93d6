#pragma once

#include "modules/sources/Source.h"

// One of the built-in single-cycle waves at the note frequency, looped or played once.
class WavetableOscSource : public Source
{
public:
    void addParametersToLayout (ParameterList& params, const juce::String& prefix) override;
    void assignParameters (ParamSource& source, const juce::String& prefix) override;
    void checkParameters() override;
    void setNoteFrequency (float hz) override { noteFrequency = hz; }
    void onNoteOn() override;
    void renderSource (juce::AudioBuffer<float>& buffer, int start, int num) override;

    // The highest harmonic a note plays, in Hz, at every rate from 44.1 kHz up.
    static constexpr float highestHarmonic = 19400.0f;

    float noteFrequency = 110.0f;
    float phase = 0.0f;
    bool finished = false;
    bool fadingOut = false;
    float fadeGain = 0.0f;
    float fadeStep = 1.0f;
    int waveIndex = 0;
    bool loop = true;
    float tune = 0.0f;
    std::atomic<float>* waveValue = nullptr;
    std::atomic<float>* modeValue = nullptr;
    std::atomic<float>* tuneValue = nullptr;

private:
    // One sample through the fade in at a note's start or the fade out once a wave played
    // once has ended (which sets finished when it reaches nothing).
    float fade (float v) noexcept;
};
