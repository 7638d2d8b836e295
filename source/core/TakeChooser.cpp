#include "TakeChooser.h"

#include <algorithm>

int TakeChooser::layerFor (int hostVelocity, int numLayers) noexcept
{
    if (numLayers <= 1)
        return 0;

    const auto velocity = std::clamp (hostVelocity, 1, 127);
    return std::min (numLayers, maxLayers) * (velocity - 1) / 127;
}

void TakeChooser::reset (std::uint32_t seed) noexcept
{
    // Spread the seed over the state so that neighbouring seeds (one per track) start apart.
    state = 0x9e3779b97f4a7c15ull * ((std::uint64_t) seed + 1);

    for (auto& take : lastTake)
        take = -1;
}

std::uint32_t TakeChooser::nextRandom() noexcept
{
    // splitmix64: a full-period generator of good quality in a few instructions.
    auto z = (state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return (std::uint32_t) ((z ^ (z >> 31)) >> 32);
}

int TakeChooser::nextTake (int layer, int numTakes) noexcept
{
    if (layer < 0 || layer >= maxLayers || numTakes <= 1)
        return 0;

    numTakes = std::min (numTakes, maxTakes);
    const auto previous = lastTake[layer];
    int take;

    if (previous < 0 || previous >= numTakes)
    {
        take = (int) (nextRandom() % (std::uint32_t) numTakes);
    }
    else
    {
        // One of the other takes: draw among numTakes - 1 and skip over the previous one.
        take = (int) (nextRandom() % (std::uint32_t) (numTakes - 1));
        take += take >= previous ? 1 : 0;
    }

    lastTake[layer] = (std::int8_t) take;
    return take;
}
