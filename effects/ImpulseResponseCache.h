#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <map>
#include <memory>
#include <mutex>

// Decoded, resampled built-in impulse responses, shared by every effect instance. The processor
// alone holds sixteen cabinets and reverbs (and the parameter layout and the editor make more),
// all starting on the same responses: each file is decoded once per engine rate and form.
class ImpulseResponseCache
{
public:
    enum class Form
    {
        firstTwoChannels, // the reverb: left and right as recorded
        mono              // the cabinet: all channels averaged
    };

    // The response of the embedded resource at the given engine rate, or null when the resource
    // is missing or is no readable WAV file. Thread-safe; the first request of a key decodes.
    static std::shared_ptr<const juce::AudioBuffer<float>> get (const juce::String& resourceName, double engineRate, Form form);

    // How many times a file has been decoded since the program started.
    static int decodeCount();

private:
    static ImpulseResponseCache& instance();

    std::mutex mutex;
    std::map<juce::String, std::shared_ptr<const juce::AudioBuffer<float>>> entries;
    int decodes = 0;
};
