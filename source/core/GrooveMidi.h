#pragma once

// Writes a groove as a standard MIDI file (format 0, 480 ticks per quarter note, drums on
// channel 10): what a host gets when a groove is dragged out of the window, saved from it or
// exported by the renderer, and what the build writes for every shipped groove. Plain C++ with
// no framework, so the build-time tool compiles it on its own. Any thread but the audio thread.

#include "GrooveNotation.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace GrooveMidi
{
inline constexpr int ticksPerQuarter = 480;

// The file's bytes: a track name, the tempo (bpm, or the groove's own tempo when bpm is 0, or
// 120 when it has none), the groove's meter (clicking once a beat), then every hit as a
// note-on on its track's key with a note-off a thirty-second note later (sooner when the same
// key plays again), and the end of the track exactly `repeats` groove lengths after the start.
// With `humanize` above 0 the hits of pass r are placed as GrooveHumanize places them.
std::vector<std::uint8_t> write (const GrooveNotation::Groove& groove, const std::array<int, GrooveNotation::numTracks>& keys,
                                 const std::string& trackName, double bpm = 0.0, int repeats = 1, double humanize = 0.0);

// The tempo a groove is written and rendered at when no other is asked for.
double defaultTempo (const GrooveNotation::Groove& groove) noexcept;
} // namespace GrooveMidi
