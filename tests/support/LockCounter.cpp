#include "LockCounter.h"

#include <pthread.h>

namespace
{
thread_local int depth = 0;
thread_local long counted = 0;
thread_local const void* allowedMutex = nullptr;
} // namespace

// The test binary is linked with --wrap=pthread_mutex_lock: every call from its own code and
// the framework's (std::mutex locks are inline there) comes here first.
extern "C" int __real_pthread_mutex_lock (pthread_mutex_t* mutex);

extern "C" int __wrap_pthread_mutex_lock (pthread_mutex_t* mutex)
{
    if (depth > 0 && mutex != allowedMutex)
        ++counted;
    return __real_pthread_mutex_lock (mutex);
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
