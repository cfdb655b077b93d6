#include "effects/ImpulseResponseCache.h"

#include "effects/ImpulseResponseLoader.h"

ImpulseResponseCache& ImpulseResponseCache::instance()
{
    static ImpulseResponseCache cache;
    return cache;
}

std::shared_ptr<const juce::AudioBuffer<float>> ImpulseResponseCache::get (const juce::String& resourceName, double engineRate, Form form)
{
    auto& cache = instance();
    const auto key = resourceName + "|" + juce::String (engineRate, 3) + (form == Form::mono ? "|mono" : "|stereo");

    // Decoding happens under the lock: a second request for the same key waits for the first
    // instead of decoding the file again.
    const std::lock_guard<std::mutex> lock (cache.mutex);
    if (auto found = cache.entries.find (key); found != cache.entries.end())
        return found->second;

    std::shared_ptr<const juce::AudioBuffer<float>> result;
    if (auto reader = ImpulseResponseLoader::openResource (resourceName))
    {
        ++cache.decodes;
        if (form == Form::mono)
        {
            auto all = ImpulseResponseLoader::decode (*reader, 0.0); // at the file's own rate
            result = std::make_shared<const juce::AudioBuffer<float>> (
                ImpulseResponseLoader::toEngineRate (ImpulseResponseLoader::mixToMono (all), reader->sampleRate, engineRate));
        }
        else
        {
            result = std::make_shared<const juce::AudioBuffer<float>> (ImpulseResponseLoader::decode (*reader, engineRate, 2));
        }
    }

    cache.entries.emplace (key, result);
    return result;
}

int ImpulseResponseCache::decodeCount()
{
    auto& cache = instance();
    const std::lock_guard<std::mutex> lock (cache.mutex);
    return cache.decodes;
}
