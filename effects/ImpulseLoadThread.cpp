#include "effects/ImpulseLoadThread.h"

#include <algorithm>
#include <chrono>

ImpulseLoadThread& ImpulseLoadThread::instance()
{
    static ImpulseLoadThread loader;
    return loader;
}

ImpulseLoadThread::ImpulseLoadThread() : thread ([this] { run(); }) {}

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
    auto& loader = instance();
    {
        const std::lock_guard<std::mutex> lock (loader.mutex);
        loader.clients.push_back (client);
        loader.woken = true;
    }
    loader.signal.notify_all();
}

ImpulseLoadThread::ScopedPause::ScopedPause() : lock (instance().serviceLock) {}
ImpulseLoadThread::ScopedPause::~ScopedPause() = default;

void ImpulseLoadThread::wake()
{
    auto& loader = instance();
    {
        const std::lock_guard<std::mutex> lock (loader.mutex);
        loader.woken = true;
    }
    loader.signal.notify_all();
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
