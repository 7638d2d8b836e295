#pragma once

// Eight float lanes, for the effect units that run several channels side by side, one channel
// per lane. With GCC and clang these are the compilers' vector types (one AVX register, or two
// SSE ones); elsewhere a plain array with the same operations. Either way each lane's arithmetic
// is plain float arithmetic in the order written (no fast-math, and the effect units are built
// without fused multiply-adds), so a lane computes exactly what a scalar loop would.
//
// EIGHT_LANES_WIDE marks a function that gets a second, AVX2 build, which the loader picks on
// processors that have it: one eight-lane register instead of two four-lane ones; same
// operations, same order, same bits. The loader runs that choice before the thread sanitizer's
// runtime is up, which crashes, so a thread-sanitized build keeps the one build.

#include <juce_core/juce_core.h>

#include <algorithm>

#if defined(__SANITIZE_THREAD__)
 #define EIGHT_LANES_THREAD_SANITIZED 1
#elif defined(__has_feature)
 #if __has_feature(thread_sanitizer)
  #define EIGHT_LANES_THREAD_SANITIZED 1
 #endif
#endif

#if JUCE_INTEL && JUCE_LINUX && (defined(__GNUC__) || defined(__clang__)) && ! defined(EIGHT_LANES_THREAD_SANITIZED)
 #define EIGHT_LANES_WIDE __attribute__ ((target_clones ("avx2", "default")))
#else
 #define EIGHT_LANES_WIDE
#endif

// Lanes travel by value only between always-inlined helpers, so no call ever passes one in a
// register whose size depends on the build; the build turns off GCC's note about that ABI for
// the files that use them.
#if defined(__GNUC__) || defined(__clang__)
 #define EIGHT_LANES_INLINE __attribute__ ((always_inline)) inline
 #define EIGHT_LANES_INLINE_LAMBDA __attribute__ ((always_inline))
#else
 #define EIGHT_LANES_INLINE inline
 #define EIGHT_LANES_INLINE_LAMBDA
#endif

namespace EightLanes
{
constexpr int width = 8;

// The primitives are a table, one to a line, for the two kinds of build.
// clang-format off
#if defined (__GNUC__) || defined (__clang__)
typedef float Lanes __attribute__ ((vector_size (32)));
typedef float Side __attribute__ ((vector_size (16)));
typedef int LaneMask __attribute__ ((vector_size (32)));

EIGHT_LANES_INLINE Lanes splat (float x) noexcept { return Lanes {} + x; }
EIGHT_LANES_INLINE Lanes load (const float* p) noexcept { Lanes v; __builtin_memcpy (&v, p, sizeof v); return v; }
EIGHT_LANES_INLINE void store (float* p, Lanes v) noexcept { __builtin_memcpy (p, &v, sizeof v); }

// Lanes 0-3 to p[0..3], lanes 4-7 to p[4..7]: the halves of a row.
EIGHT_LANES_INLINE void storeLeft (float* p, Lanes v) noexcept
{
    const Side s = __builtin_shufflevector (v, v, 0, 1, 2, 3);
    __builtin_memcpy (p, &s, sizeof s);
}

EIGHT_LANES_INLINE void storeRight (float* p, Lanes v) noexcept
{
    const Side s = __builtin_shufflevector (v, v, 4, 5, 6, 7);
    __builtin_memcpy (p + 4, &s, sizeof s);
}

// The halves swapped: in a stereo layout of four left lanes and four right ones, each
// lane's other channel.
EIGHT_LANES_INLINE Lanes swapSides (Lanes v) noexcept { return __builtin_shufflevector (v, v, 4, 5, 6, 7, 0, 1, 2, 3); }

EIGHT_LANES_INLINE LaneMask loadMask (const int* p) noexcept { LaneMask m; __builtin_memcpy (&m, p, sizeof m); return m; }
EIGHT_LANES_INLINE Lanes choose (LaneMask m, Lanes yes, Lanes no) noexcept { return m ? yes : no; }
#else
struct Lanes
{
    float v[8];

    friend Lanes operator+ (Lanes a, Lanes b) noexcept { for (int k = 0; k < 8; ++k) a.v[k] += b.v[k]; return a; }
    friend Lanes operator- (Lanes a, Lanes b) noexcept { for (int k = 0; k < 8; ++k) a.v[k] -= b.v[k]; return a; }
    friend Lanes operator* (Lanes a, Lanes b) noexcept { for (int k = 0; k < 8; ++k) a.v[k] *= b.v[k]; return a; }
    Lanes& operator+= (Lanes b) noexcept { return *this = *this + b; }
};

struct LaneMask
{
    int v[8];
};

inline Lanes splat (float x) noexcept { Lanes r; std::fill (r.v, r.v + 8, x); return r; }
inline Lanes load (const float* p) noexcept { Lanes r; std::copy (p, p + 8, r.v); return r; }
inline void store (float* p, Lanes v) noexcept { std::copy (v.v, v.v + 8, p); }
inline void storeLeft (float* p, Lanes v) noexcept { std::copy (v.v, v.v + 4, p); }
inline void storeRight (float* p, Lanes v) noexcept { std::copy (v.v + 4, v.v + 8, p + 4); }
inline Lanes swapSides (Lanes v) noexcept { Lanes r; std::copy (v.v + 4, v.v + 8, r.v); std::copy (v.v, v.v + 4, r.v + 4); return r; }
inline LaneMask loadMask (const int* p) noexcept { LaneMask m; std::copy (p, p + 8, m.v); return m; }
inline Lanes choose (LaneMask m, Lanes yes, Lanes no) noexcept { for (int k = 0; k < 8; ++k) yes.v[k] = m.v[k] ? yes.v[k] : no.v[k]; return yes; }
#endif
// clang-format on

} // namespace EightLanes
