#pragma once

// A human feel for a groove: every hit moved a little in time and in strength, by an amount
// from 0 (the written grid) to 1. The nudges come from a generator seeded by the groove (its
// kit and name), the hit and the pass, so a groove sounds the same in every render, in the
// player and in its MIDI file; the pattern of nudges repeats every passesPerCycle passes.
// Hits on a beat and strokes of the clave move a third as far as the fill-ins between them.
// Plain C++ with no framework and no allocation: the audio thread calls it for every hit.

#include "GrooveNotation.h"

namespace GrooveHumanize
{
// At amount 1 a fill-in moves within ±maxMs (at the groove's own tempo, and never more than a
// quarter of a step) and its velocity within ±maxVelocityPercent.
inline constexpr double maxMs = 15.0, maxVelocityPercent = 15.0, tightShare = 1.0 / 3.0;
inline constexpr int passesPerCycle = 4;

// Where a hit sounds in one pass: its note-on and its note-off in quarter notes from the start
// of the pass (the note-off may fall in the next pass), and its velocity.
struct Placed
{
    double on = 0.0, off = 0.0;
    int velocity = 0;
};

// The nudges of hit `hit` in pass `pass` at `amount`, as a fraction of the largest: timing and
// velocity each in [-1, 1], tight hits included. Amount 0 gives 0 and 0.
struct Nudge
{
    double timing = 0.0, velocity = 0.0;
};
Nudge nudge (const GrooveNotation::Groove& groove, size_t hit, long long pass, double amount) noexcept;

// Hit `hit` of pass `pass` placed at `amount` (limited to 0 … 1): at amount 0 exactly as
// written, let go a thirty-second note later or at its track's next hit if that comes sooner.
// A hit never leaves its pass: it stays at or after the pass's start and before its end.
Placed place (const GrooveNotation::Groove& groove, size_t hit, long long pass, double amount) noexcept;
} // namespace GrooveHumanize
