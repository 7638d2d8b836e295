#pragma once

// The steps of LaneFilters on eight lanes at once: the same operations in the same order as
// EffectFilter's biquad, for the units built for eight-lane arithmetic (see EightLanes.h).

#include "EightLanes.h"
#include "LaneFilters.h"

static_assert (LaneFilters::width == EightLanes::width);

// A stage's coefficients and state held in registers while a loop runs over rows of lanes.
struct HeldLaneStage
{
    EightLanes::Lanes c0, c1, c2, c3, c4, v1, v2;
};

EIGHT_LANES_INLINE HeldLaneStage hold (const LaneFilters::Stage& s) noexcept
{
    using namespace EightLanes;
    return { load (s.c0), load (s.c1), load (s.c2), load (s.c3), load (s.c4), load (s.v1), load (s.v2) };
}

// The state the loop leaves, back into the stage.
EIGHT_LANES_INLINE void keep (LaneFilters::Stage& s, const HeldLaneStage& h) noexcept
{
    EightLanes::store (s.v1, h.v1);
    EightLanes::store (s.v2, h.v2);
}

// One biquad step on every lane, in the framework's order of operations.
EIGHT_LANES_INLINE EightLanes::Lanes step (HeldLaneStage& h, EightLanes::Lanes in) noexcept
{
    const auto out = h.c0 * in + h.v1;
    h.v1 = h.c1 * in - h.c3 * out + h.v2;
    h.v2 = h.c2 * in - h.c4 * out;
    return out;
}
