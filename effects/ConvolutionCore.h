#pragma once

#include "effects/ImpulseBuffer.h"
#include "effects/ImpulseLoadThread.h"
#include "effects/PartitionedConvolver.h"

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// What the cabinet and the reverb share: their settings travel to the load thread, which builds
// a ready convolution engine (response decoded, resampled, shaped, transformed, running state
// sized) and hands it over; the audio thread swaps it in at a block boundary and crossfades
// from the old engine, which goes back to the load thread to be freed. The audio thread never
// decodes, allocates, waits or takes a lock here; until a new response is ready the old one
// keeps playing.
//
// A render that runs faster than real time (an export) cannot rely on wall-clock time: with
// `setWaitsForResponses (true)` the block that needs a response still being built waits for
// it, so the render hears exactly what a live take hears once its responses are loaded.
//
// Threads: `prepare`, `installReady` and `finishLoading` run where no block is being processed
// (the thread that starts audio, tests); `convolve` and `request` on the audio thread (or on
// the one thread that owns an instance which never processes, such as a panel's); `setPath`,
// `shown`, `version` and `waitUntilBuilt` on any thread but the audio thread.
//
// A response is built once for what it is built from: a request for the settings of the engine
// built last builds nothing, and an engine let go (a patch changed away from it) waits on a
// shelf shared by every core, bounded in memory, so returning to settings heard before
// installs that engine again instead of building one.
class ConvolutionCore
{
public:
    // Everything a response depends on. The audio thread writes the numbers; the path is
    // written only by other threads.
    struct Settings
    {
        std::array<int, 2> selection { -1, -1 };
        float length = 1.0f;
        int shape = 0;
        float startOffsetMs = 0.0f;
        double sampleRate = 44100.0;
        juce::String path;

        // What a response built from these settings is made of: equal keys, equal responses.
        // A named file counts with its size and time, so a file replaced at the same path is
        // built again. `withEngine` tells an engine apart from a plot-only build.
        juce::String key (bool withEngine, int stagger) const;
    };

    // A response decoded for some settings, kept by the load thread so that shaping changes do
    // not decode again. `key` says what it was decoded from.
    struct Decoded
    {
        juce::String key;
        std::shared_ptr<const juce::AudioBuffer<float>> samples;
    };

    struct Built
    {
        ImpulseBuffer impulse;                                              // what the engine convolves with
        std::vector<std::shared_ptr<const juce::AudioBuffer<float>>> shown; // what the panels plot
    };

    // Runs on the load thread; captures nothing of the effect, which may be gone by then.
    using Builder = std::function<Built (const Settings&, std::array<Decoded, 2>& memo)>;

    explicit ConvolutionCore (Builder builder);
    ~ConvolutionCore();

    void prepare (double sampleRate, int maximumBlockSize);

    // Requests are built only for an active instance: one that was bound, prepared, checked or
    // run. The parameter layout's throw-away instances never are, and cost no work. Lock-free.
    void activate() noexcept;

    // How many responses the load thread has built since the program started (engines and
    // plots; an engine taken from the shelf is not built).
    static long buildCount() noexcept;
    // The bytes the shelf of let-go engines holds now, and the most it ever holds.
    static size_t shelvedBytes() noexcept;
    static constexpr size_t shelfBudgetBytes = (size_t) 96 << 20;

    // Audio thread: asks for a response for these settings (the path stays as set). Lock-free;
    // the load thread notices it within a few milliseconds.
    void request (const std::array<int, 2>& selection, float length, int shape, float startOffsetMs) noexcept;
    // Not the audio thread: a new path, and a request built with it, woken at once. The same
    // path asks again only when it names a file (which may have changed on disk).
    void setPath (const juce::String& path);
    // Not the audio thread: the same request again, woken at once.
    void requestAgain();

    // Audio thread: the wet signal of the block's first channels into `wet`, which holds at
    // least the block (see `forEachChunk`). Returns the number of channels convolved: 0 while
    // no response has been installed yet.
    int convolve (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& wet);

    // Runs `process` on consecutive parts of `buffer` no longer than `wet`, which preparation
    // sized: a block longer than the host announced costs no allocation.
    template <typename Process>
    static void forEachChunk (juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>& wet, Process&& process)
    {
        const auto total = buffer.getNumSamples();
        const auto most = juce::jmax (1, wet.getNumSamples());
        if (total <= most)
        {
            process (buffer);
            return;
        }
        for (int start = 0; start < total; start += most)
        {
            juce::AudioBuffer<float> part (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                           juce::jmin (most, total - start));
            process (part);
        }
    }

    // Set for a render faster than real time (never changes what a realtime block does): a
    // block then waits, bounded, for every response requested so far before it is convolved.
    void setWaitsForResponses (bool shouldWait) noexcept { waitsForResponses.store (shouldWait, std::memory_order_relaxed); }

    // Drops the running state (the tail of what was played) without allocating; the response
    // stays. Audio thread, or no block running.
    void reset() noexcept;

    // The grid offset of the engines this core builds from now on. Cores given the same value
    // build engines whose every sample rounds alike, so renders of one project repeat bit for bit.
    void setStagger (int seed) noexcept;

    // The shaped responses the load thread built last, for plots; never null entries once
    // `version` is above 0. Safe while the load thread works.
    std::vector<std::shared_ptr<const juce::AudioBuffer<float>>> shown() const;
    int version() const noexcept;

    // Waits until every request made so far is built and installs it at once without a
    // crossfade. For callers that own the audio thread's role: tests, benchmarks, offline work.
    void finishLoading();

    using Deadline = std::chrono::steady_clock::time_point;
    // Waits until every request made so far is built, or until the deadline; true when built.
    // Touches nothing of the audio thread's: any thread but the audio thread.
    bool waitUntilBuilt (Deadline deadline);
    // Installs the response built last at once, without a crossfade (no block running).
    void installReady();

    // The engine that runs now (audio thread, or no block running).
    const PartitionedConvolver* installed() const noexcept { return current.get(); }
    double getSampleRate() const noexcept { return sampleRate; }

private:
    struct Shared;
    // Declared first, so it is let go last: the thread outlives this core's work.
    std::shared_ptr<ImpulseLoadThread> loader;
    std::shared_ptr<Shared> shared;

    std::unique_ptr<PartitionedConvolver> current, fading;
    juce::AudioBuffer<float> fadeWet;
    int fadeLength = 1, fadePosition = 0;
    double sampleRate = 44100.0;
    std::atomic<bool> waitsForResponses { false };

    void takeReady (bool crossfade) noexcept;
    void awaitPendingResponse() noexcept;
};
