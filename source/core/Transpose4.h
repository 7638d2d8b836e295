#pragma once

// Turns a 4 x 4 block of floats around: dst[c][r] = src[r][c], each row given as a pointer
// (no alignment needed). The effect units use it to switch between one row per channel and
// one row of channels per sample; in SSE registers where there are any.

#if defined (__SSE__) || defined (_M_X64)
 #include <xmmintrin.h>
#endif

inline void transpose4 (const float* const (&src)[4], float* const (&dst)[4]) noexcept
{
   #if defined (__SSE__) || defined (_M_X64)
    __m128 r0 = _mm_loadu_ps (src[0]);
    __m128 r1 = _mm_loadu_ps (src[1]);
    __m128 r2 = _mm_loadu_ps (src[2]);
    __m128 r3 = _mm_loadu_ps (src[3]);
    _MM_TRANSPOSE4_PS (r0, r1, r2, r3);
    _mm_storeu_ps (dst[0], r0);
    _mm_storeu_ps (dst[1], r1);
    _mm_storeu_ps (dst[2], r2);
    _mm_storeu_ps (dst[3], r3);
   #else
    float block[4][4];

    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            block[c][r] = src[r][c];

    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            dst[c][r] = block[c][r];
   #endif
}
