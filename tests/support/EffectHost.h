/*
 * Gives the test parameter tree the name EffectHost, and adds two buffer helpers: one writes a
 * buffer to a WAV file and one builds a unit impulse.
 */
#pragma once

#include "ParameterTree.h"
#include "effects/Effect.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

using EffectHost = test::ParameterTree;

// Writes a WAV file with JUCE's writer (16/24-bit integer or 32-bit float).
inline bool writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& buffer, double rate, int bits = 24)
{
    // Deleted first because createOutputStream appends to an existing file.
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), rate, (unsigned int) buffer.getNumChannels(), bits, {}, 0));
    if (writer == nullptr)
        return false;
    // The writer takes the stream only once it exists; if creating it failed, the unique_ptr still
    // frees the stream.
    stream.release();
    return writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

inline juce::AudioBuffer<float> unitImpulse (int channels, int length, float value = 1.0f)
{
    juce::AudioBuffer<float> buffer (channels, length);
    // Cleared because a new AudioBuffer's memory is uninitialised. Only sample 0 of each channel
    // is then set.
    buffer.clear();
    for (int ch = 0; ch < channels; ++ch)
        buffer.setSample (ch, 0, value);
    return buffer;
}
