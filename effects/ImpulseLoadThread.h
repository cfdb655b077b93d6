#pragma once

#include "core/CountingSemaphore.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The one background thread of the process that decodes, resamples, shapes and transforms
// impulse responses for every convolution effect, so that no audio thread ever does.
//
// A client registers once (never from the audio thread) and is then serviced whenever the
// thread is woken. Between wakes it sleeps: an idle instrument costs no wake-ups. Clients are
// held weakly: one that is gone is simply forgotten, and one that goes while it is being
// serviced is destroyed by this thread when the service returns.
class ImpulseLoadThread
{
public:
    class Client
    {
    public:
        virtual ~Client() = default;
        // Runs on the load thread only, never twice at once.
        virtual void service() = 0;
    };

    // The process's one load thread, started by its first holder and stopped when the last one
    // lets go. Its holders are the convolution effects, which go on the message thread, so the
    // thread never outlives the code it runs and is never stopped by static destruction: a
    // Windows host unloading the plug-in would deadlock there, as a thread cannot end while its
    // library is being unloaded.
    static std::shared_ptr<ImpulseLoadThread> acquire();
    // True while some holder keeps the thread running.
    static bool isRunning();
    ~ImpulseLoadThread();

    void add (const std::shared_ptr<Client>& client);

    // Holds the thread between two services while it lives: tests use it to look at the
    // moment before a response is ready. Never wait for a load while holding one.
    class ScopedPause
    {
    public:
        ScopedPause();
        ~ScopedPause();

    private:
        std::shared_ptr<ImpulseLoadThread> loader;
        std::unique_lock<std::mutex> lock;
    };
    // Wakes the thread now, from any thread, the audio thread included: no lock and no
    // allocation, one semaphore post. A wake made while the thread works is kept for its
    // next round, never lost.
    void wake() noexcept;

    // How many times the thread has woken since the program started.
    static long wakeUps() noexcept;

private:
    ImpulseLoadThread();
    void run();

    std::mutex mutex, serviceLock;
    std::vector<std::weak_ptr<Client>> clients;
    // Counts wakes not yet answered; the thread sleeps while it is zero.
    CountingSemaphore wakes;
    std::atomic<bool> stopping { false };
    std::thread thread;
};
