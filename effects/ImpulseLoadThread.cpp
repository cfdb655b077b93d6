#include "effects/ImpulseLoadThread.h"

#include <algorithm>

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

std::atomic<long> wakeUpCount { 0 };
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
    stopping.store (true);
    wake();
    thread.join();
}

void ImpulseLoadThread::add (const std::shared_ptr<Client>& client)
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        clients.push_back (client);
    }
    wake();
}

ImpulseLoadThread::ScopedPause::ScopedPause() : loader (acquire()), lock (loader->serviceLock)
{
}
ImpulseLoadThread::ScopedPause::~ScopedPause() = default;

void ImpulseLoadThread::wake() noexcept
{
    wakes.post();
}

long ImpulseLoadThread::wakeUps() noexcept
{
    return wakeUpCount.load();
}

void ImpulseLoadThread::run()
{
    std::vector<std::weak_ptr<Client>> listed;

    for (;;)
    {
        // Every wake posted so far is answered by this round, which starts after them; one
        // posted while the clients are serviced stays counted and sends the thread round again.
        wakes.wait();
        while (wakes.tryWait())
        {
        }
        ++wakeUpCount;
        if (stopping.load())
            return;

        {
            const std::lock_guard<std::mutex> lock (mutex);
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
