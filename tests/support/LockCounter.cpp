#include "LockCounter.h"

#include <pthread.h>

namespace
{
thread_local int depth = 0;
thread_local long counted = 0;
thread_local const void* allowedMutex = nullptr;
} // namespace

#if defined(__SANITIZE_ADDRESS__)
    #include <dlfcn.h>

// The address sanitizer intercepts glibc's other name as well, and its interceptor cannot
// find that name's versioned entry (it calls a null pointer): the next pthread_mutex_lock
// after this one, the sanitizer's own, leads to glibc's instead.
namespace
{
int glibcMutexLock (pthread_mutex_t* mutex)
{
    static const auto next = reinterpret_cast<int (*) (pthread_mutex_t*)> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
    return next (mutex);
}
} // namespace
#else
// glibc's own entry under its other name (the same code as pthread_mutex_lock), reached
// without going through the stand-in below.
extern "C" int glibcMutexLock (pthread_mutex_t* mutex);
__asm__(".symver glibcMutexLock, __pthread_mutex_lock@GLIBC_2.2.5");
#endif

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
