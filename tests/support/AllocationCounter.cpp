#include "AllocationCounter.h"

#include <cstdlib>
#include <malloc.h>

#if ! VORNALTO_NO_ALLOCATION_COUNTING
extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
void __libc_free (void*);
}

#endif

namespace
{
thread_local bool counting = false;
thread_local std::size_t events = 0;

// With VORNALTO_TRAP_ALLOCATIONS set, the first counted allocation stops the program, so a
// debugger shows where it came from.
const bool trap = std::getenv ("VORNALTO_TRAP_ALLOCATIONS") != nullptr;

inline void note() noexcept
{
    if (counting)
    {
        ++events;

        if (trap)
            __builtin_trap();
    }
}
} // namespace

namespace AllocationCounter
{
void start() noexcept
{
    events = 0;
    counting = true;
}

std::size_t stop() noexcept
{
    counting = false;
    return events;
}
} // namespace AllocationCounter

#if ! VORNALTO_NO_ALLOCATION_COUNTING
extern "C"
{
void* malloc (std::size_t size)
{
    note();
    return __libc_malloc (size);
}

void* calloc (std::size_t n, std::size_t size)
{
    note();
    return __libc_calloc (n, size);
}

void* realloc (void* p, std::size_t size)
{
    note();
    return __libc_realloc (p, size);
}

void free (void* p)
{
    if (p != nullptr)
        note();

    __libc_free (p);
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
    return *result != nullptr ? 0 : 12; // ENOMEM
}
}
#endif
