#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

// Installs a new patch (a restored state, a program, a preset file) into a processor that may be
// playing.
//
// The threading rule: a change is made on the thread that asks for it, and one at a time. A
// second asker waits behind the first for a bounded time; past it the second change is refused
// and its caller says so, since making it then would mix two patches' values. What the host must
// learn is told on the asking thread before its call returns, so nothing told can overwrite what
// the host or a later change set since, and nothing outlives the call. Plug-in wrappers call a
// host back only on the host's own thread, during its call; a change told from a thread of ours
// would break that.
//
// While audio runs on another thread, the old patch fades out first (the audio thread answers
// every fade request up to the newest) and the audio thread starts the new patch from silence at
// its next sub-block. The audio thread never waits here: a change asked for between blocks on the
// thread that renders (an offline host) is made at once, without a fade, and starts from silence
// all the same. Asked there while another thread's change runs (which may be waiting for that
// very thread's next block), it is handed to that change, which makes it whole after its own and
// tells the host on its own thread, during its own call: the one exception to the rule above.
class PatchChanger
{
public:
    // What a change does to the processor, in this order.
    struct Steps
    {
        virtual ~Steps() = default;
        // The document's values into the parameters (never a modulated value).
        virtual void installDocument (const juce::XmlElement& document) = 0;
        // Bounded: the impulse responses that the new patch names are ready.
        virtual void waitForResponses() = 0;
        // Every value and the program, told to the host on this thread.
        virtual void tellHost() = 0;
    };

    // What the asker wants done besides the document's values.
    struct Request
    {
        const juce::XmlElement* document = nullptr; // none: only the program changes
        int program = -1;                           // below 0: the program stays
        bool tellHost = true;                       // a restore is read back by the host itself
    };

    PatchChanger (Steps& stepsOfAChange, std::atomic<int>& program) noexcept : steps (stepsOfAChange), currentProgram (program) {}

    // Any thread. True when the change is made, or, asked on the thread that renders while
    // another thread's change runs, handed to that change to make. False when another change
    // held the way for longer than a change can take: nothing of this one is made, and the
    // caller must say so.
    bool change (const Request& request);

    // A save never writes half of a change: it waits while a change installs its values (work
    // of a few milliseconds that waits on nothing), never for a fade, a wait for responses or a
    // host being told, so a host that saves while another of its threads is inside a change is
    // never held by it. A save asked from inside an install's own call back is made at once.
    template <typename Save>
    void whileNoChangeRuns (Save&& save)
    {
        const InstallsHeldBack hold (*this);
        save();
    }

    // How long a second asker waits for the change ahead of it before it is refused.
    void setLongestWaitMs (int milliseconds) noexcept { longestWaitMs.store (milliseconds); }

    // Preparation and release (no block runs meanwhile).
    void prepare (double sampleRate, int blockSize) noexcept;
    void released() noexcept
    {
        lastBlockTime.store (0);
        blockRunning.store (false);
    }

    // The audio thread's side.
    void blockStarted (int numSamples) noexcept;
    void blockEnded() noexcept;
    // True once for each change made since the last call: the processor then silences every
    // voice, resonator and effect tail and calls startFromSilence.
    bool takeNewPatch() noexcept;
    // True while a change made since the last takeNewPatch waits to be started.
    bool newPatchWaiting() const noexcept { return patchGeneration.load() != patchSeen; }
    void startFromSilence() noexcept;
    // Fades the output while a change waits for silence, and glides out what was heard last.
    void applyFade (juce::AudioBuffer<float>& output) noexcept;

    // How long a change may take: the fade's bound and the wait for responses, with room.
    static constexpr int responseWaitMs = 5000;
    static constexpr int longestChangeMs = 2 * responseWaitMs + 2000;

private:
    // One change's turn: taken at once by the thread that already holds it (a host may change
    // again from inside what a change tells it), by any other once the turn is free, and given up
    // after the longest a change can take. The thread that renders never waits for it: its
    // request is handed to the holder instead, which makes it before the turn is free again. A
    // lock of our own rather than a timed mutex, whose timed wait the race checker cannot see.
    struct Turn
    {
        Turn (PatchChanger& owner, const Request& request, bool mayWait);
        ~Turn();
        PatchChanger& changer;
        bool taken = false, handedOver = false;
    };

    // Marks the inside of a change (program, values, new patch): saves wait while it runs.
    struct Install
    {
        explicit Install (PatchChanger& owner);
        ~Install();
        PatchChanger& changer;
    };

    struct InstallsHeldBack
    {
        explicit InstallsHeldBack (PatchChanger& owner);
        ~InstallsHeldBack();
        PatchChanger& changer;
        bool counted = false;
    };

    // A request the thread that renders handed over, with its own copy of the document.
    struct HandedOver
    {
        std::unique_ptr<juce::XmlElement> document;
        int program = -1;
        bool tellHost = true;
    };

    void make (const Request& request);
    void makeHandedOver (std::unique_lock<std::mutex>& lock);

    bool audioIsRunning() const noexcept;
    bool onAudioThread() const noexcept;
    double runningWindowMs() const noexcept;
    // The longer of the announced and the last block, in milliseconds.
    double blockMs() const noexcept;
    void fadeOut();

    Steps& steps;
    std::atomic<int>& currentProgram;
    std::mutex turnLock;
    // Every change of the fields below is announced here; each waiter checks what it waits for.
    std::condition_variable turnFreed;
    std::thread::id turnHolder, installer;
    int turnDepth = 0, savesRunning = 0;
    std::vector<HandedOver> handedOver;
    std::atomic<int> longestWaitMs { longestChangeMs };

    // A change meets the audio thread through these: the changing thread asks for a fade and
    // waits for it to be done, then counts a new patch, which the audio thread starts from
    // silence at its next sub-block.
    std::atomic<unsigned> fadeRequests { 0 }, fadesDone { 0 }, patchGeneration { 0 };
    // The fade requests that the newest change's patch answers when it starts.
    std::atomic<unsigned> requestsBeforePatch { 0 };
    std::atomic<juce::uint32> lastBlockTime { 0 }, lastBlockEnd { 0 };
    std::atomic<bool> blockRunning { false };
    // The host's cadence, for threads that ask whether audio runs: the prepared rate and block
    // length and the length of the last block the host sent.
    std::atomic<double> announcedSampleRate { 0.0 };
    std::atomic<int> announcedBlockSize { 0 }, lastBlockLength { 0 };
    std::atomic<juce::Thread::ThreadID> audioThread { nullptr };

    // The audio thread's own.
    unsigned fadeAnswered = 0, patchSeen = 0;
    float patchGain = 1.0f, patchGainStep = 1.0f;
    float declick[2] {}, declickStep[2] {}, lastOutputSample[2] {};
};
