#include "effects/ImpulseLoadThread.h"

#include <algorithm>
#include <chrono>

namespace
{
std::mutex& lifetimeLock()
{
    static std::mutex lock;
    return lock;
}

std::weak_ptr<ImpulseLoadThread>& runningLoader()
{
    static std::weak_ptr<ImpulseLoadThread> loader;
    return loader;
}
} // namespace

std::shared_ptr<ImpulseLoadThread> ImpulseLoadThread::acquire()
{
    const std::lock_guard<std::mutex> lock (lifetimeLock());
    auto loader = runningLoader().lock();
    if (loader == nullptr)
    {
        loader = std::shared_ptr<ImpulseLoadThread> (new ImpulseLoadThread());
        runningLoader() = loader;
    }
    return loader;
}

bool ImpulseLoadThread::isRunning()
{
    const std::lock_guard<std::mutex> lock (lifetimeLock());
    return ! runningLoader().expired();
}

ImpulseLoadThread::ImpulseLoadThread() : thread ([this] { run(); })
{
}

ImpulseLoadThread::~ImpulseLoadThread()
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        stopping = true;
    }
    signal.notify_all();
    thread.join();
}

void ImpulseLoadThread::add (const std::shared_ptr<Client>& client)
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        clients.push_back (client);
        woken = true;
    }
    signal.notify_all();
}

ImpulseLoadThread::ScopedPause::ScopedPause() : loader (acquire()), lock (loader->serviceLock)
{
}
ImpulseLoadThread::ScopedPause::~ScopedPause() = default;

void ImpulseLoadThread::wake()
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        woken = true;
    }
    signal.notify_all();
}

void ImpulseLoadThread::run()
{
    // Requests from audio threads only set atomics; this period bounds how long they wait.
    constexpr auto pollPeriod = std::chrono::milliseconds (5);
    std::vector<std::weak_ptr<Client>> listed;

    for (;;)
    {
        {
            std::unique_lock<std::mutex> lock (mutex);
            if (clients.empty())
                signal.wait (lock, [this] { return stopping || ! clients.empty(); });
            else
                signal.wait_for (lock, pollPeriod, [this] { return stopping || woken; });
            if (stopping)
                return;
            woken = false;

            clients.erase (std::remove_if (clients.begin(), clients.end(), [] (const auto& c) { return c.expired(); }), clients.end());
            listed = clients;
        }

        // Serviced without the lock: registering or waking never waits for a decode. Each client
        // is held only while it is serviced, so one whose effect has gone meanwhile is skipped.
        const std::lock_guard<std::mutex> pause (serviceLock);
        for (const auto& weak : listed)
            if (auto client = weak.lock())
                client->service();
        listed.clear();
    }
}
