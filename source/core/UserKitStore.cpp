#include "UserKitStore.h"

#include "ChokeGroups.h"
#include "XmlCheck.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace
{
// Every key a slot is stored under, made once: "popnum", "kitname<slot>" and, per track,
// "<slot>tr<track>", "<slot>note<track>", "<slot>choke<track>" and "<slot>play<track>".
struct SlotKeys
{
    using PerTrack = std::array<juce::String, UserKitSlots::numTracks>;

    SlotKeys()
    {
        for (int i = 0; i < UserKitSlots::numSlots; ++i)
        {
            name[(size_t) i] = "kitname" + juce::String (i);

            for (int j = 0; j < UserKitSlots::numTracks; ++j)
            {
                code[(size_t) i][(size_t) j] = juce::String (i) + "tr" + juce::String (j);
                note[(size_t) i][(size_t) j] = juce::String (i) + "note" + juce::String (j);
                choke[(size_t) i][(size_t) j] = juce::String (i) + "choke" + juce::String (j);
                play[(size_t) i][(size_t) j] = juce::String (i) + "play" + juce::String (j);
            }
        }
    }

    const juce::String count { "popnum" };
    std::array<juce::String, UserKitSlots::numSlots> name;
    std::array<PerTrack, UserKitSlots::numSlots> code, note, choke, play;
};

const SlotKeys& slotKeys()
{
    static const SlotKeys keys;
    return keys;
}

// One lock per settings file for every instance: a mutex inside this process (file locks do
// not exclude each other within one process) and, across processes, a file lock named after the
// settings file. Stores of different files never wait for each other: the framework's lock
// waits 10 ms at a time while another process holds it.
struct StoreLock
{
    explicit StoreLock (const juce::File& settingsFile) : processWide (mutex()), acrossProcesses (lockFor (settingsFile)) {}

private:
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }

    // Called with the mutex held. One lock object per file for the life of the process.
    static juce::InterProcessLock& lockFor (const juce::File& settingsFile)
    {
        static std::map<juce::String, std::unique_ptr<juce::InterProcessLock>> locks;
        const auto name = "VornaltoUserKits-" + juce::String::toHexString (settingsFile.getFullPathName().hashCode64());
        auto& lock = locks[name];

        if (lock == nullptr)
            lock = std::make_unique<juce::InterProcessLock> (name);

        return *lock;
    }

    std::lock_guard<std::mutex> processWide;
    juce::InterProcessLock::ScopedLockType acrossProcesses;
};

juce::String fileName (const juce::PropertiesFile& settings)
{
    return "\"" + settings.getFile().getFullPathName() + "\"";
}
} // namespace

bool UserKitStore::isReadable (const juce::File& file)
{
    juce::MemoryBlock bytes;
    return loadReadable (file, bytes);
}

bool UserKitStore::loadReadable (const juce::File& file, juce::MemoryBlock& bytes)
{
    return file.getSize() <= maxFileBytes && file.loadFileAsData (bytes) && isReadable (bytes);
}

bool UserKitStore::isReadable (const juce::MemoryBlock& bytes)
{
    // UTF-8 and plain XML (XmlCheck checks both): the framework's own UTF-8 test lets through
    // sequences that make its string code step past the end of the file's text.
    return bytes.getSize() <= (size_t) maxFileBytes
        && XmlCheck::isPlainWellFormedXml (static_cast<const char*> (bytes.getData()), bytes.getSize());
}

juce::Result UserKitStore::setAsideIfDamaged (const juce::File& file)
{
    if (! file.existsAsFile() || file.getSize() == 0 || isReadable (file))
        return juce::Result::ok();

    auto aside = file.withFileExtension (file.getFileExtension().substring (1) + ".damaged");

    for (int n = 2; aside.exists(); ++n)
        aside = file.withFileExtension (file.getFileExtension().substring (1) + ".damaged" + juce::String (n));

    if (! file.moveFileTo (aside))
        return juce::Result::fail ("The user kit file \"" + file.getFullPathName() + "\" is damaged and could not be moved "
                                                                                     "aside; user kits are unavailable until it is repaired or removed.");

    return juce::Result::fail ("The user kit file was damaged. It was kept as \"" + aside.getFullPathName()
                               + "\" and a new, empty one was started.");
}

juce::Result UserKitStore::openSettings (juce::ApplicationProperties& properties)
{
    const auto options = settingsOptions();
    auto problem = setAsideIfDamaged (options.getDefaultFile());
    properties.setStorageParameters (options);

    if (const auto file = properties.getUserSettings()->getFile(); ! file.exists())
        file.create();

    return problem;
}

juce::PropertiesFile::Options UserKitStore::settingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Vornalto";
    options.filenameSuffix = ".settings";
    options.folderName = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Vornalto").getFullPathName();
    options.osxLibrarySubFolder = "Application Support";
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    return options;
}

UserKitStore::UserKitStore (juce::PropertiesFile& s, const std::array<int, 8>& keys) : settings (s), defaultKeys (keys) {}

int UserKitStore::countIn (const juce::PropertiesFile& s)
{
    return juce::jlimit (0, UserKitSlots::numSlots, s.getIntValue ("popnum", 0));
}

juce::Result UserKitStore::reloadFromDisk()
{
    // A missing or empty file is an empty store (the plug-in creates the file empty).
    if (settings.getFile().getSize() == 0)
        return juce::Result::ok();

    juce::MemoryBlock bytes;

    if (settings.getFile().getSize() > maxFileBytes || ! settings.getFile().loadFileAsData (bytes))
        return damaged();

    // Unchanged since this store last read or wrote it (and checked it then): memory already
    // holds what it says, and checking and parsing a full file again would be most of an
    // operation's cost.
    if (bytes == inStep)
        return juce::Result::ok();

    // The file is checked before the framework's parser sees it: a damaged file must read as
    // damaged, never hang or crash the host that loads the plug-in.
    known.reset();

    if (! isReadable (bytes) || ! settings.reload())
        return damaged();

    inStep = std::move (bytes);
    return juce::Result::ok();
}

juce::Result UserKitStore::damaged() const
{
    return juce::Result::fail ("The user kit file " + fileName (settings) + " is damaged and cannot be read. "
                                                                            "It was left as it is; move it away to start a new one.");
}

UserKitSlots UserKitStore::inMemory (bool& canonical) const
{
    // One pass over the properties: the framework looks a key up by comparing it with every
    // key in turn, and a full file holds some 250.
    std::unordered_map<juce::String, juce::String> values;

    {
        const juce::ScopedLock sl (settings.getLock());
        const auto& all = settings.getAllProperties();

        for (int i = 0; i < all.size(); ++i)
            values.emplace (all.getAllKeys()[i].toLowerCase(), all.getAllValues()[i]);
    }

    // Whether every key is there, holding its value as this store writes it: then memory can
    // be changed a key at a time and still hold what a full rewrite would.
    canonical = true;

    const auto text = [&values, &canonical] (const juce::String& key) {
        const auto found = values.find (key);

        if (found == values.end())
        {
            canonical = false;
            return juce::String();
        }

        return found->second;
    };

    const auto number = [&text, &canonical] (const juce::String& key, auto parse) {
        const auto stored = text (key);
        const auto value = parse (stored);
        canonical = canonical && stored == juce::String (value);
        return value;
    };

    const auto& keys = slotKeys();
    const auto asInt = [] (const juce::String& t) { return t.getIntValue(); };
    UserKitSlots slots;
    slots.count = number (keys.count, [] (const juce::String& t) { return juce::jlimit (0, UserKitSlots::numSlots, t.getIntValue()); });

    for (size_t i = 0; i < (size_t) UserKitSlots::numSlots; ++i)
    {
        slots.names[i] = text (keys.name[i]);

        for (size_t j = 0; j < (size_t) UserKitSlots::numTracks; ++j)
        {
            slots.codes[i][j] = text (keys.code[i][j]);
            slots.keys[i][j] = number (keys.note[i][j], asInt);
        }

        const auto defaultChoke = ChokeGroups::defaults (slots.codes[i]);

        for (size_t j = 0; j < (size_t) UserKitSlots::numTracks; ++j)
            slots.chokes[i][j] = number (keys.choke[i][j], [&] (const juce::String& t) {
                const auto stored = ChokeGroups::parse (t);
                return stored >= 0 ? stored : defaultChoke[j];
            });

        for (size_t j = 0; j < (size_t) UserKitSlots::numTracks; ++j)
        {
            const auto stored = text (keys.play[i][j]);
            slots.playing[i][j] = PlayingStyle::parse (stored, PlayingStyle::defaultsFor (slots.codes[i][j]));
            canonical = canonical && stored == PlayingStyle::toText (slots.playing[i][j]);
        }
    }

    return slots;
}

const UserKitSlots& UserKitStore::slotsInMemory()
{
    if (! known.has_value())
        known = inMemory (knownCanonical);

    return *known;
}

juce::Result UserKitStore::read (UserKitSlots& slots)
{
    slots = {};
    const StoreLock lock (settings.getFile());

    if (auto loaded = reloadFromDisk(); loaded.failed())
        return loaded;

    slots = slotsInMemory();
    return juce::Result::ok();
}

void UserKitStore::put (const UserKitSlots& slots)
{
    const auto& keys = slotKeys();
    auto& properties = settings.getAllProperties();
    const juce::ScopedLock sl (settings.getLock());

    if (known.has_value() && knownCanonical)
    {
        // Memory holds every key as this store writes it: only the keys whose value changes
        // are set (each set searches the whole list, so a full rewrite would cost ~250 searches).
        const auto& was = *known;
        const auto setIf = [&properties] (bool changed, const juce::String& key, const juce::String& value) {
            if (changed)
                properties.set (key, value);
        };

        setIf (slots.count != was.count, keys.count, juce::String (slots.count));

        for (size_t i = 0; i < (size_t) UserKitSlots::numSlots; ++i)
        {
            setIf (slots.names[i] != was.names[i], keys.name[i], slots.names[i]);

            for (size_t j = 0; j < (size_t) UserKitSlots::numTracks; ++j)
            {
                setIf (slots.codes[i][j] != was.codes[i][j], keys.code[i][j], slots.codes[i][j]);
                setIf (slots.keys[i][j] != was.keys[i][j], keys.note[i][j], juce::String (slots.keys[i][j]));
                setIf (slots.chokes[i][j] != was.chokes[i][j], keys.choke[i][j], juce::String (slots.chokes[i][j]));
                setIf (slots.playing[i][j] != was.playing[i][j], keys.play[i][j], PlayingStyle::toText (slots.playing[i][j]));
            }
        }
    }
    else
    {
        // Every key, set as one map.
        std::map<juce::String, juce::String> values;
        values[keys.count] = juce::String (slots.count);

        for (size_t i = 0; i < (size_t) UserKitSlots::numSlots; ++i)
        {
            values[keys.name[i]] = slots.names[i];

            for (size_t j = 0; j < (size_t) UserKitSlots::numTracks; ++j)
            {
                values[keys.code[i][j]] = slots.codes[i][j];
                values[keys.note[i][j]] = juce::String (slots.keys[i][j]);
                values[keys.choke[i][j]] = juce::String (slots.chokes[i][j]);
                values[keys.play[i][j]] = PlayingStyle::toText (slots.playing[i][j]);
            }
        }

        properties.addMap (values);
    }

    known = slots;
    knownCanonical = true;
}

template <typename Change>
juce::Result UserKitStore::change (Change&& changeSlots, const juce::String& what)
{
    const StoreLock lock (settings.getFile());

    if (auto loaded = reloadFromDisk(); loaded.failed())
        return loaded;

    const auto previous = slotsInMemory();
    auto slots = previous;

    if (auto changed = changeSlots (slots); changed.failed())
        return changed;

    put (slots);

    if (! writeFile())
    {
        // Keep memory equal to the file, so nothing that failed to save shows up later, and
        // read the file again next time (a failed setting may still be in memory).
        put (previous);
        return juce::Result::fail (what + " could not be written to " + fileName (settings)
                                   + ". Check that the folder exists and can be written.");
    }

    return juce::Result::ok();
}

bool UserKitStore::writeFile()
{
    inStep.reset();
    const juce::ScopedLock sl (settings.getLock());
    const auto& all = settings.getAllProperties();
    const auto& file = settings.getFile();

    // The framework stores a value that parses as XML as an element, and saves a setting
    // changed through it itself; it writes those files. Otherwise the store writes the
    // document the framework would write, without the framework's attempt to parse every
    // value (some 250 parses a save, where a value without '<' never parses).
    const auto mayHoldXml = std::any_of (all.getAllValues().begin(), all.getAllValues().end(),
                                         [] (const juce::String& value) { return value.containsChar ('<'); });

    if (settings.needsToBeSaved() || mayHoldXml)
    {
        if (! settings.save())
            return false;
    }
    else
    {
        if (file == juce::File() || file.isDirectory() || ! file.getParentDirectory().createDirectory())
            return false;

        juce::XmlElement document ("PROPERTIES");

        for (int i = 0; i < all.size(); ++i)
        {
            auto* value = document.createNewChildElement ("VALUE");
            value->setAttribute ("name", all.getAllKeys()[i]);
            value->setAttribute ("val", all.getAllValues()[i]);
        }

        // To a temporary file, flushed to disk, that then replaces the settings file.
        if (! document.writeTo (file))
            return false;
    }

    // What was written is what memory holds, so the next operation need not parse it again:
    // the written bytes are kept once checked. (The framework appends what it loads to the
    // block it is given: a fresh one.)
    juce::MemoryBlock written;

    if (file.loadFileAsData (written) && isReadable (written))
        inStep = std::move (written);

    return true;
}

juce::Result UserKitStore::save (const juce::String& name, const std::array<juce::String, 8>& codes, const std::array<int, 8>& keys)
{
    return save (name, codes, keys, ChokeGroups::defaults (codes));
}

juce::Result UserKitStore::save (const juce::String& name, const std::array<juce::String, 8>& codes, const std::array<int, 8>& keys,
                                 const std::array<int, 8>& chokes)
{
    return save (name, codes, keys, chokes, PlayingStyle::defaults (codes));
}

juce::Result UserKitStore::save (const juce::String& name, const std::array<juce::String, 8>& codes, const std::array<int, 8>& keys,
                                 const std::array<int, 8>& chokes, const PlayingStyle::Tracks& playing)
{
    return change ([&] (UserKitSlots& slots) {
        if (slots.count >= UserKitSlots::numSlots)
            return juce::Result::fail ("All ten user kit slots are in use. Delete a kit before saving a new one.");

        const auto n = (size_t) slots.count;
        slots.names[n] = name;
        slots.codes[n] = codes;
        slots.keys[n] = keys;
        slots.chokes[n] = chokes;
        slots.playing[n] = playing;
        ++slots.count;
        return juce::Result::ok();
    });
}

juce::Result UserKitStore::remove (int slot)
{
    return change ([&] (UserKitSlots& slots) {
        if (! juce::isPositiveAndBelow (slot, slots.count))
            return juce::Result::fail ("There is no user kit " + juce::String (slot + 1) + " to delete.");

        for (int i = slot; i < UserKitSlots::numSlots - 1; ++i)
        {
            slots.names[(size_t) i] = slots.names[(size_t) i + 1];
            slots.codes[(size_t) i] = slots.codes[(size_t) i + 1];
            slots.keys[(size_t) i] = slots.keys[(size_t) i + 1];
            slots.chokes[(size_t) i] = slots.chokes[(size_t) i + 1];
            slots.playing[(size_t) i] = slots.playing[(size_t) i + 1];
        }

        const auto last = (size_t) UserKitSlots::numSlots - 1;
        slots.names[last] = {};
        slots.codes[last] = {};
        slots.keys[last] = defaultKeys;
        slots.chokes[last] = {};
        slots.playing[last] = PlayingStyle::defaults ({});
        --slots.count;
        return juce::Result::ok();
    });
}

juce::String UserKitStore::readSetting (const juce::String& key)
{
    const StoreLock lock (settings.getFile());

    if (reloadFromDisk().failed())
        return {};

    return settings.getValue (key);
}

juce::Result UserKitStore::writeSetting (const juce::String& key, const juce::String& value, const juce::String& what)
{
    return change (
        [&] (UserKitSlots&) {
            settings.setValue (key, value);
            known.reset(); // were it one of the kits' keys, memory would no longer match

            return juce::Result::ok();
        },
        what);
}

juce::Result UserKitStore::write (const UserKitSlots& slots)
{
    return change ([&] (UserKitSlots& current) {
        current = slots;
        current.count = juce::jlimit (0, UserKitSlots::numSlots, slots.count);
        return juce::Result::ok();
    });
}
