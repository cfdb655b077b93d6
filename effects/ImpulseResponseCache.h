#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>

// Decoded, resampled built-in impulse responses, shared by every effect instance. The processor
// alone holds sixteen cabinets and reverbs (and the editor makes more), all starting on the same
// responses: each file is decoded once per engine rate and form, and every instance holds the
// one shared copy instead of its own.
class ImpulseResponseCache
{
public:
    enum class Form {
        firstTwoChannels, // the reverb: left and right as recorded
        mono              // the cabinet: all channels averaged
    };

    using Response = std::shared_ptr<const juce::AudioBuffer<float>>;

    // The response of the embedded resource at the given engine rate, or null when the resource
    // is missing or is no readable WAV file. Thread-safe; never call it from the audio thread.
    // The first request of a key claims it and decodes outside the cache's lock, so a request
    // for another key never waits for it; a second request of the same key waits for that one
    // decode instead of repeating it.
    static Response get (const juce::String& resourceName, double engineRate, Form form);

    // How many times a file has been decoded since the program started.
    static int decodeCount();

    // The entry under `key`, made by `make` on the first request (outside the cache's lock),
    // shared with every later one.
    static Response getOrMake (const juce::String& key, const std::function<Response()>& make);

private:
    static ImpulseResponseCache& instance();
    static Response decode (const juce::String& resourceName, double engineRate, Form form);

    std::mutex mutex;
    std::map<juce::String, std::shared_future<Response>> entries;
    std::atomic<int> decodes { 0 };
};
