#include "effects/ConvolutionCore.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <list>
#include <map>
#include <system_error>

namespace
{
using Shown = std::vector<std::shared_ptr<const juce::AudioBuffer<float>>>;

std::atomic<long> builds { 0 };

// Engines let go by their core (a patch changed away from them), kept for their core to take
// back when its settings return to theirs. Shared by every core of the process and bounded:
// beyond the budget the engine unused for longest is freed. Never touched by the audio thread.
class EngineShelf
{
public:
    static EngineShelf& instance()
    {
        // Never destroyed: the load thread may still put engines here while the statics go.
        static auto* shelf = new EngineShelf();
        return *shelf;
    }

    void put (const void* owner, const juce::String& key, std::unique_ptr<PartitionedConvolver> engine, Shown shown)
    {
        std::list<Item> freed; // freed outside the lock
        {
            const std::lock_guard<std::mutex> lock (mutex);
            takeLocked (owner, key, freed);
            const auto bytes = engine->memoryBytes();
            items.push_back ({ owner, key, std::move (engine), std::move (shown), bytes });
            held += bytes;
            while (held > ConvolutionCore::shelfBudgetBytes && ! items.empty())
            {
                held -= items.front().bytes;
                freed.splice (freed.end(), items, items.begin());
            }
        }
    }

    // The engine this owner let go with these settings, or none.
    std::unique_ptr<PartitionedConvolver> take (const void* owner, const juce::String& key, Shown& shown)
    {
        std::list<Item> found;
        {
            const std::lock_guard<std::mutex> lock (mutex);
            takeLocked (owner, key, found);
        }
        if (found.empty())
            return nullptr;
        shown = std::move (found.front().shown);
        return std::move (found.front().engine);
    }

    void dropAll (const void* owner)
    {
        std::list<Item> freed;
        {
            const std::lock_guard<std::mutex> lock (mutex);
            for (auto it = items.begin(); it != items.end();)
            {
                const auto next = std::next (it);
                if (it->owner == owner)
                {
                    held -= it->bytes;
                    freed.splice (freed.end(), items, it);
                }
                it = next;
            }
        }
    }

    size_t heldBytes()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return held;
    }

private:
    struct Item
    {
        const void* owner;
        juce::String key;
        std::unique_ptr<PartitionedConvolver> engine;
        Shown shown;
        size_t bytes;
    };

    void takeLocked (const void* owner, const juce::String& key, std::list<Item>& into)
    {
        for (auto it = items.begin(); it != items.end(); ++it)
            if (it->owner == owner && it->key == key)
            {
                held -= it->bytes;
                into.splice (into.end(), items, it);
                return;
            }
    }

    std::mutex mutex;
    std::list<Item> items; // least recently let go first
    size_t held = 0;
};
} // namespace

juce::String ConvolutionCore::Settings::key (bool withEngine, int stagger) const
{
    const auto bits = [] (float x) {
        juce::uint32 b = 0;
        std::memcpy (&b, &x, sizeof b);
        return juce::String::toHexString ((int) b);
    };
    juce::String k;
    k << selection[0] << ',' << selection[1] << ',' << bits (length) << ',' << shape << ',' << bits (startOffsetMs) << ','
      << juce::String (sampleRate, 3) << ',' << (withEngine ? stagger : -2);
    if (path.isNotEmpty())
    {
        const juce::File file (juce::File::isAbsolutePath (path) ? path : juce::String());
        k << '|' << path << '|' << file.getSize() << '|' << file.getLastModificationTime().toMilliseconds();
    }
    return k;
}

long ConvolutionCore::buildCount() noexcept
{
    return builds.load();
}

size_t ConvolutionCore::shelvedBytes() noexcept
{
    return EngineShelf::instance().heldBytes();
}

struct ConvolutionCore::Shared : ImpulseLoadThread::Client
{
    explicit Shared (Builder b) : builder (std::move (b)) {}

    ~Shared() override
    {
        delete ready.exchange (nullptr);
        delete retired.exchange (nullptr);
        EngineShelf::instance().dropAll (this);
    }

    // An engine this core let go, onto the shelf with what it was built from. Not the audio thread.
    void shelve (std::unique_ptr<PartitionedConvolver> engine)
    {
        if (engine == nullptr)
            return;
        Record record;
        {
            const std::lock_guard<std::mutex> lock (recordsLock);
            const auto found = records.find (engine.get());
            if (found == records.end())
                return; // of unknown settings: freed
            record = std::move (found->second);
            records.erase (found);
        }
        EngineShelf::instance().put (this, record.key, std::move (engine), std::move (record.shown));
    }

    void service() override
    {
        returnRetired();

        const auto wanted = requested.load();
        if (wanted == built.load() || ! active.load())
            return;

        const auto settings = requestedSettings();
        const auto withEngine = wantsEngine.load();
        const auto seed = stagger.load();
        const auto key = settings.key (withEngine, seed);

        // What the newest engine (installed, or ready to be) was built from: nothing to do.
        if (key != newestKey)
        {
            Shown builtShown;
            auto engine = makeEngine (settings, key, withEngine, seed, builtShown);
            publish (key, std::move (engine), std::move (builtShown), withEngine);
        }
        markBuilt (wanted);
    }

    // The engine the audio thread let go after its crossfade, onto the shelf.
    void returnRetired()
    {
        auto* old = retired.exchange (nullptr);
        if (old == nullptr)
            return;
        shelve (std::unique_ptr<PartitionedConvolver> (old));
        // A render that waits for the way back to be free hears of it at once.
        {
            const std::lock_guard<std::mutex> lock (doneLock);
        }
        done.notify_all();
    }

    Settings requestedSettings()
    {
        Settings settings;
        settings.selection = { selection[0].load(), selection[1].load() };
        settings.length = length.load();
        settings.shape = shape.load();
        settings.startOffsetMs = startOffsetMs.load();
        settings.sampleRate = sampleRate.load();
        const std::lock_guard<std::mutex> lock (pathLock);
        settings.path = path;
        return settings;
    }

    // The engine for these settings, taken back from the shelf or built, with what the panels
    // plot of it; none without `withEngine` or out of memory, which keeps the old one playing.
    std::unique_ptr<PartitionedConvolver> makeEngine (const Settings& settings, const juce::String& key, bool withEngine, int seed,
                                                      Shown& builtShown)
    {
        if (withEngine)
            if (auto engine = EngineShelf::instance().take (this, key, builtShown))
            {
                engine->reset(); // heard before: only its running state is cleared
                return engine;
            }

        try
        {
            auto result = builder (settings, memo);
            std::unique_ptr<PartitionedConvolver> engine;
            if (withEngine)
            {
                engine = std::make_unique<PartitionedConvolver>();
                if (seed >= 0)
                    engine->setStaggerSeed (seed);
                engine->setImpulse (result.impulse);
                engine->reset(); // sizes the running state here, not on the audio thread
            }
            ++builds;
            builtShown = std::move (result.shown);
            return engine;
        }
        catch (const std::bad_alloc&)
        {
            builtShown.clear();
            return nullptr;
        }
    }

    // Shows what was built and hands its engine over; one never taken is replaced and waits on
    // the shelf.
    void publish (const juce::String& key, std::unique_ptr<PartitionedConvolver> engine, Shown builtShown, bool withEngine)
    {
        if (! builtShown.empty())
        {
            const std::lock_guard<std::mutex> lock (shownLock);
            shown = builtShown;
            ++version;
        }

        if (engine != nullptr)
        {
            {
                const std::lock_guard<std::mutex> lock (recordsLock);
                records[engine.get()] = { key, std::move (builtShown) };
            }
            newestKey = key;
            shelve (std::unique_ptr<PartitionedConvolver> (ready.exchange (engine.release())));
        }
        else if (! withEngine && ! builtShown.empty())
            newestKey = key;
    }

    void markBuilt (unsigned wanted)
    {
        {
            const std::lock_guard<std::mutex> lock (doneLock);
            built = wanted;
        }
        done.notify_all();
    }

    void bump() noexcept { requested.fetch_add (1); }

    const Builder builder;

    // Written by the requesting thread, read by the load thread.
    std::array<std::atomic<int>, 2> selection { -1, -1 };
    std::atomic<float> length { 1.0f }, startOffsetMs { 0.0f };
    std::atomic<int> shape { 0 };
    std::atomic<double> sampleRate { 44100.0 };
    std::atomic<bool> wantsEngine { false }, active { false };
    std::atomic<unsigned> requested { 0 }, built { 0 };
    std::atomic<int> stagger { -1 };

    std::mutex pathLock;
    juce::String path;

    // The hand-over: the load thread stores a ready engine, the audio thread takes it and later
    // leaves the old one in `retired`, which the load thread frees.
    std::atomic<PartitionedConvolver*> ready { nullptr }, retired { nullptr };

    mutable std::mutex shownLock;
    std::vector<std::shared_ptr<const juce::AudioBuffer<float>>> shown;
    std::atomic<int> version { 0 };

    std::mutex doneLock;
    std::condition_variable done;

    std::array<Decoded, 2> memo; // the load thread's own
    juce::String newestKey;      // the load thread's own: the settings of the engine built last

    // What each engine this core built (and may get back) was built from.
    struct Record
    {
        juce::String key;
        Shown shown;
    };
    std::mutex recordsLock;
    std::map<const PartitionedConvolver*, Record> records;
};

ConvolutionCore::ConvolutionCore (Builder builder)
    : loader (ImpulseLoadThread::acquire()), shared (std::make_shared<Shared> (std::move (builder)))
{
    loader->add (shared);
}

ConvolutionCore::~ConvolutionCore() = default;

void ConvolutionCore::prepare (double newSampleRate, int maximumBlockSize)
{
    // No block runs now: the audio thread's side may be touched directly.
    const auto rateChanged = newSampleRate != sampleRate || ! shared->wantsEngine.load();
    sampleRate = newSampleRate;
    fadeLength = juce::jmax (1, juce::roundToInt (0.02 * sampleRate));
    fadeWet.setSize (PartitionedConvolver::maxChannels, juce::jmax (1, maximumBlockSize), false, true, false);
    fadeWet.clear();

    shared->shelve (std::move (fading));
    if (auto* ready = shared->ready.exchange (nullptr))
    {
        shared->shelve (std::move (current));
        current.reset (ready);
    }
    if (current != nullptr)
        current->reset();

    if (rateChanged)
    {
        shared->sampleRate = sampleRate;
        shared->wantsEngine = true;
        shared->bump();
    }
    // Activated only once the new rate is in place: the load thread, woken by it, builds for
    // this rate and never decodes for the old one first.
    activate();
    if (rateChanged)
        loader->wake();
}

void ConvolutionCore::activate() noexcept
{
    // What was asked before activation is built now.
    if (! shared->active.load (std::memory_order_relaxed) && ! shared->active.exchange (true))
        loader->wake();
}

void ConvolutionCore::request (const std::array<int, 2>& selection, float length, int shape, float startOffsetMs) noexcept
{
    shared->selection[0] = selection[0];
    shared->selection[1] = selection[1];
    shared->length = length;
    shared->shape = shape;
    shared->startOffsetMs = startOffsetMs;
    shared->bump();
    loader->wake();
}

void ConvolutionCore::setPath (const juce::String& path)
{
    bool changed = false;
    {
        const std::lock_guard<std::mutex> lock (shared->pathLock);
        changed = shared->path != path;
        shared->path = path;
    }
    // Every restore hands every reverb its path again: an unchanged empty one asks for nothing.
    if (changed || path.isNotEmpty())
        requestAgain();
    else
        activate();
}

void ConvolutionCore::requestAgain()
{
    activate();
    shared->bump();
    loader->wake();
}

void ConvolutionCore::takeReady (bool crossfade) noexcept
{
    auto* ready = shared->ready.exchange (nullptr);
    if (ready == nullptr)
        return;
    if (crossfade && current != nullptr)
    {
        fading = std::move (current);
        fadePosition = 0;
    }
    current.reset (ready);
}

void ConvolutionCore::awaitPendingResponse() noexcept
{
    // Only a render faster than real time comes here; it may block, a live one never does.
    auto& s = *shared;
    const auto wanted = s.requested.load();
    const auto settled = [&] {
        const auto built = (int) (s.built.load() - wanted) >= 0;
        const auto canTake = fading != nullptr || s.ready.load() == nullptr || s.retired.load() == nullptr;
        return built && canTake;
    };
    if (settled())
        return;

    // Bounded: a response that never comes (a file on a hung network share) must not hang the host.
    constexpr auto limit = std::chrono::seconds (10);
    try
    {
        loader->wake();
        std::unique_lock<std::mutex> lock (s.doneLock);
        s.done.wait_until (lock, std::chrono::steady_clock::now() + limit, settled);
    }
    catch (const std::system_error&)
    {
        // No wait possible: the block plays what is installed, as a live one would.
    }
}

int ConvolutionCore::convolve (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& wet)
{
    if (waitsForResponses.load (std::memory_order_relaxed))
        awaitPendingResponse();

    // A new engine is taken only when the old one's place on the way back is free.
    if (fading == nullptr && shared->ready.load() != nullptr && shared->retired.load() == nullptr)
        takeReady (true);

    if (current == nullptr)
        return 0;
    if (fading == nullptr)
        return current->processInto (input, wet);

    // A change: the old engine goes on with the full input while its output fades out; the
    // new one, which has heard nothing yet, gets the input faded in, so its output builds up
    // as if the sound had just begun instead of starting with a click.
    const auto n = input.getNumSamples();
    const auto channels = juce::jmin (current->getNumChannels(), input.getNumChannels(), wet.getNumChannels());
    if (n > wet.getNumSamples() || n > fadeWet.getNumSamples())
    {
        jassertfalse; // longer than prepared: the caller splits such blocks (forEachChunk)
        return 0;
    }
    const auto step = 1.0f / (float) fadeLength;
    for (int ch = 0; ch < channels; ++ch)
    {
        const auto* in = input.getReadPointer (ch);
        auto* out = wet.getWritePointer (ch);
        for (int i = 0; i < n; ++i)
            out[i] = in[i] * juce::jmin (1.0f, (float) (fadePosition + i) * step);
    }
    current->process (wet.getArrayOfWritePointers(), channels, n);

    const auto oldChannels = juce::jmin (channels, fading->processInto (input, fadeWet));
    for (int ch = 0; ch < oldChannels; ++ch)
    {
        auto* out = wet.getWritePointer (ch);
        const auto* old = fadeWet.getReadPointer (ch);
        for (int i = 0; i < n; ++i)
            out[i] += old[i] * juce::jmax (0.0f, 1.0f - (float) (fadePosition + i) * step);
    }

    fadePosition += n;
    if (fadePosition >= fadeLength)
    {
        shared->retired.store (fading.release());
        loader->wake();
    }
    return channels;
}

std::vector<std::shared_ptr<const juce::AudioBuffer<float>>> ConvolutionCore::shown() const
{
    const std::lock_guard<std::mutex> lock (shared->shownLock);
    return shared->shown;
}

int ConvolutionCore::version() const noexcept
{
    return shared->version.load();
}

void ConvolutionCore::finishLoading()
{
    waitUntilBuilt (Deadline::max());
    installReady();
}

bool ConvolutionCore::waitUntilBuilt (Deadline deadline)
{
    activate();
    const auto wanted = shared->requested.load();
    const auto built = [&] { return (int) (shared->built.load() - wanted) >= 0; };
    if (built())
        return true;
    loader->wake();
    std::unique_lock<std::mutex> lock (shared->doneLock);
    if (deadline == Deadline::max())
    {
        shared->done.wait (lock, built);
        return true;
    }
    return shared->done.wait_until (lock, deadline, built);
}

void ConvolutionCore::installReady()
{
    shared->shelve (std::move (fading));
    if (auto* ready = shared->ready.exchange (nullptr))
    {
        // Fresh from the load thread, which cleared its running state: it has heard nothing.
        shared->shelve (std::move (current));
        current.reset (ready);
    }
}

void ConvolutionCore::reset() noexcept
{
    if (fading != nullptr)
    {
        // Freed by the load thread when the way back is free; otherwise it fades out silence.
        if (shared->retired.load() == nullptr)
        {
            shared->retired.store (fading.release());
            loader->wake();
        }
        else
            fading->reset();
    }
    if (current != nullptr)
        current->reset();
}

void ConvolutionCore::setStagger (int seed) noexcept
{
    // An engine the load thread began before the seed arrived lies on another grid: build
    // again, or whether a render repeats would depend on which thread came first.
    if (shared->stagger.exchange (seed) != seed)
    {
        shared->bump();
        loader->wake();
    }
}
