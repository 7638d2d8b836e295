#include "EffectFilter.h"
#include "LaneFilterSteps.h"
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
constexpr int lanes = LaneFilters::width; // channels run side by side: four stereo tracks
constexpr int chunk = 64;                 // samples gathered per pass

// The stages in use on n rows of lanes, in place.
template <int numStages>
EIGHT_LANES_INLINE void runStages (LaneFilters& filters, float (*rows)[lanes], int n) noexcept
{
    using namespace EightLanes;
    HeldLaneStage first = hold (filters.stages[0]), second = hold (filters.stages[1]);

    for (int i = 0; i < n; ++i)
    {
        Lanes x = load (rows[i]);
        x = step (first, x);

        if constexpr (numStages == 2)
            x = step (second, x);

        store (rows[i], x);
    }

    keep (filters.stages[0], first);
    keep (filters.stages[1], second);
}

EIGHT_LANES_WIDE void runStages (LaneFilters& filters, float (*rows)[lanes], int n) noexcept
{
    if (filters.numStages == 2)
        runStages<2> (filters, rows, n);
    else if (filters.numStages == 1)
        runStages<1> (filters, rows, n);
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

void EffectFilter::processLanes (const StereoTrack* tracks, int numTracks, int numSamples) noexcept
{
    // Lanes 2k and 2k + 1 are track k's left and right channel. Unused lanes run on a scratch
    // buffer of silence with all-zero coefficients, so it stays silent.
    alignas (16) float idle[lanes][chunk] {};
    alignas (16) float rows[chunk][lanes];
    float* channels[lanes];
    LaneFilters filters;

    for (int lane = 0; lane < lanes; ++lane)
    {
        const int k = lane / 2;
        const bool right = (lane % 2) != 0;
        channels[lane] = idle[lane];

        if (k >= numTracks)
            continue;

        channels[lane] = right ? tracks[k].right : tracks[k].left;
        filters.take (lane, right ? tracks[k].first.right : tracks[k].first.left, right ? tracks[k].second.right : tracks[k].second.left);
    }

    for (int start = 0; start < numSamples; start += chunk)
    {
        const int n = juce::jmin (chunk, numSamples - start);

        // Each used lane's channel from this chunk's start; the idle lanes' scratch stays put.
        float* at[lanes];

        for (int lane = 0; lane < lanes; ++lane)
            at[lane] = lane < numTracks * 2 ? channels[lane] + start : channels[lane];

        gatherRows (at, n, rows);
        runStages (filters, rows, n);
        scatterRows (rows, n, at);
    }

    filters.giveBack();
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
        processLanes (tracks, numTracks, numSamples);
}
