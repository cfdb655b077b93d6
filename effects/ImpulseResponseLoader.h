#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

// The steps the cabinet and the reverb share to turn an impulse-response file into samples at
// the engine's rate: finding an embedded response by name, opening a user's file safely,
// decoding it whole and resampling it.
class ImpulseResponseLoader
{
public:
    // The embedded response of that name; when the exact name is unknown, the first resource
    // whose name equals it ignoring case. Null (and size 0) when there is none.
    static const char* findResource (const juce::String& resourceName, int& size);

    // A WAV reader on an embedded response, or null when it is missing or not a WAV file.
    static std::unique_ptr<juce::AudioFormatReader> openResource (const juce::String& resourceName);

    // A reader on a user's file, or null unless the path is absolute, names a regular file (a FIFO
    // or a device could block the thread that opens it), has the extension of a format that can
    // read it, and passes `plausible`.
    static std::unique_ptr<juce::AudioFormatReader> openExternal (const juce::String& path);
    static constexpr double maxExternalSeconds = 60.0;
    static constexpr double minExternalRate = 8000.0, maxExternalRate = 384000.0;

    // A header worth decoding: a rate from 8 kHz to 384 kHz, at most maxExternalSeconds at that
    // rate, and, for uncompressed formats, no more sample data than the file's size holds.
    static bool plausible (const juce::AudioFormatReader& reader, const juce::AudioFormat& format, juce::int64 fileSize);

    // The whole file, its first maxChannels channels (0: all), at engineRate. Files within 1 Hz
    // of the engine rate are used as decoded; others go through the windowed-sinc resampler,
    // piece by piece, so memory holds only the result.
    static juce::AudioBuffer<float> decode (juce::AudioFormatReader& reader, double engineRate, int maxChannels = 0);

    // The cabinet's form: every channel of the file averaged into one, then brought to engineRate.
    static juce::AudioBuffer<float> decodeMono (juce::AudioFormatReader& reader, double engineRate);

    // One channel holding the average of all of them.
    static juce::AudioBuffer<float> mixToMono (const juce::AudioBuffer<float>& buffer);

    // Brings one decoded buffer at fileRate to engineRate (unchanged within 1 Hz).
    static juce::AudioBuffer<float> toEngineRate (juce::AudioBuffer<float> buffer, double fileRate, double engineRate);

    // A response is a sum over its samples: at twice the rate it has twice as many, each as
    // loud, and would play 6 dB louder. Resampled responses are scaled by this factor so that
    // their gain at low frequencies (and the energy they give a sound) is the one they have at
    // their own rate.
    static float levelFactor (double fileRate, double engineRate) noexcept;
};
