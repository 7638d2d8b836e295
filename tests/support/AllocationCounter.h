#pragma once

// Counts heap allocations and frees made by the calling thread while counting is on. Links
// in replacements of malloc, calloc, realloc, free and their relatives (glibc), so every
// allocation is seen: C++ new, JUCE's HeapBlock and C code alike.

#include <cstddef>

namespace AllocationCounter
{
// False in sanitizer builds, where the sanitizer owns malloc and nothing is counted.
constexpr bool available =
#if VORNALTO_NO_ALLOCATION_COUNTING
    false;
#else
    true;
#endif

// Starts counting on the calling thread, from zero.
void start() noexcept;
// Stops counting on the calling thread and returns the number of allocations and frees seen.
std::size_t stop() noexcept;

// Counts for the lifetime of the object, on the thread that made it.
struct Scope
{
    explicit Scope (std::size_t& t) noexcept : total (t) { start(); }
    ~Scope() { total += stop(); }
    std::size_t& total;
};
} // namespace AllocationCounter
