#include "effects/ImpulseResponseCache.h"

#include "effects/ImpulseResponseLoader.h"

ImpulseResponseCache& ImpulseResponseCache::instance()
{
    // Never destroyed: the load thread may still be decoding while the program's statics go.
    static auto* cache = new ImpulseResponseCache();
    return *cache;
}

ImpulseResponseCache::Response ImpulseResponseCache::get (const juce::String& resourceName, double engineRate, Form form)
{
    const auto key = resourceName + "|" + juce::String (engineRate, 3) + (form == Form::mono ? "|mono" : "|stereo");
    return getOrMake (key, [&] { return decode (resourceName, engineRate, form); });
}

ImpulseResponseCache::Response ImpulseResponseCache::getOrMake (const juce::String& key, const std::function<Response()>& make)
{
    auto& cache = instance();
    std::promise<Response> claim;
    std::shared_future<Response> known;
    {
        const std::lock_guard<std::mutex> lock (cache.mutex);
        if (auto found = cache.entries.find (key); found != cache.entries.end())
            known = found->second;
        else
            cache.entries.emplace (key, claim.get_future().share());
    }
    // Waits, if at all, for the one decode of this very key, never under the lock.
    if (known.valid())
        return known.get();

    Response result;
    try
    {
        result = make();
    }
    catch (...)
    {
        // A failed allocation leaves the response missing rather than every later waiter stuck.
        result = nullptr;
    }
    claim.set_value (result);
    return result;
}

ImpulseResponseCache::Response ImpulseResponseCache::decode (const juce::String& resourceName, double engineRate, Form form)
{
    auto reader = ImpulseResponseLoader::openResource (resourceName);
    if (reader == nullptr)
        return {};

    ++instance().decodes;
    if (form == Form::mono)
        return std::make_shared<const juce::AudioBuffer<float>> (ImpulseResponseLoader::decodeMono (*reader, engineRate));
    return std::make_shared<const juce::AudioBuffer<float>> (ImpulseResponseLoader::decode (*reader, engineRate, 2));
}

int ImpulseResponseCache::decodeCount()
{
    return instance().decodes.load();
}
