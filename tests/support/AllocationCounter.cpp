/*
 * Counts the heap allocations the current thread makes while at least one Scope is alive, using
 * two thread-local counters. Under the address or thread sanitizer it replaces every form of
 * operator new and delete on top of malloc and free. Otherwise it replaces malloc and its
 * relatives and forwards each call to glibc's own functions. countsMalloc reports which of the two
 * builds is in use. A Scope takes a snapshot of the running total and reports how far it has grown
 * since.
 */
#include "AllocationCounter.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace
{
// Plain thread-local ints in the executable need no allocation to reach.
thread_local int depth = 0;
thread_local long counted = 0;

// Only counts while depth is above zero, so allocations made outside every Scope leave counted
// untouched.
inline void note() noexcept
{
    if (depth > 0)
        ++counted;
}
} // namespace

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The address and thread sanitizers own malloc; count what goes through operator new instead.
namespace
{
void* counted_new (std::size_t size)
{
    note();
    // malloc(0) may return null, which would throw here, so a zero-byte request asks for one byte.
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* counted_aligned_new (std::size_t size, std::align_val_t alignment)
{
    note();
    const auto a = static_cast<std::size_t> (alignment);
    // Rounds the size up to a multiple of the alignment: size 10 at alignment 16 gives (10 + 15) /
    // 16 * 16 = 16.
    if (auto* p = std::aligned_alloc (a, (size + a - 1) / a * a))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size)
{
    return counted_new (size);
}
void* operator new[] (std::size_t size)
{
    return counted_new (size);
}
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // The nothrow forms turn the bad_alloc into a null result.
    try
    {
        return counted_new (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return counted_new (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new (std::size_t size, std::align_val_t alignment)
{
    return counted_aligned_new (size, alignment);
}
void* operator new[] (std::size_t size, std::align_val_t alignment)
{
    return counted_aligned_new (size, alignment);
}
// Each delete form frees with free, which matches both malloc and aligned_alloc above; the size
// and alignment arguments go unused.
void operator delete (void* p) noexcept
{
    std::free (p);
}
void operator delete[] (void* p) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::size_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::size_t) noexcept
{
    std::free (p);
}
void operator delete (void* p, const std::nothrow_t&) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, const std::nothrow_t&) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::size_t, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept
{
    std::free (p);
}

namespace allocations
{
bool countsMalloc() noexcept
{
    return false;
}
} // namespace allocations
#else
// glibc's own allocator behind malloc, which it also exports under these names.
// operator new ends in malloc, so replacing these sees both.
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);

    // Each replacement notes the call and then hands it to glibc's own allocator.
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
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size)
    {
        note();
        *result = __libc_memalign (alignment, size);
        // A null result from a zero-size request still reports success.
        return *result != nullptr || size == 0 ? 0 : 12;
    }
}

namespace allocations
{
bool countsMalloc() noexcept
{
    return true;
}
} // namespace allocations
#endif

namespace allocations
{
// A running total for this thread, grown only while some Scope is alive.
long countOnThisThread() noexcept
{
    return counted;
}

// Nested Scopes each keep their own start, so an inner allocation shows up in every enclosing
// Scope's count.
Scope::Scope() noexcept : start (counted)
{
    ++depth;
}
Scope::~Scope()
{
    // Counting goes on after this while any outer Scope on the thread is still alive.
    --depth;
}
long Scope::count() const noexcept
{
    return counted - start;
}
} // namespace allocations
