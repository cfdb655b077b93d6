#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The one background thread of the process that decodes, resamples, shapes and transforms
// impulse responses for every convolution effect, so that no audio thread ever does.
//
// A client registers once (never from the audio thread) and is then serviced whenever the
// thread wakes: at once after `wake`, and otherwise every few milliseconds, which is how
// requests made on the audio thread are noticed without the audio thread taking a lock or
// making a system call. Clients are held weakly: one that is gone is simply forgotten, and one
// that goes while it is being serviced is destroyed by this thread when the service returns.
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
    // Wakes the thread now. Takes a lock: not for the audio thread.
    void wake();

private:
    ImpulseLoadThread();
    void run();

    std::mutex mutex, serviceLock;
    std::condition_variable signal;
    std::vector<std::weak_ptr<Client>> clients;
    bool woken = false, stopping = false;
    std::thread thread;
};
