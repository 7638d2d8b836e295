#pragma once

// Which recording of an instrument a hit plays: the velocity layer from the velocity the host
// sent (the track's volume changes the level only, never the timbre), and a round-robin take
// drawn at random, never the one the same layer played last. The generator is seeded, so the
// same notes from the same seed choose the same takes, however the audio is split into blocks.
// Audio thread, except construction; never allocates.

#include <cstdint>

class TakeChooser
{
public:
    static constexpr int maxLayers = 8;
    static constexpr int maxTakes = 16;

    // The layer (0 = softest) for a host velocity of 1 to 127 among numLayers layers that
    // split the velocity range evenly; velocities outside that range count as the nearest end.
    static int layerFor (int hostVelocity, int numLayers) noexcept;

    // Starts the sequence again from `seed`, with no take remembered.
    void reset (std::uint32_t seed) noexcept;

    // A take (0 to numTakes - 1) for a hit on `layer`: uniformly one of the takes other than the
    // one this layer played last (the only take when there is one).
    int nextTake (int layer, int numTakes) noexcept;

private:
    std::uint32_t nextRandom() noexcept;

    std::uint64_t state = 0;
    std::int8_t lastTake[maxLayers] {};
};
