#include "engine/PatchChanger.h"

bool PatchChanger::change (const Request& request)
{
    // Bounded: the change ahead takes at most its fade and its wait for responses. A host whose
    // threads wait on each other around our calls must not hang for ever on this one.
    const Turn turn (*this, request, ! onAudioThread());
    if (turn.handedOver)
        return true;
    if (! turn.taken)
        return false;
    make (request);
    return true;
}

void PatchChanger::make (const Request& request)
{
    if (request.document == nullptr)
    {
        if (request.program >= 0)
        {
            const Install install (*this);
            currentProgram.store (request.program);
        }
        return;
    }

    const auto fromAudioThread = onAudioThread();
    const auto running = audioIsRunning();

    // Audio on another thread: the old patch fades out before its voices meet new values.
    if (running && ! fromAudioThread)
        fadeOut();

    {
        const Install install (*this);
        if (request.program >= 0)
            currentProgram.store (request.program);
        steps.installDocument (*request.document);
        // The new patch answers the fades asked for until now (this change's own, or one given
        // up on), never a later change's: that one must hear this patch fade out.
        requestsBeforePatch.store (fadeRequests.load());
        patchGeneration.fetch_add (1);
    }

    // Nothing playing: the first note after this has its rooms and cabinets.
    if (! running && ! fromAudioThread && announcedBlockSize.load() > 0)
        steps.waitForResponses();

    if (request.tellHost)
        steps.tellHost();
}

PatchChanger::Turn::Turn (PatchChanger& owner, const Request& request, bool mayWait) : changer (owner)
{
    std::unique_lock lock (changer.turnLock);
    const auto self = std::this_thread::get_id();
    if (changer.turnDepth > 0 && changer.turnHolder == self)
    {
        ++changer.turnDepth;
        taken = true;
        return;
    }
    if (changer.turnDepth > 0 && ! mayWait)
    {
        // Handed over under the lock that the holder gives the turn up under, so the holder
        // cannot have passed the point where it makes what it was handed.
        changer.handedOver.push_back ({ request.document != nullptr ? std::make_unique<juce::XmlElement> (*request.document) : nullptr,
                                        request.program, request.tellHost });
        handedOver = true;
        return;
    }
    taken = changer.turnFreed.wait_for (lock, std::chrono::milliseconds (changer.longestWaitMs.load()),
                                        [this] { return changer.turnDepth == 0; });
    if (taken)
    {
        changer.turnHolder = self;
        changer.turnDepth = 1;
    }
}

PatchChanger::Turn::~Turn()
{
    if (! taken)
        return;
    {
        std::unique_lock lock (changer.turnLock);
        if (changer.turnDepth > 1)
        {
            --changer.turnDepth;
            return;
        }
        changer.makeHandedOver (lock);
        changer.turnDepth = 0;
        changer.turnHolder = {};
    }
    changer.turnFreed.notify_all();
}

void PatchChanger::makeHandedOver (std::unique_lock<std::mutex>& lock)
{
    // Asked after the change that just ended, so made after it, in the order they came.
    while (! handedOver.empty())
    {
        auto next = std::move (handedOver.front());
        handedOver.erase (handedOver.begin());
        lock.unlock();
        make ({ .document = next.document.get(), .program = next.program, .tellHost = next.tellHost });
        lock.lock();
    }
}

PatchChanger::Install::Install (PatchChanger& owner) : changer (owner)
{
    std::unique_lock lock (changer.turnLock);
    changer.turnFreed.wait (lock, [this] { return changer.savesRunning == 0; });
    changer.installer = std::this_thread::get_id();
}

PatchChanger::Install::~Install()
{
    {
        const std::scoped_lock lock (changer.turnLock);
        changer.installer = {};
    }
    changer.turnFreed.notify_all();
}

PatchChanger::InstallsHeldBack::InstallsHeldBack (PatchChanger& owner) : changer (owner)
{
    std::unique_lock lock (changer.turnLock);
    const auto self = std::this_thread::get_id();
    if (changer.installer == self)
        return;
    changer.turnFreed.wait (lock, [this] { return changer.installer == std::thread::id(); });
    ++changer.savesRunning;
    counted = true;
}

PatchChanger::InstallsHeldBack::~InstallsHeldBack()
{
    if (! counted)
        return;
    {
        const std::scoped_lock lock (changer.turnLock);
        --changer.savesRunning;
    }
    changer.turnFreed.notify_all();
}

bool PatchChanger::onAudioThread() const noexcept
{
    return juce::Thread::getCurrentThreadId() == audioThread.load();
}

double PatchChanger::runningWindowMs() const noexcept
{
    // A host plays in blocks as long as it likes (16384 samples at 48 kHz come every 341 ms):
    // audio runs until two of the longer of the announced and the last block have passed
    // without one, and never for less than a quarter of a second, which covers a late callback.
    return juce::jmax (250.0, 2.0 * blockMs() + 50.0);
}

bool PatchChanger::audioIsRunning() const noexcept
{
    const auto last = lastBlockTime.load();
    return announcedBlockSize.load() > 0 && last != 0 && juce::Time::getMillisecondCounter() - last < runningWindowMs();
}

void PatchChanger::fadeOut()
{
    const auto request = fadeRequests.fetch_add (1) + 1;
    // The audio thread answers with the newest request it has seen, which answers every older
    // one too: compared as a distance, so the counter may wrap. Bounded: the fade takes a block
    // or two. A host that stops calling meanwhile gets the cut without it, which the next
    // block's declick covers; one that holds its audio thread for as long as it is inside our
    // call (Ardour holds its process lock around choosing a program) stops calling because of
    // the wait itself, so the wait ends once blocks have stopped for two of their own lengths,
    // not after the quarter of a second that tells a stopped host: every track of the host
    // would drop out meanwhile.
    const auto answered = [&] { return (int) (fadesDone.load() - request) >= 0; };
    const auto start = juce::Time::getMillisecondCounter();
    const auto limit = (juce::uint32) runningWindowMs() + 100;
    const auto stalled = (juce::uint32) (2.0 * blockMs() + 20.0);
    const auto blocksCome = [&] { return blockRunning.load() || juce::Time::getMillisecondCounter() - lastBlockEnd.load() <= stalled; };
    while (! answered() && audioIsRunning() && blocksCome() && juce::Time::getMillisecondCounter() - start < limit)
        juce::Thread::sleep (1);
}

double PatchChanger::blockMs() const noexcept
{
    const auto rate = announcedSampleRate.load();
    const auto longest = juce::jmax (announcedBlockSize.load(), lastBlockLength.load());
    return rate > 0.0 ? 1000.0 * longest / rate : 0.0;
}

void PatchChanger::prepare (double sampleRate, int blockSize) noexcept
{
    announcedSampleRate.store (sampleRate);
    announcedBlockSize.store (blockSize);
    // A change is faded over 5 ms; one asked for before now is over.
    patchGain = 1.0f;
    patchGainStep = 1.0f / (float) juce::jmax (1.0, 0.005 * sampleRate);
    for (int ch = 0; ch < 2; ++ch)
        declick[ch] = declickStep[ch] = lastOutputSample[ch] = 0.0f;
    fadeAnswered = fadeRequests.load();
    fadesDone.store (fadeAnswered);
    patchSeen = patchGeneration.load();
    requestsBeforePatch.store (fadeAnswered);
    lastBlockTime.store (0);
    lastBlockEnd.store (0);
    blockRunning.store (false);
    audioThread.store (nullptr);
}

void PatchChanger::blockEnded() noexcept
{
    lastBlockEnd.store (juce::Time::getMillisecondCounter());
    blockRunning.store (false);
}

void PatchChanger::blockStarted (int numSamples) noexcept
{
    blockRunning.store (true);
    lastBlockTime.store (juce::jmax ((juce::uint32) 1, juce::Time::getMillisecondCounter()));
    lastBlockLength.store (numSamples, std::memory_order_relaxed);
    audioThread.store (juce::Thread::getCurrentThreadId());
}

bool PatchChanger::takeNewPatch() noexcept
{
    const auto generation = patchGeneration.load();
    if (generation == patchSeen)
        return false;
    patchSeen = generation;
    return true;
}

void PatchChanger::startFromSilence() noexcept
{
    // What was heard last glides to silence instead of stopping dead (already silent after a fade).
    for (int ch = 0; ch < 2; ++ch)
    {
        declick[ch] = lastOutputSample[ch];
        declickStep[ch] = lastOutputSample[ch] * patchGainStep;
    }
    patchGain = 1.0f;
    if (const auto covered = requestsBeforePatch.load(); (int) (covered - fadeAnswered) > 0)
    {
        fadeAnswered = covered;
        fadesDone.store (covered);
    }
}

void PatchChanger::applyFade (juce::AudioBuffer<float>& output) noexcept
{
    const auto n = output.getNumSamples();
    const auto channels = juce::jmin (2, output.getNumChannels());
    if (n <= 0 || channels <= 0)
        return;
    auto* const* data = output.getArrayOfWritePointers();

    const auto requested = fadeRequests.load();
    if (requested != fadeAnswered || patchGain < 1.0f)
    {
        for (int i = 0; i < n; ++i)
        {
            for (int ch = 0; ch < channels; ++ch)
                data[ch][i] *= patchGain;
            patchGain = juce::jmax (0.0f, patchGain - patchGainStep);
        }
        // Silent now: the new patch may be installed. The output stays silent until it is.
        if (patchGain <= 0.0f && requested != fadeAnswered)
        {
            fadeAnswered = requested;
            fadesDone.store (requested);
        }
    }

    for (int ch = 0; ch < 2; ++ch)
    {
        if (declick[ch] == 0.0f)
            continue;
        auto* out = data[juce::jmin (ch, channels - 1)];
        for (int i = 0; i < n && declick[ch] != 0.0f; ++i)
        {
            out[i] += declick[ch];
            const auto next = declick[ch] - declickStep[ch];
            declick[ch] = (next > 0.0f) == (declick[ch] > 0.0f) ? next : 0.0f;
        }
    }

    for (int ch = 0; ch < 2; ++ch)
    {
        const auto last = data[juce::jmin (ch, channels - 1)][n - 1];
        lastOutputSample[ch] = std::isfinite (last) ? last : 0.0f;
    }
}
