#include "EffectFilter.h"
#include "EightLanes.h"
#include "Transpose4.h"

// One biquad step in the framework's order of operations.
struct EffectFilter::Biquad
{
    float c0, c1, c2, c3, c4, v1, v2;

    inline float step (float in) noexcept
    {
        const float out = c0 * in + v1;
        v1 = c1 * in - c3 * out + v2;
        v2 = c2 * in - c4 * out;
        return out;
    }
};

namespace
{
constexpr int lanes = EightLanes::width; // channels run side by side: four stereo tracks
constexpr int chunk = 64;                // samples gathered per pass

// The state a filter leaves behind after a call: tiny values (and NaN) become zero, on the
// processors where the framework's filter does that.
inline float snapToZero (float x) noexcept
{
#if JUCE_INTEL
    return (x < -1.0e-8f || x > 1.0e-8f) ? x : 0.0f;
#else
    return x;
#endif
}

// The coefficients and state of one stage in every lane.
struct LaneStage
{
    alignas (32) float c0[lanes] {}, c1[lanes] {}, c2[lanes] {}, c3[lanes] {}, c4[lanes] {};
    alignas (32) float v1[lanes] {}, v2[lanes] {};
};

// One stage's coefficients and state held in registers, and the framework's biquad step on
// every lane.
struct HeldStage
{
    EightLanes::Lanes c0, c1, c2, c3, c4, v1, v2;
};

EIGHT_LANES_INLINE HeldStage hold (const LaneStage& s) noexcept
{
    using namespace EightLanes;
    return { load (s.c0), load (s.c1), load (s.c2), load (s.c3), load (s.c4), load (s.v1), load (s.v2) };
}

EIGHT_LANES_INLINE EightLanes::Lanes step (HeldStage& h, EightLanes::Lanes in) noexcept
{
    const auto out = h.c0 * in + h.v1;
    h.v1 = h.c1 * in - h.c3 * out + h.v2;
    h.v2 = h.c2 * in - h.c4 * out;
    return out;
}

// The stages in use on n rows of lanes, in place.
template <bool useFirst, bool useSecond>
EIGHT_LANES_INLINE void runStages (LaneStage (&stages)[2], float (*rows)[lanes], int n) noexcept
{
    using namespace EightLanes;
    HeldStage first = hold (stages[0]), second = hold (stages[1]);

    for (int i = 0; i < n; ++i)
    {
        Lanes x = load (rows[i]);

        if constexpr (useFirst)
            x = step (first, x);

        if constexpr (useSecond)
            x = step (second, x);

        store (rows[i], x);
    }

    store (stages[0].v1, first.v1);
    store (stages[0].v2, first.v2);
    store (stages[1].v1, second.v1);
    store (stages[1].v2, second.v2);
}

EIGHT_LANES_WIDE void runStages (LaneStage (&stages)[2], float (*rows)[lanes], int n, bool useFirst, bool useSecond) noexcept
{
    if (useFirst && useSecond)
        runStages<true, true> (stages, rows, n);
    else if (useFirst)
        runStages<true, false> (stages, rows, n);
    else if (useSecond)
        runStages<false, true> (stages, rows, n);
}
} // namespace

EffectFilter::Biquad EffectFilter::load() const noexcept
{
    return { c[0], c[1], c[2], c[3], c[4], v1, v2 };
}

void EffectFilter::keep (const Biquad& b) noexcept
{
    v1 = snapToZero (b.v1);
    v2 = snapToZero (b.v2);
}

void EffectFilter::setCoefficients (const juce::IIRCoefficients& newCoefficients) noexcept
{
    std::copy (std::begin (newCoefficients.coefficients), std::end (newCoefficients.coefficients), c);
    active = true;
}

void EffectFilter::processSamples (float* samples, int numSamples) noexcept
{
    if (! active)
        return;

    auto b = load();

    for (int i = 0; i < numSamples; ++i)
        samples[i] = b.step (samples[i]);

    keep (b);
}

void EffectFilter::processStereo (StereoPair first, StereoPair second, float* left, float* right, int numSamples) noexcept
{
    const auto usable = [] (StereoPair p) { return p.left != nullptr && p.right != nullptr && p.left->active && p.right->active; };

    if (usable (first) && usable (second))
    {
        auto fl = first.left->load(), fr = first.right->load();
        auto sl = second.left->load(), sr = second.right->load();

        for (int i = 0; i < numSamples; ++i)
        {
            left[i] = sl.step (fl.step (left[i]));
            right[i] = sr.step (fr.step (right[i]));
        }

        first.left->keep (fl);
        first.right->keep (fr);
        second.left->keep (sl);
        second.right->keep (sr);
        return;
    }

    for (auto p : { first, second })
    {
        if (usable (p))
        {
            auto l = p.left->load(), r = p.right->load();

            for (int i = 0; i < numSamples; ++i)
            {
                left[i] = l.step (left[i]);
                right[i] = r.step (right[i]);
            }

            p.left->keep (l);
            p.right->keep (r);
        }
        else
        {
            // A missing side or a filter without coefficients: each present one alone.
            if (p.left != nullptr) p.left->processSamples (left, numSamples);
            if (p.right != nullptr) p.right->processSamples (right, numSamples);
        }
    }
}

void EffectFilter::processLanes (const StereoTrack* tracks, int numTracks, int numSamples, bool useFirst, bool useSecond) noexcept
{
    // Lanes 2k and 2k + 1 are track k's left and right channel. Unused lanes run on a scratch
    // buffer of silence with all-zero coefficients, so it stays silent.
    alignas (16) float idle[lanes][chunk] {};
    alignas (16) float rows[chunk][lanes];
    float* channels[lanes];
    EffectFilter* filters[2][lanes] {};
    LaneStage stage[2];

    for (int lane = 0; lane < lanes; ++lane)
    {
        const int k = lane / 2;
        const bool right = (lane % 2) != 0;
        channels[lane] = idle[lane];

        if (k >= numTracks)
            continue;

        channels[lane] = right ? tracks[k].right : tracks[k].left;

        for (int s = 0; s < 2; ++s)
        {
            const auto& pair = s == 0 ? tracks[k].first : tracks[k].second;
            auto* f = right ? pair.right : pair.left;
            filters[s][lane] = f;

            if (f != nullptr)
            {
                stage[s].c0[lane] = f->c[0];
                stage[s].c1[lane] = f->c[1];
                stage[s].c2[lane] = f->c[2];
                stage[s].c3[lane] = f->c[3];
                stage[s].c4[lane] = f->c[4];
                stage[s].v1[lane] = f->v1;
                stage[s].v2[lane] = f->v2;
            }
        }
    }

    for (int start = 0; start < numSamples; start += chunk)
    {
        const int n = juce::jmin (chunk, numSamples - start);

        // Each used lane's channel from this chunk's start; the idle lanes' scratch stays put.
        float* at[lanes];

        for (int lane = 0; lane < lanes; ++lane)
            at[lane] = lane < numTracks * 2 ? channels[lane] + start : channels[lane];

        gatherRows (at, n, rows);

        runStages (stage, rows, n, useFirst, useSecond);

        scatterRows (rows, n, at);
    }

    for (int s = 0; s < 2; ++s)
    {
        for (int lane = 0; lane < lanes; ++lane)
        {
            if (auto* f = filters[s][lane])
            {
                f->v1 = snapToZero (stage[s].v1[lane]);
                f->v2 = snapToZero (stage[s].v2[lane]);
            }
        }
    }
}

void EffectFilter::processTracks (const StereoTrack* tracks, int numTracks, int numSamples) noexcept
{
    if (numTracks <= 0)
        return;

    // What a stage is for a track: absent, ready on both channels, or something else (a lone
    // filter, or one without coefficients), which only processStereo handles.
    enum class Stage
    {
        absent,
        ready,
        other
    };
    const auto stageOf = [] (StereoPair p) {
        if (p.left == nullptr && p.right == nullptr)
            return Stage::absent;

        const bool ready = p.left != nullptr && p.right != nullptr && p.left->active && p.right->active;
        return ready ? Stage::ready : Stage::other;
    };

    const auto first = stageOf (tracks[0].first), second = stageOf (tracks[0].second);
    bool uniform = first != Stage::other && second != Stage::other;

    for (int k = 1; k < numTracks; ++k)
        uniform = uniform && stageOf (tracks[k].first) == first && stageOf (tracks[k].second) == second;

    if (! uniform || numTracks > lanes / 2)
    {
        for (int k = 0; k < numTracks; ++k)
            processStereo (tracks[k].first, tracks[k].second, tracks[k].left, tracks[k].right, numSamples);

        return;
    }

    if (first == Stage::ready || second == Stage::ready)
        processLanes (tracks, numTracks, numSamples, first == Stage::ready, second == Stage::ready);
}
