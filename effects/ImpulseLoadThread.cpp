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
    // The waiting side is a futex on Linux: notifying takes no lock, and costs a system call
    // only while the thread sleeps.
    wakes.fetch_add (1);
    wakes.notify_one();
}

long ImpulseLoadThread::wakeUps() noexcept
{
    return wakeUpCount.load();
}

void ImpulseLoadThread::run()
{
    std::vector<std::weak_ptr<Client>> listed;
    // From zero: a wake made before the thread started is not slept through.
    unsigned seen = 0;

    for (;;)
    {
        // A wake that comes while the clients are serviced moves the count, so the thread
        // goes round again instead of sleeping through it.
        wakes.wait (seen);
        seen = wakes.load();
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
