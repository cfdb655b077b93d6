#include "LockCounter.h"

#include <pthread.h>

namespace
{
thread_local int depth = 0;
thread_local long counted = 0;
thread_local const void* allowedMutex = nullptr;
} // namespace

// glibc's own entry under its other name (the same code as pthread_mutex_lock), reached
// without going through the stand-in below.
extern "C" int glibcMutexLock (pthread_mutex_t* mutex);
__asm__(".symver glibcMutexLock, __pthread_mutex_lock@GLIBC_2.2.5");

extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    if (depth > 0 && mutex != allowedMutex)
        ++counted;
    return glibcMutexLock (mutex);
}

namespace locks
{
Scope::Scope (const void* allowed) noexcept : start (counted), previouslyAllowed (allowedMutex)
{
    allowedMutex = allowed;
    ++depth;
}

Scope::~Scope()
{
    --depth;
    allowedMutex = previouslyAllowed;
}

long Scope::count() const noexcept
{
    return counted - start;
}
} // namespace locks
