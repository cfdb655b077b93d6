/*
 * A minimal AudioProcessor whose only role is to own an AudioProcessorValueTreeState built from
 * one effect's parameter list; every other override is an empty stub. set drives values through it
 * as a plain number. Two free helpers write a buffer to a WAV file and build a unit impulse.
 */
#pragma once

#include "effects/Effect.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

// A bare processor whose parameter tree declares just what one effect declares, so an effect
// can be bound and driven by parameter values as in the engine.
class EffectHost : public juce::AudioProcessor
{
public:
    // The tree gets this processor, no undo manager and a layout made from the moved list, whose
    // parameters it then owns.
    explicit EffectHost (ParameterList parameters)
        : tree (*this, nullptr, "Parameters", makeLayout (std::move (parameters)))
    {
    }

    void set (const juce::String& id, float plainValue)
    {
        // The plain value is mapped to 0..1 with the parameter's own range, so its step and skew
        // apply; the tree's raw value follows through its listener.
        auto* parameter = tree.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    const juce::String getName() const override { return "EffectHost"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::AudioProcessorValueTreeState tree;

private:
    // Moves every pointer from the list into the layout, leaving the list's entries empty.
    static juce::AudioProcessorValueTreeState::ParameterLayout makeLayout (ParameterList parameters)
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        layout.add (parameters.begin(), parameters.end());
        return layout;
    }
};

// Writes a WAV file with JUCE's writer (16/24-bit integer or 32-bit float).
inline bool writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& buffer, double rate, int bits = 24)
{
    // Any existing file is removed first, since JUCE's file output stream appends to an existing
    // file.
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), rate, (unsigned int) buffer.getNumChannels(), bits, {}, 0));
    if (writer == nullptr)
        return false;
    // Once created, the writer owns the stream and deletes it, so the unique_ptr must let go; if
    // creation failed, the unique_ptr still frees it.
    stream.release();
    return writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

// All zeros except value at sample 0 of every channel; length must be at least 1.
inline juce::AudioBuffer<float> unitImpulse (int channels, int length, float value = 1.0f)
{
    juce::AudioBuffer<float> buffer (channels, length);
    buffer.clear();
    for (int ch = 0; ch < channels; ++ch)
        buffer.setSample (ch, 0, value);
    return buffer;
}
