#pragma once

// Choke: which hits of a track fade out when another hit comes. A track is Off (its hits ring
// out), Self (a new hit of the track fades its previous ones) or in one of four groups (a hit
// on any track of the group fades the ringing hits of the other tracks in it). The settings
// follow the instruments by default: closed hi-hats and the open hi-hat of one kit share a
// group, as a real hi-hat cannot be closed and open at once. Pure logic; the render asks
// forEachChokePoint on the audio thread, everything else runs on the message thread.

#include "MidiRewrite.h"
#include "Tracks.h"

#include <juce_core/juce_core.h>

#include <array>

namespace ChokeGroups
{
using Tracks::numTracks;
inline constexpr int off = 0;
inline constexpr int self = 1;
inline constexpr int firstGroup = 2; // "Group 1"
inline constexpr int numGroups = 4;
inline constexpr int numSettings = firstGroup + numGroups;

// Long enough that a fading hit makes no click, short enough to sound like a stopped hit.
inline constexpr double fadeSeconds = 0.02;

using Settings = std::array<int, numTracks>;
using Codes = std::array<juce::String, numTracks>;

// "Off", "Self", "Group 1" … "Group 4".
juce::String name (int setting);

// A value read from a stored state: the setting itself, or -1 when it is not one.
int parse (const juce::String& text);

// The settings a kit gets when nothing else is stored: the closed hi-hats (HiHat, HHh, HHb,
// HHixe) and the open hi-hat (OpenH) share group 1 when the kit has both kinds; every other
// track is off.
Settings defaults (const Codes& codes);

// The settings after tracks change instruments: a track that got another instrument, or whose
// setting still was its default, takes the default of the new kit; a setting the user chose
// for a track that kept its instrument stays.
Settings followDefaults (const Settings& current, const Codes& oldCodes, const Codes& newCodes);

// True when a hit of track `hitter` fades the ringing hits of track `ringing` (0 to 7).
inline bool chokes (const Settings& settings, int hitter, int ringing) noexcept
{
    const auto s = settings[(size_t) ringing];

    if (s == self)
        return hitter == ringing;

    return s >= firstGroup && hitter != ringing && settings[(size_t) hitter] == s;
}

// True when a track's hits may be faded at all.
inline bool canBeChoked (const Settings& settings, int track) noexcept { return settings[(size_t) track] != off; }

// The length of the fade at a sample rate, in samples (at least one).
inline int fadeSamples (double sampleRate) noexcept { return juce::jmax (1, (int) std::lround (fadeSeconds * sampleRate)); }

// Calls chokeAt (position) for every sample position in [start, start + length), counted from
// start, where a hit fades the ringing hits of `track`: a note-on that some choking track turns
// into a hit (its key, a velocity that stays above zero after the track's rule). Each position
// is reported once, in order. Audio thread; allocates nothing.
template <typename ChokeAt>
void forEachChokePoint (const juce::MidiBuffer& midi, int start, int length, int track, const Settings& settings,
                        const TrackNoteRule (&rules)[numTracks], ChokeAt&& chokeAt) noexcept
{
    if (! canBeChoked (settings, track))
        return;

    int lastReported = -1;

    for (const auto event : midi)
    {
        if (event.samplePosition < start)
            continue;

        if (event.samplePosition >= start + length)
            break;

        const auto* d = event.data;

        if (event.numBytes < 3 || (d[0] & 0xf0) != 0x90 || d[2] == 0 || d[1] >= 0x80 || d[2] >= 0x80)
            continue;

        const auto position = event.samplePosition - start;

        if (position == lastReported)
            continue;

        for (int u = 0; u < numTracks; ++u)
        {
            if (rules[u].key == d[1] && chokes (settings, u, track) && rewrittenVelocity (d[2], rules[u]) > 0)
            {
                chokeAt (position);
                lastReported = position;
                break;
            }
        }
    }
}

// The "Choke" menu: one item per setting, ids from firstMenuId on, the current one ticked.
inline constexpr int firstMenuId = 1001;
inline constexpr int menuIdFor (int setting) noexcept { return firstMenuId + setting; }
// The setting a menu result stands for, or -1 when it is not a choke item.
inline constexpr int settingForMenuId (int id) noexcept { return id >= firstMenuId && id < firstMenuId + numSettings ? id - firstMenuId : -1; }
} // namespace ChokeGroups
