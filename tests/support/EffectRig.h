/*
 * Binds one effect type T to a parameter tree that holds only T's parameters under a slot prefix,
 * then drives it block by block with a parameter check before each block, as the engine does.
 * Members are built in declaration order: prefix, then the tree made from it, then the reference
 * to that tree, then the effect. The constructor binds the effect to the tree before preparing it.
 * Free functions make test signals, compare buffers bit for bit and convert gain to decibels.
 */
#pragma once

#include <gtest/gtest.h>

#include "ParameterTree.h"
#include "effects/EffectAdapter.h"

#include <cmath>
#include <functional>
#include <vector>

// One effect bound to a parameter tree of its own parameters, as an effect slot binds it.
namespace effecttest
{
template <typename T>
ParameterList parametersOf (const juce::String& prefix)
{
    ParameterList parameters;
    T::addParameters (parameters, prefix);
    return parameters;
}

template <typename T>
class EffectRig
{
public:
    // The parameter tree is built from prefix, so prefix must stay declared above parameters.
    explicit EffectRig (double sampleRate = 48000.0, int numChannels = 2, int blockSize = 512, juce::String slotPrefix = "bus_fx0_X")
        : prefix (std::move (slotPrefix)), parameters (parametersOf<T> (prefix))
    {
        effect.assignParameters (tree, prefix);
        effect.prepare (sampleRate, numChannels, blockSize);
    }

    // Writes the raw value the effect reads, as the engine's modulation does.
    void set (const juce::String& suffix, float value)
    {
        auto* raw = tree.getRawParameterValue (prefix + suffix);
        // A missing id is reported with its suffix but does not stop the test; the store is just
        // skipped.
        EXPECT_NE (raw, nullptr) << suffix;
        if (raw != nullptr)
            raw->store (value);
    }

    T& dsp() { return effect.dsp; }

    // Checks once, then processes the buffer in blocks, checking before each as the engine does.
    void process (juce::AudioBuffer<float>& buffer, int blockSize = 256)
    {
        for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
        {
            // For example, 600 samples with blockSize 256 give blocks of 256, 256 and 88.
            const auto n = std::min (blockSize, buffer.getNumSamples() - start);
            // This block points into buffer's own memory, so the effect processes buffer in place.
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, n);
            effect.checkParameters();
            effect.process (block);
        }
    }

    juce::String prefix;
    test::ParameterTree parameters;
    // Bound to parameters.tree, which is valid because parameters is declared before it.
    juce::AudioProcessorValueTreeState& tree = parameters.tree;
    EffectAdapter<T> effect;
};

// A buffer whose every channel holds f(channel, sample).
inline juce::AudioBuffer<float> makeBuffer (int numChannels, int numSamples, const std::function<float (int, int)>& f)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (ch, i, f (ch, i));
    return buffer;
}

inline std::function<float (int, int)> sine (double frequency, double sampleRate, float amplitude = 1.0f)
{
    // The channel index is ignored, so every channel gets the same sine; the phase comes from the
    // sample index alone.
    return [=] (int, int i) { return amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / sampleRate); };
}

inline juce::AudioBuffer<float> makeNoise (int numChannels, int numSamples, float amplitude = 1.0f, juce::int64 seed = 1)
{
    // A fixed seed makes the noise repeatable. One generator feeds every channel in turn, so the
    // channels differ.
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (ch, i, amplitude * (random.nextFloat() * 2.0f - 1.0f));
    return buffer;
}

inline bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}

inline double toDb (double gain)
{
    // A gain of 0 gives minus infinity and a negative gain gives NaN.
    return 20.0 * std::log10 (gain);
}
} // namespace effecttest
