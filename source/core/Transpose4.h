#pragma once

// Turns a 4 x 4 block of floats around: dst[c][r] = src[r][c], each row given as a pointer
// (no alignment needed). The effect units use it to switch between one row per channel and
// one row of channels per sample; in SSE registers where there are any.

#include <cstddef>

#if defined(__SSE__) || defined(_M_X64)
 #include <xmmintrin.h>
#endif

inline void transpose4 (const float* const (&src)[4], float* const (&dst)[4]) noexcept
{
#if defined(__SSE__) || defined(_M_X64)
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

// rows[i][c] = channels[c][i] for eight channels and n samples (n <= capacity), four by four.
template <std::size_t capacity>
void gatherRows (float* const (&channels)[8], int n, float (&rows)[capacity][8]) noexcept
{
    int i = 0;

    for (; i + 4 <= n; i += 4)
        for (int c = 0; c < 8; c += 4)
            transpose4 ({ channels[c] + i, channels[c + 1] + i, channels[c + 2] + i, channels[c + 3] + i },
                        { &rows[i][c], &rows[i + 1][c], &rows[i + 2][c], &rows[i + 3][c] });

    for (; i < n; ++i)
        for (int c = 0; c < 8; ++c)
            rows[i][c] = channels[c][i];
}

// channels[c][i] = rows[i][c]: gatherRows undone.
template <std::size_t capacity>
void scatterRows (const float (&rows)[capacity][8], int n, float* const (&channels)[8]) noexcept
{
    int i = 0;

    for (; i + 4 <= n; i += 4)
        for (int c = 0; c < 8; c += 4)
            transpose4 ({ &rows[i][c], &rows[i + 1][c], &rows[i + 2][c], &rows[i + 3][c] },
                        { channels[c] + i, channels[c + 1] + i, channels[c + 2] + i, channels[c + 3] + i });

    for (; i < n; ++i)
        for (int c = 0; c < 8; ++c)
            channels[c][i] = rows[i][c];
}
