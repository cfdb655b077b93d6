#pragma once

#include <juce_dsp/juce_dsp.h>

#include <cmath>

// The low-pass state-variable filter every source passes through: the framework's
// topology-preserving transform filter (juce::dsp::StateVariableTPTFilter, its plain
// reference, which a test holds it to bit for bit), for one channel and low-pass only.
// The framework's processSample is compiled out of line and picks its output with a switch,
// which costs a tenth of the heaviest patch at four sources per voice; this one inlines into
// the voice's loop.
class SourceFilter
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec) noexcept
    {
        sampleRate = spec.sampleRate;
        update();
        reset();
    }

    void reset() noexcept { s1 = s2 = 0.0f; }

    void setCutoffFrequency (float hz) noexcept
    {
        cutoffFrequency = hz;
        update();
    }

    void setResonance (float newResonance) noexcept
    {
        resonance = newResonance;
        update();
    }

    float getCutoffFrequency() const noexcept { return cutoffFrequency; }
    float getResonance() const noexcept { return resonance; }

    float processSample (float x) noexcept
    {
        const auto yHP = h * (x - s1 * (g + R2) - s2);
        const auto yBP = yHP * g + s1;
        s1 = yHP * g + yBP;
        const auto yLP = yBP * g + s2;
        s2 = yBP * g + yLP;
        return yLP;
    }

private:
    // The framework's coefficient formulas, in the same precision.
    void update() noexcept
    {
        g = static_cast<float> (std::tan (juce::MathConstants<double>::pi * cutoffFrequency / sampleRate));
        R2 = static_cast<float> (1.0 / resonance);
        h = static_cast<float> (1.0 / (1.0 + R2 * g + g * g));
    }

    // The framework's defaults.
    double sampleRate = 44100.0;
    float cutoffFrequency = 1000.0f;
    float resonance = 1.0f / juce::MathConstants<float>::sqrt2;
    float g = 0.0f, h = 0.0f, R2 = 0.0f;
    float s1 = 0.0f, s2 = 0.0f;
};
