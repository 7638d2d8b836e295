#pragma once

// The effect filters of up to eight channels side by side, one channel per vector lane, in one
// or two stages: their coefficients and state laid out for EffectFilter's biquad arithmetic on
// every lane at once (the steps are in LaneFilterSteps.h, for the units built for eight-lane
// arithmetic). EffectFilter runs them on rows it gathers; a unit that loops over rows of lanes
// itself (the reverbs) runs them in its own loop, where the filters' chain of dependent
// operations overlaps with its work. Real-time safe; the audio thread owns it.

#include "EffectFilter.h"

class LaneFilters
{
public:
    static constexpr int width = 8; // EightLanes::width

    // One stage's coefficients and state in every lane.
    struct Stage
    {
        alignas (32) float c0[width] {}, c1[width] {}, c2[width] {}, c3[width] {}, c4[width] {};
        alignas (32) float v1[width] {}, v2[width] {};
    };

    // Lane `lane` runs `first`, then `second` on its output. Either may be left out (null),
    // the same one for every lane taken; the filters taken must have coefficients. A lane never
    // taken runs all-zero coefficients, which keeps a lane of silence silent.
    void take (int lane, EffectFilter* first, EffectFilter* second) noexcept
    {
        numStages = (first != nullptr ? 1 : 0) + (second != nullptr ? 1 : 0);
        int slot = 0;

        for (auto* f : { first, second })
        {
            if (f == nullptr)
                continue;

            jassert (f->active);
            auto& s = stages[slot];
            s.c0[lane] = f->c[0];
            s.c1[lane] = f->c[1];
            s.c2[lane] = f->c[2];
            s.c3[lane] = f->c[3];
            s.c4[lane] = f->c[4];
            s.v1[lane] = f->v1;
            s.v2[lane] = f->v2;
            taken[slot++][lane] = f;
        }
    }

    // Hands every filter taken its state back, as EffectFilter leaves it after a call.
    void giveBack() noexcept
    {
        for (int s = 0; s < numStages; ++s)
        {
            for (int lane = 0; lane < width; ++lane)
            {
                if (auto* f = taken[s][lane])
                {
                    f->v1 = EffectFilter::snapToZero (stages[s].v1[lane]);
                    f->v2 = EffectFilter::snapToZero (stages[s].v2[lane]);
                }
            }
        }
    }

    int numStages = 0; // stages[0] is the first stage in use
    Stage stages[2];

private:
    EffectFilter* taken[2][width] {};
};
