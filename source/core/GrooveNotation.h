#pragma once

// The groove notation: a kit's grooves written as text, one step grid per track, and the
// parser that turns such a file into note lists. Plain C++ with no framework, so the build-time
// tool that writes the MIDI files compiles it on its own. Message thread (or any thread that
// owns the text); the parsed grooves are immutable afterwards and may be read by any thread.
//
//     # a comment
//     kit: Batucada
//     tracks: Surdo Caixa Repiq Tamb Agogo1 Choc Cuica1 Apito1
//
//     groove: Enredo
//     kind: main          main, variation, break, call or fill
//     meter: 2/4
//     bars: 2             1 to 4
//     grid: 16            a step is a sixteenth note (8: eighth, 12: eighth-note triplet…)
//     swing: 54           optional: the second step of each pair sits at 54 % of the pair
//     timing: samba       optional: the style's micro-timing, a named feel or offsets per step
//     tempo: 140          optional: the tempo the groove is meant for, in BPM
//     level: -2.5         optional: every velocity scaled by this many dB (-12 to 6), so the
//                         kits' grooves sit at one loudness; 0 when not given
//     clave: none         optional: 3-2, 2-3 or none
//     feel: text          optional: a line about the style
//     Surdo  | x... X... | x... X... |
//     Caixa  | XgxX gxXg | XgxX gxXg |
//
// A track line names one of the eight tracks and gives one character per step: "." or "-"
// a rest, "g" a ghost note, "o" soft, "x" normal, "X" accented. Blanks are ignored, "|" marks
// a bar line and each bar must hold exactly its steps. A line that starts with "|" carries on
// the track line above it.
//
// Swing moves the second step of each pair late; its pairs must lie within a beat (an even
// number of steps per beat: a dotted quarter in 6/8, 9/8 and 12/8, the meter's unit otherwise),
// so a triplet grid takes no swing. "timing:" states which steps move and by how much instead:
// "straight", a named feel (see feels below), or offsets in percent of a step, one per step of
// a cycle that starts again at every bar line ("timing: 0 0 -10 -14"; negative is early, each
// within ±45 so no step crosses its neighbour). A groove takes swing or timing, not both.

#include "Tracks.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace GrooveNotation
{
using Tracks::numTracks;
inline constexpr std::array<int, numTracks> defaultKeys { 36, 38, 40, 41, 43, 45, 47, 48 };

// How long a hit is held before it is let go, in quarter notes (a thirty-second note).
inline constexpr double holdBeats = 0.125;

// Velocities of the step characters.
inline constexpr int ghostVelocity = 34, softVelocity = 64, normalVelocity = 92, accentVelocity = 120;

struct Hit
{
    double beat = 0.0;  // quarter notes from the groove's start, swing and timing included
    int track = 0;      // 0 to 7
    int velocity = 0;   // 1 to 127
    bool tight = false; // on a beat, or a stroke of the clave: a human feel moves it least
};

// A named micro-timing: offsets in percent of a step for a cycle of steps.
struct Feel
{
    const char* name;
    std::array<double, 4> offsets;
    int steps; // the cycle's length, 1 to 4
};

// Samba: the third and fourth sixteenths of each beat come early, by a tenth and a seventh of a
// sixteenth (11 and 15 ms at 138 BPM, 13 and 19 ms at 112). That these two come early was
// measured by Gouyon 2007 ("Microtiming in 'Samba de Roda': preliminary experiments with
// polyphonic audio", SBCM) and by Naveda, Gouyon, Guedes and Leman 2011 ("Microtiming patterns
// and interactions with musical properties in samba music", Journal of New Music Research
// 40(3), 106 excerpts); the amounts keep to the 10 to 20 ms the samba tamborim strays from the
// grid (Lindsay and Nordquist, Acoustics Today, summer 2007). Slower samba evens its sixteenths
// out (Haugen and Danielsen 2020, Journal of New Music Research 49(4)), so the grooves below
// 112 BPM write smaller offsets of their own ("timing: 0 0 -7.5 -10.5" at 84 BPM) for about the
// same milliseconds. Straight: no step moves.
inline constexpr std::array<Feel, 2> feels { { { "straight", { 0, 0, 0, 0 }, 1 }, { "samba", { 0, 0, -10, -14 }, 4 } } };

struct Groove
{
    std::string name, kind, clave, feel;
    int meterNumerator = 4, meterDenominator = 4;
    int bars = 1;
    int grid = 16;
    int swing = 50;                  // percent; 50 is straight
    std::string timing;              // "timing:" as written (a feel's name or the offsets); empty without
    std::vector<double> stepOffsets; // percent of a step per step of the cycle; empty: straight
    std::uint64_t seed = 0;          // the human feel's seed: the same for the same kit and name
    double tempo = 0.0;              // BPM the groove is meant for; 0 when the file does not say
    double levelDb = 0.0;            // the velocities' scale in dB, applied to the hits
    int line = 0;                    // where "groove:" stands in its file
    std::vector<Hit> hits;           // ordered by beat, then track
    // Where each hit is let go (velocity 0): a thirty-second note later, or at the track's next
    // hit if that comes sooner, wrapped into the groove's length; ordered by beat.
    std::vector<Hit> releases;
    // For each hit, the index of its track's next hit (wrapping into the next pass; itself when
    // the track plays once).
    std::vector<int> nextOnTrack;

    double beatsPerBar() const noexcept { return meterNumerator * 4.0 / meterDenominator; }
    double lengthInBeats() const noexcept { return bars * beatsPerBar(); }
    int stepsPerBar() const noexcept { return meterNumerator * grid / meterDenominator; }
    // The beat the meter is counted in, in quarter notes: a dotted quarter in 6/8, 9/8 and
    // 12/8 (and the like in 16ths), the meter's unit otherwise.
    bool isCompound() const noexcept { return meterDenominator >= 8 && meterNumerator % 3 == 0 && meterNumerator > 3; }
    double beatLength() const noexcept { return (isCompound() ? 3.0 : 1.0) * 4.0 / meterDenominator; }
    bool hasClave() const noexcept { return clave == "3-2" || clave == "2-3"; }
    // A clave whose sides are two bars, the three side first in 3-2 (in 12/8 a bar holds a whole clave).
    bool hasTwoBarClave() const noexcept { return hasClave() && ! isCompound(); }
};

struct File
{
    std::string kit;
    std::array<std::string, numTracks> tracks; // one name per track, tracks 1 to 8
    std::vector<Groove> grooves;               // in file order

    // The groove with this exact name, or null.
    const Groove* find (std::string_view name) const noexcept;
};

struct Error
{
    int line = 0, column = 0; // both from 1
    std::string message;

    // "line L, column C: message"
    std::string toString() const;
};

// Parses a whole file. Returns false and fills `error` with the first problem found (its line
// and column, a message a person can act on); `file` is then unspecified.
bool parse (std::string_view text, File& file, Error& error);
} // namespace GrooveNotation
