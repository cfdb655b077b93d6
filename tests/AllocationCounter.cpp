/*
 * Replaces the C allocation functions for the test binary. Each replacement bumps a per-thread
 * counter while depth is above zero, then forwards to glibc's own __libc_ entry points. Scope
 * raises depth for its lifetime and records the counter at its start, and count() is the
 * difference. Nested scopes each see every allocation made since their own start.
 */
#include "AllocationCounter.h"

#include <cstddef>

extern "C"
{
// These are glibc's internal allocator entry points, so forwarding to them does not re-enter the
// replacements below.
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
}

namespace
{
// Plain thread-local ints in the executable need no allocation to reach.
thread_local int depth = 0;
// Never reset; it only grows, and scopes measure differences of it.
thread_local long counted = 0;

inline void note() noexcept
{
    // Allocations made with no Scope alive on this thread are not counted.
    if (depth > 0)
        ++counted;
}
} // namespace

extern "C"
{
void* malloc (std::size_t size)
{
    note();
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size)
{
    note();
    return __libc_calloc (count, size);
}

void* realloc (void* pointer, std::size_t size)
{
    note();
    return __libc_realloc (pointer, size);
}

void* memalign (std::size_t alignment, std::size_t size)
{
    note();
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    note();
    // aligned_alloc forwards to the same aligned entry as memalign.
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, std::size_t alignment, std::size_t size)
{
    note();
    *result = __libc_memalign (alignment, size);
    return *result != nullptr || size == 0 ? 0 : 12;
}
}

namespace allocations
{
long countOnThisThread() noexcept { return counted; }

// The start value is taken before depth rises, so the constructor itself adds nothing.
Scope::Scope() noexcept : start (counted) { ++depth; }
Scope::~Scope() { --depth; }
long Scope::count() const noexcept { return counted - start; }
} // namespace allocations
