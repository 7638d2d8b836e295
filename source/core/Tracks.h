#pragma once

// How many tracks the instrument has: eight, each with its own sound, key, settings and output.
// Every unit that counts tracks takes this one number.
namespace Tracks
{
inline constexpr int numTracks = 8;
} // namespace Tracks
