#pragma once

// How a track answers the player, beyond which key it is on: its velocity curve and the
// quietest level a hit may have, how far the channel's pitch bend takes it, and whether
// pressure on its key (aftertouch) damps its ringing hits as a hand on the head does.
// Sessions and user kits store each track's settings as one short text. Pure logic; the
// velocity and pressure functions are called on the audio thread and allocate nothing.

#include "Tracks.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

namespace juce
{
class PopupMenu;
}

namespace PlayingStyle
{
using Tracks::numTracks;

enum Curve
{
    soft,   // quiet hits come up: a light touch on a pad still sounds
    linear, // the velocity as played
    hard    // quiet hits go further down: loud hits stand out
};

inline constexpr int maxBendRange = 12; // semitones
inline constexpr int defaultBendRange = 2;

struct Track
{
    int curve = linear;
    int minimum = 0; // the level (on the velocity scale, 0 to 127) the softest hit is raised to
    int bendRange = defaultBendRange;
    bool pressureMute = false;

    bool operator== (const Track& o) const noexcept
    {
        return curve == o.curve && minimum == o.minimum && bendRange == o.bendRange && pressureMute == o.pressureMute;
    }
    bool operator!= (const Track& o) const noexcept { return ! operator== (o); }
};

using Tracks = std::array<Track, numTracks>;
using Codes = std::array<juce::String, numTracks>;

// The velocity a hit plays at: `velocity` (1 to 127) through the curve (Soft: the square
// root of velocity/127, Hard: its square), scaled into the span from `minimum` to 127, rounded,
// and never below 1. Linear with minimum 0 returns the velocity unchanged; 0 stays 0 (a release).
juce::uint8 curvedVelocity (juce::uint8 velocity, int curve, int minimum) noexcept;

// Drums whose hits ring on (surdos, alfaia, zabumbas, congas, atabaque, pandeiros, agogôs and
// gonguê, cymbals): a hand damps them, so pressure mutes are on by default for them.
bool ringsOn (const juce::String& code);

// The settings of a track that plays `code` when nothing else is stored.
Track defaultsFor (const juce::String& code);
Tracks defaults (const Codes& codes);

// After tracks change instruments: a track whose pressure setting still was its default takes
// the new instrument's default; everything else the user set stays.
Tracks followDefaults (const Tracks& current, const Codes& oldCodes, const Codes& newCodes);

// The settings in one word, for a field the audio thread reads while the window writes it.
std::uint32_t pack (const Track& settings) noexcept;
Track unpack (std::uint32_t packed) noexcept;

// "<curve> <minimum> <bend range> <pressure>", for instance "linear 0 2 on".
juce::String toText (const Track& settings);
// The settings a stored text holds, or `fallback` when the text is not one (missing or damaged).
Track parse (const juce::String& text, const Track& fallback);

// Pressure mutes: pressure below the threshold does nothing; from it to 127 the ringing hits
// fade over 80 ms down to 20 ms (deeper pressure, shorter fade).
inline constexpr int pressureThreshold = 32;
inline constexpr double longestPressureFade = 0.08, shortestPressureFade = 0.02;
// The fade a pressure calls for at a sample rate, in samples; 0 below the threshold.
int pressureFadeSamples (int pressure, double sampleRate) noexcept;

// The bend a pitch wheel position (0 to 16383, centre 8192) gives on a track, in semitones:
// the ends reach exactly ± range.
double bendSemitones (int wheelPosition, int range) noexcept;

// The track menu's items: "Velocity" (Soft, Linear, Hard), "Minimum level", "Bend range" and
// "Pressure mute" (Off, On) submenus; tickMenus ticks a track's current values in them.
inline constexpr int firstMenuId = 2001;
inline constexpr std::array<int, 7> minimumChoices { 0, 8, 16, 24, 32, 48, 64 };
void addMenus (juce::PopupMenu& menu);
void tickMenus (juce::PopupMenu& menu, const Track& current);
// Applies a menu result to `settings`; false (and nothing changes) when it is none of ours.
bool applyMenuResult (int id, Track& settings);

const char* curveName (int curve);
} // namespace PlayingStyle
