#include "effects/ConvolutionCore.h"

#include <chrono>
#include <condition_variable>
#include <system_error>

struct ConvolutionCore::Shared : ImpulseLoadThread::Client
{
    explicit Shared (Builder b) : builder (std::move (b)) {}

    ~Shared() override
    {
        delete ready.exchange (nullptr);
        delete retired.exchange (nullptr);
    }

    void service() override
    {
        if (auto* old = retired.exchange (nullptr))
        {
            delete old;
            // A render that waits for the way back to be free hears of it at once.
            {
                const std::lock_guard<std::mutex> lock (doneLock);
            }
            done.notify_all();
        }

        const auto wanted = requested.load();
        if (wanted == built.load() || ! active.load())
            return;

        Settings settings;
        settings.selection = { selection[0].load(), selection[1].load() };
        settings.length = length.load();
        settings.shape = shape.load();
        settings.startOffsetMs = startOffsetMs.load();
        settings.sampleRate = sampleRate.load();
        {
            const std::lock_guard<std::mutex> lock (pathLock);
            settings.path = path;
        }

        Built result;
        std::unique_ptr<PartitionedConvolver> engine;
        try
        {
            result = builder (settings, memo);
            if (wantsEngine.load())
            {
                engine = std::make_unique<PartitionedConvolver>();
                if (const auto seed = stagger.load(); seed >= 0)
                    engine->setStaggerSeed (seed);
                engine->setImpulse (result.impulse);
                engine->reset(); // sizes the running state here, not on the audio thread
            }
        }
        catch (const std::bad_alloc&)
        {
            // Out of memory for this response: the old one keeps playing.
            engine.reset();
            result = {};
        }

        if (! result.shown.empty())
        {
            const std::lock_guard<std::mutex> lock (shownLock);
            shown = std::move (result.shown);
            ++version;
        }

        if (engine != nullptr)
            delete ready.exchange (engine.release()); // one never taken is replaced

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

    fading.reset();
    if (auto* ready = shared->ready.exchange (nullptr))
        current.reset (ready);
    if (current != nullptr)
        current->reset();

    activate();
    if (rateChanged)
    {
        shared->sampleRate = sampleRate;
        shared->wantsEngine = true;
        shared->bump();
        loader->wake();
    }
}

void ConvolutionCore::activate() noexcept
{
    if (! shared->active.load (std::memory_order_relaxed))
        shared->active.store (true);
}

void ConvolutionCore::request (const std::array<int, 2>& selection, float length, int shape, float startOffsetMs) noexcept
{
    shared->selection[0] = selection[0];
    shared->selection[1] = selection[1];
    shared->length = length;
    shared->shape = shape;
    shared->startOffsetMs = startOffsetMs;
    shared->bump();
}

void ConvolutionCore::setPath (const juce::String& path)
{
    {
        const std::lock_guard<std::mutex> lock (shared->pathLock);
        shared->path = path;
    }
    requestAgain();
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
        shared->retired.store (fading.release());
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
    loader->wake();
    std::unique_lock<std::mutex> lock (shared->doneLock);
    const auto built = [&] { return (int) (shared->built.load() - wanted) >= 0; };
    if (deadline == Deadline::max())
    {
        shared->done.wait (lock, built);
        return true;
    }
    return shared->done.wait_until (lock, deadline, built);
}

void ConvolutionCore::installReady()
{
    fading.reset();
    if (auto* ready = shared->ready.exchange (nullptr))
    {
        current.reset (ready);
        current->reset();
    }
}

void ConvolutionCore::reset() noexcept
{
    if (fading != nullptr)
    {
        // Freed by the load thread when the way back is free; otherwise it fades out silence.
        if (shared->retired.load() == nullptr)
            shared->retired.store (fading.release());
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
        shared->bump();
}
