#include "core/CountingSemaphore.h"

#include <cerrno>
#include <climits>
#include <system_error>

#if defined(_WIN32)
    #ifndef WIN32_LEAN_AND_MEAN
        #define WIN32_LEAN_AND_MEAN
    #endif
    #ifndef NOMINMAX
        #define NOMINMAX
    #endif
    #include <windows.h>

CountingSemaphore::CountingSemaphore() : handle (CreateSemaphoreW (nullptr, 0, LONG_MAX, nullptr))
{
    if (handle == nullptr)
        throw std::system_error ((int) GetLastError(), std::system_category(), "CreateSemaphoreW");
}

CountingSemaphore::~CountingSemaphore()
{
    CloseHandle (handle);
}

void CountingSemaphore::post() noexcept
{
    // Fails only at LONG_MAX posts not yet waited for, when one more changes nothing for a waiter.
    ReleaseSemaphore (handle, 1, nullptr);
}

void CountingSemaphore::wait() noexcept
{
    WaitForSingleObject (handle, INFINITE);
}

bool CountingSemaphore::tryWait() noexcept
{
    return WaitForSingleObject (handle, 0) == WAIT_OBJECT_0;
}

bool CountingSemaphore::waitUntil (Deadline deadline) noexcept
{
    if (deadline == Deadline::max())
    {
        wait();
        return true;
    }
    for (;;)
    {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return tryWait();
        // Rounded up, so the wait never ends before the deadline; below INFINITE, which never ends.
        const auto left = std::chrono::ceil<std::chrono::milliseconds> (deadline - now).count();
        const auto ms = (DWORD) (left < (long long) INFINITE - 1 ? left : (long long) INFINITE - 1);
        if (WaitForSingleObject (handle, ms) == WAIT_OBJECT_0)
            return true;
    }
}

#else
    #include <ctime>

CountingSemaphore::CountingSemaphore()
{
    if (sem_init (&semaphore, 0, 0) != 0)
        throw std::system_error (errno, std::generic_category(), "sem_init");
}

CountingSemaphore::~CountingSemaphore()
{
    sem_destroy (&semaphore);
}

void CountingSemaphore::post() noexcept
{
    // Fails only at SEM_VALUE_MAX posts not yet waited for, when one more changes nothing for a waiter.
    sem_post (&semaphore);
}

void CountingSemaphore::wait() noexcept
{
    while (sem_wait (&semaphore) != 0 && errno == EINTR)
    {
    }
}

bool CountingSemaphore::tryWait() noexcept
{
    while (sem_trywait (&semaphore) != 0)
        if (errno != EINTR)
            return false;
    return true;
}

bool CountingSemaphore::waitUntil (Deadline deadline) noexcept
{
    if (deadline == Deadline::max())
    {
        wait();
        return true;
    }
    // The steady clock is CLOCK_MONOTONIC: a change of the wall clock neither shortens nor
    // lengthens the wait.
    const auto sinceStart = std::chrono::duration_cast<std::chrono::nanoseconds> (deadline.time_since_epoch()).count();
    timespec until {};
    until.tv_sec = (time_t) (sinceStart / 1000000000);
    until.tv_nsec = (long) (sinceStart % 1000000000);
    if (until.tv_nsec < 0)
    {
        until.tv_sec -= 1;
        until.tv_nsec += 1000000000;
    }
    for (;;)
    {
        if (sem_clockwait (&semaphore, CLOCK_MONOTONIC, &until) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}
#endif
