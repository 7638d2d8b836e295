#pragma once

// The user kits: up to ten named assignments of eight instrument codes and keys, kept in a
// per-user settings file that every instance of the plug-in shares. Each kit also keeps its
// tracks' choke settings ("<slot>choke<track>") and playing settings ("<slot>play<track>",
// PlayingStyle's text); a file written before those existed reads with the defaults of each
// kit's instruments. Every operation re-reads
// the file and writes its change at once, under a lock shared by all instances in all
// processes, so two instances saving in turn both keep their kits. Message thread.

#include "PlayingStyle.h"
#include "Tracks.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <optional>

struct UserKitSlots
{
    static constexpr int numSlots = 10;
    static constexpr int numTracks = Tracks::numTracks;

    int count = 0; // slots 0 to count - 1 are in use
    std::array<juce::String, numSlots> names;
    std::array<std::array<juce::String, numTracks>, numSlots> codes;
    std::array<std::array<int, numTracks>, numSlots> keys {};
    std::array<std::array<int, numTracks>, numSlots> chokes {}; // ChokeGroups settings
    std::array<PlayingStyle::Tracks, numSlots> playing;
};

class UserKitStore
{
public:
    // The settings file's options: "Vornalto.settings" in the folder "Vornalto" of the user
    // application-data directory, JUCE's XML properties format.
    static juce::PropertiesFile::Options settingsOptions();

    // settings: the open settings file; defaultKeys: the keys a cleared slot gets.
    UserKitStore (juce::PropertiesFile& settings, const std::array<int, 8>& defaultKeys);

    // Reads every slot. Fails, leaving `slots` empty, when the file exists but cannot be read.
    juce::Result read (UserKitSlots& slots);

    // Stores a kit in the first free slot. Refused when all ten slots are in use, or when the
    // file cannot be read or written; the file and the stored kits are then left as they were.
    juce::Result save (const juce::String& name, const std::array<juce::String, 8>& codes, const std::array<int, 8>& keys);
    // The same with each track's choke setting (the other form stores the kit's defaults).
    juce::Result save (const juce::String& name, const std::array<juce::String, 8>& codes, const std::array<int, 8>& keys,
                       const std::array<int, 8>& chokes);
    // The same with each track's playing settings (the other forms store the kit's defaults).
    juce::Result save (const juce::String& name, const std::array<juce::String, 8>& codes, const std::array<int, 8>& keys,
                       const std::array<int, 8>& chokes, const PlayingStyle::Tracks& playing);

    // Deletes the kit in `slot`; later kits move down one slot and the last slot is cleared.
    juce::Result remove (int slot);

    // Writes all ten slots as given (the names, codes and keys, and the count).
    juce::Result write (const UserKitSlots& slots);

    // Another per-user setting kept in the same file under its own key (the window's size),
    // read and written under the same lock, so kits and settings never undo each other. A
    // value that cannot be read is empty. A setting that cannot be written fails with a
    // message that names it (`what`, "The window size"), not the kits.
    juce::String readSetting (const juce::String& key);
    juce::Result writeSetting (const juce::String& key, const juce::String& value, const juce::String& what = "The setting");

    // Moves a damaged settings file aside (to "<name>.damaged", numbered when that exists), so
    // that opening the settings never hands it to the framework's parser, which can crash or
    // hang on some damaged files. Fails, saying where the file went, when it was moved; call
    // before the settings file is opened.
    static juce::Result setAsideIfDamaged (const juce::File& settingsFile);

    // Points `properties` at the per-user settings file (settingsOptions), first setting a
    // damaged one aside, and makes sure the file exists. Returns what was set aside, if anything.
    static juce::Result openSettings (juce::ApplicationProperties& properties);

    // True when a file holds what this store writes: readable, not too large, UTF-8, plain XML.
    static bool isReadable (const juce::File& settingsFile);

    // The count a settings file states, kept within 0 to 10 whatever the file holds.
    static int countIn (const juce::PropertiesFile& settings);

private:
    // Far more than ten kits take; a larger file is not ours.
    static constexpr juce::int64 maxFileBytes = 1024 * 1024;

    template <typename Change>
    juce::Result change (Change&& changeSlots, const juce::String& what = "The user kits");

    static bool loadReadable (const juce::File& settingsFile, juce::MemoryBlock& bytes);
    static bool isReadable (const juce::MemoryBlock& bytes);
    juce::Result reloadFromDisk();
    juce::Result damaged() const;
    // The slots the properties in memory hold; `canonical` tells whether every key is there,
    // stored as this store writes it.
    UserKitSlots inMemory (bool& canonical) const;
    // The same, kept until memory changes.
    const UserKitSlots& slotsInMemory();
    // Sets the properties in memory to `slots`.
    void put (const UserKitSlots& slots);
    // Writes the properties in memory to the file, as the framework's settings file does.
    bool writeFile();

    juce::PropertiesFile& settings;
    std::array<int, 8> defaultKeys;
    juce::MemoryBlock inStep;          // the file's bytes when this store last read or wrote it
    std::optional<UserKitSlots> known; // what memory holds, when it has been worked out
    bool knownCanonical = false;
};
