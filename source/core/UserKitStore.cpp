#include "UserKitStore.h"

#include "ChokeGroups.h"
#include "XmlCheck.h"

#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace
{
juce::String slotKey (int slot, const char* what, int track) { return juce::String (slot) + what + juce::String (track); }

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

UserKitSlots UserKitStore::inMemory() const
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

    const auto value = [&values] (const juce::String& key) {
        const auto found = values.find (key);
        return found != values.end() ? found->second : juce::String();
    };

    UserKitSlots slots;
    slots.count = juce::jlimit (0, UserKitSlots::numSlots, value ("popnum").getIntValue());

    for (int i = 0; i < UserKitSlots::numSlots; ++i)
    {
        slots.names[(size_t) i] = value ("kitname" + juce::String (i));

        for (int j = 0; j < UserKitSlots::numTracks; ++j)
        {
            slots.codes[(size_t) i][(size_t) j] = value (slotKey (i, "tr", j));
            slots.keys[(size_t) i][(size_t) j] = value (slotKey (i, "note", j)).getIntValue();
        }

        const auto defaultChoke = ChokeGroups::defaults (slots.codes[(size_t) i]);

        for (int j = 0; j < UserKitSlots::numTracks; ++j)
        {
            const auto stored = ChokeGroups::parse (value (slotKey (i, "choke", j)));
            slots.chokes[(size_t) i][(size_t) j] = stored >= 0 ? stored : defaultChoke[(size_t) j];
        }
    }

    return slots;
}

juce::Result UserKitStore::read (UserKitSlots& slots)
{
    slots = {};
    const StoreLock lock (settings.getFile());

    if (auto loaded = reloadFromDisk(); loaded.failed())
        return loaded;

    slots = inMemory();
    return juce::Result::ok();
}

void UserKitStore::put (const UserKitSlots& slots)
{
    // Set as one map: setting the keys one by one would search the whole list for each.
    std::map<juce::String, juce::String> values;
    values["popnum"] = juce::String (slots.count);

    for (int i = 0; i < UserKitSlots::numSlots; ++i)
    {
        values["kitname" + juce::String (i)] = slots.names[(size_t) i];

        for (int j = 0; j < UserKitSlots::numTracks; ++j)
        {
            values[slotKey (i, "tr", j)] = slots.codes[(size_t) i][(size_t) j];
            values[slotKey (i, "note", j)] = juce::String (slots.keys[(size_t) i][(size_t) j]);
            values[slotKey (i, "choke", j)] = juce::String (slots.chokes[(size_t) i][(size_t) j]);
        }
    }

    const juce::ScopedLock sl (settings.getLock());
    settings.getAllProperties().addMap (values);
}

template <typename Change>
juce::Result UserKitStore::change (Change&& changeSlots)
{
    const StoreLock lock (settings.getFile());

    if (auto loaded = reloadFromDisk(); loaded.failed())
        return loaded;

    const auto previous = inMemory();
    auto slots = previous;

    if (auto changed = changeSlots (slots); changed.failed())
        return changed;

    put (slots);

    if (! settings.save())
    {
        // Keep memory equal to the file, so nothing that failed to save shows up later, and
        // read the file again next time (a failed setting may still be in memory).
        put (previous);
        inStep.reset();
        return juce::Result::fail ("The user kits could not be written to " + fileName (settings)
                                   + ". Check that the folder exists and can be written.");
    }

    // What was written is what memory holds: the next operation need not parse it again.
    if (! settings.getFile().loadFileAsData (inStep) || ! isReadable (inStep))
        inStep.reset();

    return juce::Result::ok();
}

juce::Result UserKitStore::save (const juce::String& name, const std::array<juce::String, 8>& codes, const std::array<int, 8>& keys)
{
    return save (name, codes, keys, ChokeGroups::defaults (codes));
}

juce::Result UserKitStore::save (const juce::String& name, const std::array<juce::String, 8>& codes, const std::array<int, 8>& keys,
                                 const std::array<int, 8>& chokes)
{
    return change ([&] (UserKitSlots& slots) {
        if (slots.count >= UserKitSlots::numSlots)
            return juce::Result::fail ("All ten user kit slots are in use. Delete a kit before saving a new one.");

        const auto n = (size_t) slots.count;
        slots.names[n] = name;
        slots.codes[n] = codes;
        slots.keys[n] = keys;
        slots.chokes[n] = chokes;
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
        }

        const auto last = (size_t) UserKitSlots::numSlots - 1;
        slots.names[last] = {};
        slots.codes[last] = {};
        slots.keys[last] = defaultKeys;
        slots.chokes[last] = {};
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

juce::Result UserKitStore::writeSetting (const juce::String& key, const juce::String& value)
{
    return change ([&] (UserKitSlots&) {
        settings.setValue (key, value);
        return juce::Result::ok();
    });
}

juce::Result UserKitStore::write (const UserKitSlots& slots)
{
    return change ([&] (UserKitSlots& current) {
        current = slots;
        current.count = juce::jlimit (0, UserKitSlots::numSlots, slots.count);
        return juce::Result::ok();
    });
}
