#pragma once

#include <chrono>

#if ! defined(_WIN32)
    #include <semaphore.h>
#endif

// A count that any thread raises and a waiting thread lowers: a post made before the wait is
// counted, so no wake is ever lost, and each post lets exactly one wait through.
//
// Posting takes no lock and never allocates, so the audio thread may post. On Linux it is
// sem_post (async-signal-safe; an atomic add, and a futex wake only while a thread sleeps), on
// Windows ReleaseSemaphore (one kernel call). The standard library's atomic wait and semaphore
// are not used: MinGW's libstdc++ 12 builds them on a pool of mutexes and condition variables,
// where a waiter that checks the value outside the pool's mutex can sleep through a notify, and
// a notify takes that mutex and broadcasts.
class CountingSemaphore
{
public:
    using Deadline = std::chrono::steady_clock::time_point;

    // Starts at zero. Throws std::system_error when the system has no semaphore to give.
    CountingSemaphore();
    ~CountingSemaphore();
    CountingSemaphore (const CountingSemaphore&) = delete;
    CountingSemaphore& operator= (const CountingSemaphore&) = delete;

    // Raises the count by one and wakes a waiter. Any thread, the audio thread included.
    void post() noexcept;
    // Waits until the count is above zero, then lowers it by one.
    void wait() noexcept;
    // Lowers the count by one when it is above zero; never waits.
    bool tryWait() noexcept;
    // As wait, but gives up at the deadline: true when the count was lowered.
    bool waitUntil (Deadline deadline) noexcept;

private:
#if defined(_WIN32)
    void* handle = nullptr;
#else
    sem_t semaphore;
#endif
};
