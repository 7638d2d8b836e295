#pragma once

// The instrument side of the eight tracks, behind one lock: each track's instrument code, its
// key, its choke setting and playing style, the key layout the keys follow and the kit's name,
// and what choosing a kit, a layout or a session does to them. Choke settings and playing
// styles are relaxed atomics, since the render reads them every block without the lock; every
// other field is read and written under `lock` (which the audio thread never takes), as a
// host may restore a session on its own thread while the window reads them.
//
// Every call takes the lock itself; the lock is recursive, so a caller that holds it already
// (to change other fields of the same tracks at once) may call any of them.

#include "ChokeGroups.h"
#include "PlayingStyle.h"
#include "SessionState.h"
#include "UserKitStore.h"
#include "Tracks.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>

// A copy of the stored user kits in the shape the processor shows them: per slot, its name and
// each track's code, key, choke setting and playing style.
struct UserKitMirror
{
    static constexpr int numSlots = 10;
    static constexpr int numTracks = Tracks::numTracks;

    juce::String names[numSlots];
    juce::String codes[numSlots][numTracks];
    int keys[numSlots][numTracks] {};
    int chokes[numSlots][numTracks] {};
    PlayingStyle::Tracks playing[numSlots] {};
};

class KitTracks
{
public:
    static constexpr int numTracks = Tracks::numTracks;
    using Keys = std::array<int, numTracks>;

    KitTracks();

    // Each track's own key (C1, D1, E1, F1, G1, A1, B1, C2): the kit layout's "Default".
    const int defaultKey[numTracks] { 36, 38, 40, 41, 43, 45, 47, 48 };

    mutable juce::CriticalSection lock;
    juce::String code[numTracks];
    int key[numTracks] {};
    std::atomic<int> choke[numTracks];
    std::atomic<std::uint32_t> playing[numTracks];
    int keyLayout = InstrumentCatalogue::kitKeys;
    juce::String kitName;

    // Codes, keys, choke settings, playing styles and the key layout (custom paths stay empty).
    TrackAssignment assignment() const;
    ChokeGroups::Codes codes() const;
    Keys keys() const;
    Keys defaultKeys() const;

    ChokeGroups::Settings chokeSettings() const;
    void setChokeSettings (const ChokeGroups::Settings& settings);
    PlayingStyle::Tracks playingSettings() const;
    void setPlayingSettings (const PlayingStyle::Tracks& settings);

    // After tracks changed instruments (from oldCodes to the codes they have now): the tracks
    // that follow their old instrument's default choke, playing style or layout key get the
    // new instrument's.
    void followDefaults (const ChokeGroups::Codes& oldCodes);

    // The key "Default" stands for on track t under the current layout.
    int layoutDefaultKey (int t) const;
    int getKeyLayout() const;
    // General MIDI puts every track whose instrument has a General MIDI key on it; back to the
    // kit layout, the tracks still on their General MIDI key return to their own default key.
    // Any other value is the kit layout.
    void setKeyLayout (int layout);

    // User kit slot k: its codes, keys, choke settings and playing styles.
    void takeUserKit (const UserKitMirror& kits, int k);
    // A restored session's codes, keys, choke settings, playing styles and key layout.
    void takeAssignment (const TrackAssignment& tracks);

    juce::String getKitName() const;
    void setKitName (const juce::String& name);
};

namespace UserKits
{
// The stored slots into the mirror, and back (with `count` slots in use).
void mirror (const UserKitSlots& slots, UserKitMirror& kits);
UserKitSlots slotsOf (const UserKitMirror& kits, int count);
} // namespace UserKits
