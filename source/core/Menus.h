#pragma once

// The content of the per-track menus, built from the instrument catalogue and the key names.

#include "InstrumentCatalogue.h"
#include "PlayingStyle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace Menus
{
inline constexpr int loadCustomId = 81;
// Shown for a track that plays a custom file: find a missing file again, or keep the audio in
// the session so it opens without the file.
inline constexpr int locateId = 82;
inline constexpr int keepInSessionId = 83;
inline constexpr int defaultKeyId = 1;
inline constexpr int lowestKey = 36;  // "C1", id 2
inline constexpr int highestKey = 83; // "B5", id 49

// The name of a key in the key menu: the pitch class, then an octave digit that goes up at A.
juce::String keyName (int midiNote);

// Fills the six category menus from the catalogue, then the instrument menu with copies of
// them as submenus, followed by "Load Custom".
void fillInstrumentMenu (juce::PopupMenu& instrumentMenu, juce::PopupMenu (&categoryMenus)[6]);

// Adds the "Choke" submenu (Off, Self, Group 1 to 4; ids from ChokeGroups::firstMenuId) after
// the instrument menu's other items.
void addChokeMenu (juce::PopupMenu& instrumentMenu);

// Ticks the choke item of `setting` in the instrument menu's "Choke" submenu, and no other.
void tickChoke (juce::PopupMenu& instrumentMenu, int setting);

// The instrument menu of a track that plays a custom file: "Locate…" (in `missingColour`) when
// its file is missing, else "Keep in session", ticked when `kept`.
juce::PopupMenu withCustomFileItems (juce::PopupMenu menu, bool missing, bool kept, juce::Colour missingColour);

// What an id chosen in a track's instrument menu asks for.
struct InstrumentChoice
{
    enum class Kind
    {
        nothing,       // dismissed, or an id the menu does not have
        playingStyle,  // the track's playing style changes (the style given is updated)
        choke,         // the track's choke setting becomes `choke`
        locate,        // find the track's missing custom file
        keepInSession, // turn "Keep in session" over
        loadCustom,    // ask for a custom file
        instrument     // play `instrument`
    };

    Kind kind = Kind::nothing;
    int choke = -1;
    const Instrument* instrument = nullptr;
};

// Reads a result of the instrument menu of a track whose current playing style is `playing`;
// "Locate…" and "Keep in session" mean something only on a track that plays a custom file.
InstrumentChoice readInstrumentChoice (int result, bool customTrack, PlayingStyle::Track& playing);

// "Default", then the 48 keys from C1 to B5.
void fillKeyMenu (juce::PopupMenu& keyMenu);

// The key a key-menu result stands for: the track's default key for "Default", -1 for none.
int keyForMenuResult (int result, int defaultKey);
} // namespace Menus
