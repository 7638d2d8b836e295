#include "GrooveHumanize.h"

#include <algorithm>
#include <cmath>

namespace GrooveHumanize
{
namespace
{
// SplitMix64: a counter-based generator, so any hit of any pass is drawn directly.
std::uint64_t mix (std::uint64_t x) noexcept
{
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

// A number in [-1, 1], more often near 0 than near the ends (two uniform draws summed).
double draw (std::uint64_t key) noexcept
{
    const auto a = mix (key), b = mix (a);
    const auto unit = [] (std::uint64_t v) { return (double) (v >> 11) * (1.0 / 9007199254740992.0); };
    return unit (a) + unit (b) - 1.0;
}

double limited (double amount) noexcept { return std::isfinite (amount) ? std::clamp (amount, 0.0, 1.0) : 0.0; }

// Where hit `i` of `pass` starts, in quarter notes from the pass's start.
double onset (const GrooveNotation::Groove& g, size_t i, long long pass, double amount) noexcept
{
    const auto& hit = g.hits[i];

    if (amount <= 0.0)
        return hit.beat;

    const auto tempo = g.tempo > 0.0 ? g.tempo : 120.0;
    const auto largest = std::min (maxMs * tempo / 60000.0, 0.25 * 4.0 / g.grid);
    const auto moved = hit.beat + nudge (g, i, pass, amount).timing * largest;
    return std::clamp (moved, 0.0, std::nextafter (g.lengthInBeats(), 0.0));
}
} // namespace

Nudge nudge (const GrooveNotation::Groove& g, size_t hit, long long pass, double amount) noexcept
{
    amount = limited (amount);

    if (amount <= 0.0 || hit >= g.hits.size())
        return {};

    const auto cyclePass = (std::uint64_t) (((pass % passesPerCycle) + passesPerCycle) % passesPerCycle);
    const auto key = g.seed ^ mix ((std::uint64_t) hit * 0x100000001b3ull + cyclePass * 0x9e3779b97f4a7c15ull);
    const auto share = amount * (g.hits[hit].tight ? tightShare : 1.0);
    return { draw (key) * share, draw (key ^ 0x5bd1e9955bd1e995ull) * share };
}

Placed place (const GrooveNotation::Groove& g, size_t i, long long pass, double amount) noexcept
{
    amount = limited (amount);
    const auto& hit = g.hits[i];
    Placed p;
    p.on = onset (g, i, pass, amount);

    // The track's next hit: later in this pass, or (at or before this one) in the next.
    const auto next = i < g.nextOnTrack.size() ? (size_t) g.nextOnTrack[i] : i;
    const auto wraps = next <= i;
    const auto nextOn = onset (g, next, wraps ? pass + 1 : pass, amount) + (wraps ? g.lengthInBeats() : 0.0);
    p.off = std::min (p.on + GrooveNotation::holdBeats, nextOn);

    p.velocity = hit.velocity;

    if (amount > 0.0)
    {
        const auto scaled = hit.velocity * (1.0 + nudge (g, i, pass, amount).velocity * maxVelocityPercent / 100.0);
        p.velocity = (int) std::clamp (std::lround (scaled), 1L, 127L);
    }

    return p;
}
} // namespace GrooveHumanize
