#include "EffectReverb.h"
#include "Transpose4.h"

// Vector kernels written with x86 intrinsics, where the compiler offers them.
#if JUCE_INTEL && (defined (__GNUC__) || defined (__clang__))
 #define WITH_INTRINSICS 1
 #include <immintrin.h>
#endif

// The straight loops (copies, sums, transposes, all-passes, mix) get a second, AVX2 build that
// the loader picks on processors that have it; same operations, same order, same bits. The
// loader runs that choice before the thread sanitizer's runtime is up, which crashes, so a
// thread-sanitized build keeps the one build.
#if defined (__SANITIZE_THREAD__)
 #define THREAD_SANITIZED 1
#elif defined (__has_feature)
 #if __has_feature (thread_sanitizer)
  #define THREAD_SANITIZED 1
 #endif
#endif

#if defined (WITH_INTRINSICS) && JUCE_LINUX && ! defined (THREAD_SANITIZED)
 #define WITH_WIDE_COPY __attribute__ ((target_clones ("avx2", "default")))
#else
 #define WITH_WIDE_COPY
#endif

namespace
{
// Delay lengths at 44100 Hz; the right channel's are longer by the stereo spread.
constexpr int combTunings[] { 1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617 };
constexpr int allPassTunings[] { 556, 441, 341, 225 };
constexpr int stereoSpread = 23;

bool isFrozen (float freezeMode) noexcept { return freezeMode >= 0.5f; }

// Adding and taking away 0.1 flushes a tiny value to zero exactly as the framework's reverb
// does; the compiler may not fold it away (no fast-math), so results match bit for bit.
inline float undenormalise (float x) noexcept
{
    x += 0.1f;
    x -= 0.1f;
    return x;
}

// dst[i][k] = src[k][i] for the rows k of src and its columns [from, n), and back: one row per
// comb turned into one row per sample, four by four.
template <std::size_t rows, std::size_t columns>
void transpose (const float (&src)[rows][columns], float (&dst)[columns][rows], int n, int from = 0) noexcept
{
    int i = from;

    for (; i + 4 <= n; i += 4)
        for (std::size_t k = 0; k < rows; k += 4)
            transpose4 ({ &src[k][i], &src[k + 1][i], &src[k + 2][i], &src[k + 3][i] },
                        { &dst[i][k], &dst[i + 1][k], &dst[i + 2][k], &dst[i + 3][k] });

    for (; i < n; ++i)
        for (std::size_t k = 0; k < rows; ++k)
            dst[i][k] = src[k][i];
}

template <std::size_t rows, std::size_t columns>
void transposeBack (const float (&src)[columns][rows], float (&dst)[rows][columns], int n, int from = 0) noexcept
{
    int i = from;

    for (; i + 4 <= n; i += 4)
        for (std::size_t k = 0; k < rows; k += 4)
            transpose4 ({ &src[i][k], &src[i + 1][k], &src[i + 2][k], &src[i + 3][k] },
                        { &dst[k][i], &dst[k + 1][i], &dst[k + 2][i], &dst[k + 3][i] });

    for (; i < n; ++i)
        for (std::size_t k = 0; k < rows; ++k)
            dst[k][i] = src[i][k];
}

// The next n values of a smoothed level: a straight fill once it has settled.
void fillSmoothed (juce::SmoothedValue<float>& value, float* out, int n) noexcept
{
    if (value.isSmoothing())
        for (int i = 0; i < n; ++i)
            out[i] = value.getNextValue();
    else
        std::fill_n (out, n, value.getTargetValue());
}
} // namespace

// Eight-lane (AVX2) versions of the hot loops, compiled for that instruction set alone and
// used only when the processor reports it.
#if defined (WITH_INTRINSICS)
namespace
{
// runCombs for `count` reverbs in eight-lane registers, the reverbs interleaved sample by sample:
// each reverb's chain of dependent additions leaves the adders free for the others'. The same
// operations in the same order as runCombs (no fused multiply-add), so the same bits.
struct CombLanes
{
    float (*rows)[16];
    float* last;
    const float* damp;
    const float* input;
    const float* feedback;
};

template <std::size_t count>
__attribute__ ((target ("avx2"))) void runCombsWide (const CombLanes* reverbs, int n) noexcept
{
    const __m256 tenth = _mm256_set1_ps (0.1f);
    __m256 last[count][2];

    for (std::size_t r = 0; r < count; ++r)
        for (int h = 0; h < 2; ++h)
            last[r][h] = _mm256_load_ps (reverbs[r].last + 8 * h);

    for (int i = 0; i < n; ++i)
    {
        for (std::size_t r = 0; r < count; ++r)
        {
            const auto& reverb = reverbs[r];
            const __m256 d = _mm256_set1_ps (reverb.damp[i]);
            const __m256 undamped = _mm256_set1_ps (1.0f - reverb.damp[i]);
            const __m256 in = _mm256_set1_ps (reverb.input[i]);
            const __m256 fb = _mm256_set1_ps (reverb.feedback[i]);

            for (int h = 0; h < 2; ++h)
            {
                float* row = reverb.rows[(size_t) i] + 8 * h;
                const __m256 damped = _mm256_add_ps (_mm256_mul_ps (_mm256_load_ps (row), undamped),
                                                     _mm256_mul_ps (last[r][h], d));
                last[r][h] = _mm256_sub_ps (_mm256_add_ps (damped, tenth), tenth);
                const __m256 back = _mm256_add_ps (in, _mm256_mul_ps (last[r][h], fb));
                _mm256_store_ps (row, _mm256_sub_ps (_mm256_add_ps (back, tenth), tenth));
            }
        }
    }

    for (std::size_t r = 0; r < count; ++r)
        for (int h = 0; h < 2; ++h)
            _mm256_store_ps (reverbs[r].last + 8 * h, last[r][h]);
}

// Turns eight registers of eight values around: r[c] becomes what was column c.
__attribute__ ((target ("avx2"))) inline void transpose8 (__m256 (&r)[8]) noexcept
{
    __m256 t[8], u[8];

    for (int p = 0; p < 4; ++p)
    {
        t[2 * p] = _mm256_unpacklo_ps (r[2 * p], r[2 * p + 1]);
        t[2 * p + 1] = _mm256_unpackhi_ps (r[2 * p], r[2 * p + 1]);
    }

    for (int p = 0; p < 2; ++p)
    {
        u[4 * p] = _mm256_shuffle_ps (t[4 * p], t[4 * p + 2], 0x44);
        u[4 * p + 1] = _mm256_shuffle_ps (t[4 * p], t[4 * p + 2], 0xee);
        u[4 * p + 2] = _mm256_shuffle_ps (t[4 * p + 1], t[4 * p + 3], 0x44);
        u[4 * p + 3] = _mm256_shuffle_ps (t[4 * p + 1], t[4 * p + 3], 0xee);
    }

    for (int p = 0; p < 4; ++p)
    {
        r[p] = _mm256_permute2f128_ps (u[p], u[p + 4], 0x20);
        r[p + 4] = _mm256_permute2f128_ps (u[p], u[p + 4], 0x31);
    }
}

// transpose and transposeBack, eight by eight, for as many whole groups of eight samples as n
// holds; returns how many samples they did.
template <std::size_t rows, std::size_t columns>
__attribute__ ((target ("avx2"))) int transposeWide (const float (&src)[rows][columns], float (&dst)[columns][rows], int n) noexcept
{
    int i = 0;

    for (; i + 8 <= n; i += 8)
    {
        for (std::size_t k = 0; k < rows; k += 8)
        {
            __m256 r[8];

            for (std::size_t j = 0; j < 8; ++j)
                r[j] = _mm256_load_ps (&src[k + j][(size_t) i]);

            transpose8 (r);

            for (std::size_t j = 0; j < 8; ++j)
                _mm256_store_ps (&dst[(size_t) i + j][k], r[j]);
        }
    }

    return i;
}

template <std::size_t rows, std::size_t columns>
__attribute__ ((target ("avx2"))) int transposeBackWide (const float (&src)[columns][rows], float (&dst)[rows][columns], int n) noexcept
{
    int i = 0;

    for (; i + 8 <= n; i += 8)
    {
        for (std::size_t k = 0; k < rows; k += 8)
        {
            __m256 r[8];

            for (std::size_t j = 0; j < 8; ++j)
                r[j] = _mm256_load_ps (&src[(size_t) i + j][k]);

            transpose8 (r);

            for (std::size_t j = 0; j < 8; ++j)
                _mm256_store_ps (&dst[k + j][(size_t) i], r[j]);
        }
    }

    return i;
}

// Asked once, before the audio thread can run.
bool detectWideRegisters() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2");
}

const bool hasWideRegisters = detectWideRegisters();
} // namespace
#endif

//==============================================================================
void EffectReverb::DelayLine::setSize (int size)
{
    size = juce::jmax (1, size);

    if ((int) data.size() != size)
    {
        data.assign ((size_t) size, 0.0f);
        index = 0;
    }

    std::fill (data.begin(), data.end(), 0.0f);
}

// Copies the next n values (n <= size) into out without moving on.
void EffectReverb::DelayLine::read (float* out, int n) const noexcept
{
    const int first = juce::jmin (n, size() - index);
    std::copy_n (data.data() + index, (size_t) first, out);
    std::copy_n (data.data(), (size_t) (n - first), out + first);
}

// Overwrites the next n values (n <= size) with in and moves on by n.
void EffectReverb::DelayLine::write (const float* in, int n) noexcept
{
    const int first = juce::jmin (n, size() - index);
    std::copy_n (in, (size_t) first, data.data() + index);
    std::copy_n (in + first, (size_t) (n - first), data.data());
    index = (index + n) % size();
}

// One all-pass stage over n samples (n <= size): each position is read before it is written,
// and no position is visited twice, so the loop has no dependency between samples.
WITH_WIDE_COPY void EffectReverb::DelayLine::allPass (float* samples, int n) noexcept
{
    const auto stage = [] (float* __restrict buffer, float* __restrict io, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
        {
            const float buffered = buffer[i];
            buffer[i] = undenormalise (io[i] + buffered * 0.5f);
            io[i] = buffered - io[i];
        }
    };

    const int first = juce::jmin (n, size() - index);
    stage (data.data() + index, samples, first);
    stage (data.data(), samples + first, n - first);
    index = (index + n) % size();
}

//==============================================================================
EffectReverb::EffectReverb()
{
    setParameters ({});
    setSampleRate (44100.0);
}

void EffectReverb::setParameters (const juce::Reverb::Parameters& p) noexcept
{
    const float wet = p.wetLevel * 3.0f;
    dryGain.setTargetValue (p.dryLevel * 2.0f);
    wetGain1.setTargetValue (0.5f * wet * (1.0f + p.width));
    wetGain2.setTargetValue (0.5f * wet * (1.0f - p.width));
    gain = isFrozen (p.freezeMode) ? 0.0f : 0.015f;
    parameters = p;

    if (isFrozen (p.freezeMode))
    {
        damping.setTargetValue (0.0f);
        feedback.setTargetValue (1.0f);
    }
    else
    {
        damping.setTargetValue (p.damping * 0.4f);
        feedback.setTargetValue (p.roomSize * 0.28f + 0.7f);
    }
}

void EffectReverb::setSampleRate (double sampleRate)
{
    jassert (sampleRate > 0.0);
    const auto rate = (juce::int64) sampleRate;
    const auto samplesAt = [rate] (int tuning) { return (int) ((rate * tuning) / 44100); };
    int shortest = chunkCapacity;

    for (int c = 0; c < 2; ++c)
    {
        const int spread = c * stereoSpread;

        for (int j = 0; j < numCombs; ++j)
        {
            auto& line = combs[c * numCombs + j];
            line.setSize (samplesAt (combTunings[j] + spread));
            shortest = juce::jmin (shortest, line.size());
        }

        for (int j = 0; j < numAllPasses; ++j)
        {
            auto& line = allPasses[c][j];
            line.setSize (samplesAt (allPassTunings[j] + spread));
            shortest = juce::jmin (shortest, line.size());
        }
    }

    // A chunk never spans more than the shortest line, so no value is read in the chunk
    // that writes it.
    maxChunk = shortest;
    std::fill (std::begin (combLast), std::end (combLast), 0.0f);

    constexpr double smoothSeconds = 0.01;

    for (auto* value : { &damping, &feedback, &dryGain, &wetGain1, &wetGain2 })
        value->reset (sampleRate, smoothSeconds);
}

void EffectReverb::reset() noexcept
{
    for (auto& line : combs)
        std::fill (line.data.begin(), line.data.end(), 0.0f);

    for (auto& channel : allPasses)
        for (auto& line : channel)
            std::fill (line.data.begin(), line.data.end(), 0.0f);

    std::fill (std::begin (combLast), std::end (combLast), 0.0f);
}

WITH_WIDE_COPY void EffectReverb::beginChunk (const float* left, const float* right, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        input[i] = (left[i] + right[i]) * gain;

    fillSmoothed (damping, damp, n);
    fillSmoothed (feedback, feedbackLevel, n);

    // What the combs put out in this chunk was written at least one chunk ago.
    for (int k = 0; k < numLanes; ++k)
        combs[k].read (laneMajor[k], n);

    // The combs are summed in order from zero, as a per-sample loop would.
    for (int i = 0; i < n; ++i)
    {
        float l = 0.0f, r = 0.0f;

        for (int j = 0; j < numCombs; ++j)
        {
            l += laneMajor[j][i];
            r += laneMajor[numCombs + j][i];
        }

        outLeft[i] = l;
        outRight[i] = r;
    }

    // The recurrences work on one row of sixteen lanes per sample.
   #if defined (WITH_INTRINSICS)
    transpose (laneMajor, sampleMajor, n, hasWideRegisters ? transposeWide (laneMajor, sampleMajor, n) : 0);
   #else
    transpose (laneMajor, sampleMajor, n);
   #endif
}

// The combs' damping recurrences of one reverb, all sixteen lanes at once; each lane's output
// is replaced by what goes back into its delay line.
void EffectReverb::runCombs (int n) noexcept
{
   #if defined (WITH_INTRINSICS)
    const __m128 tenth = _mm_set1_ps (0.1f);
    __m128 last[4];

    for (int h = 0; h < 4; ++h)
        last[h] = _mm_load_ps (combLast + 4 * h);

    for (int i = 0; i < n; ++i)
    {
        const __m128 d = _mm_set1_ps (damp[i]);
        const __m128 undamped = _mm_set1_ps (1.0f - damp[i]);
        const __m128 in = _mm_set1_ps (input[i]);
        const __m128 fb = _mm_set1_ps (feedbackLevel[i]);

        for (int h = 0; h < 4; ++h)
        {
            float* row = sampleMajor[i] + 4 * h;
            const __m128 damped = _mm_add_ps (_mm_mul_ps (_mm_load_ps (row), undamped), _mm_mul_ps (last[h], d));
            last[h] = _mm_sub_ps (_mm_add_ps (damped, tenth), tenth);
            const __m128 back = _mm_add_ps (in, _mm_mul_ps (last[h], fb));
            _mm_store_ps (row, _mm_sub_ps (_mm_add_ps (back, tenth), tenth));
        }
    }

    for (int h = 0; h < 4; ++h)
        _mm_store_ps (combLast + 4 * h, last[h]);
   #else
    for (int i = 0; i < n; ++i)
    {
        const float d = damp[i];
        const float undamped = 1.0f - d;

        for (int k = 0; k < numLanes; ++k)
        {
            combLast[k] = undenormalise ((sampleMajor[i][k] * undamped) + (combLast[k] * d));
            sampleMajor[i][k] = undenormalise (input[i] + (combLast[k] * feedbackLevel[i]));
        }
    }
   #endif
}

void EffectReverb::runCombsTogether (EffectReverb* const* reverbs, int count, int n) noexcept
{
   #if defined (WITH_INTRINSICS)
    static_assert (numLanes == 16 && maxTogether == 4);

    // One reverb alone gains nothing from wider registers: its own chains set the pace.
    if (hasWideRegisters && count > 1)
    {
        CombLanes lanes[maxTogether] {};

        for (int r = 0; r < count; ++r)
            lanes[r] = { reverbs[r]->sampleMajor, reverbs[r]->combLast, reverbs[r]->damp,
                         reverbs[r]->input, reverbs[r]->feedbackLevel };

        switch (count)
        {
            case 2: runCombsWide<2> (lanes, n); return;
            case 3: runCombsWide<3> (lanes, n); return;
            case 4: runCombsWide<4> (lanes, n); return;
            default: break;
        }
    }
   #endif

    for (int r = 0; r < count; ++r)
        reverbs[r]->runCombs (n);
}

WITH_WIDE_COPY void EffectReverb::endChunk (float* left, float* right, int n) noexcept
{
   #if defined (WITH_INTRINSICS)
    transposeBack (sampleMajor, laneMajor, n, hasWideRegisters ? transposeBackWide (sampleMajor, laneMajor, n) : 0);
   #else
    transposeBack (sampleMajor, laneMajor, n);
   #endif

    for (int k = 0; k < numLanes; ++k)
        combs[k].write (laneMajor[k], n);

    for (auto& line : allPasses[0])
        line.allPass (outLeft, n);

    for (auto& line : allPasses[1])
        line.allPass (outRight, n);

    const auto mix = [&] (auto dryAt, auto wet1At, auto wet2At)
    {
        for (int i = 0; i < n; ++i)
        {
            const float dry = dryAt (i), wet1 = wet1At (i), wet2 = wet2At (i);
            const float l = left[i];
            const float r = right[i];
            left[i] = outLeft[i] * wet1 + outRight[i] * wet2 + l * dry;
            right[i] = outRight[i] * wet1 + outLeft[i] * wet2 + r * dry;
        }
    };

    if (dryGain.isSmoothing() || wetGain1.isSmoothing() || wetGain2.isSmoothing())
    {
        // While a level glides, each sample takes the next step of all three, in step.
        fillSmoothed (dryGain, dryLevels, n);
        fillSmoothed (wetGain1, wet1Levels, n);
        fillSmoothed (wetGain2, wet2Levels, n);
        mix ([this] (int i) { return dryLevels[i]; }, [this] (int i) { return wet1Levels[i]; }, [this] (int i) { return wet2Levels[i]; });
    }
    else
    {
        // Settled levels are constants, which lets the loop run in vector registers.
        const float dry = dryGain.getTargetValue(), wet1 = wetGain1.getTargetValue(), wet2 = wetGain2.getTargetValue();
        mix ([dry] (int) { return dry; }, [wet1] (int) { return wet1; }, [wet2] (int) { return wet2; });
    }
}

void EffectReverb::processStereo (float* left, float* right, int numSamples) noexcept
{
    const StereoTrack track { this, left, right };
    processGroup (&track, 1, numSamples);
}

void EffectReverb::processTracks (const StereoTrack* tracks, int numTracks, int numSamples) noexcept
{
    for (int first = 0; first < numTracks; first += maxTogether)
        processGroup (tracks + first, juce::jmin (maxTogether, numTracks - first), numSamples);
}

void EffectReverb::processGroup (const StereoTrack* tracks, int numTracks, int numSamples) noexcept
{
    // A chunk may not be longer than any of the reverbs' shortest delay lines.
    int chunk = chunkCapacity;
    EffectReverb* reverbs[maxTogether] {};

    for (int t = 0; t < numTracks; ++t)
    {
        reverbs[t] = tracks[t].reverb;
        chunk = juce::jmin (chunk, reverbs[t]->maxChunk);
    }

    for (int start = 0; start < numSamples; start += chunk)
    {
        const int n = juce::jmin (chunk, numSamples - start);

        for (int t = 0; t < numTracks; ++t)
            reverbs[t]->beginChunk (tracks[t].left + start, tracks[t].right + start, n);

        runCombsTogether (reverbs, numTracks, n);

        for (int t = 0; t < numTracks; ++t)
            reverbs[t]->endChunk (tracks[t].left + start, tracks[t].right + start, n);
    }
}
