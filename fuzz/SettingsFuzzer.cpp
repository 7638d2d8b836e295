// Feeds arbitrary bytes to the user-kit store as its settings file, then lists, saves and
// deletes. Whatever the file holds, the store must never address more than ten slots, and a
// file it cannot read must be left exactly as it was.

#include "core/UserKitStore.h"

#include <juce_events/juce_events.h>

#include <cstdint>
#include <cstdlib>

// The entry points libFuzzer calls.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const juce::File file = juce::File::createTempFile (".settings");
    const std::array<int, 8> keys { 36, 38, 40, 41, 43, 45, 47, 48 };

    // The input, written over the file in place: nothing else reads it meanwhile, so it
    // needs no temporary file and rename (an empty input is no file).
    if (size == 0)
    {
        file.deleteFile();
    }
    else
    {
        juce::FileOutputStream out (file);

        if (! out.openedOk() || ! out.setPosition (0) || out.truncate().failed() || ! out.write (data, size))
            std::abort();
    }

    // As the plug-in does before it opens the file: a damaged one is moved aside, whole.
    const auto aside = file.withFileExtension ("settings.damaged");
    aside.deleteFile();

    if (UserKitStore::setAsideIfDamaged (file).failed())
    {
        juce::MemoryBlock kept;

        if (file.exists() || ! aside.loadFileAsData (kept) || kept != juce::MemoryBlock (data, size))
            std::abort();

        return 0;
    }

    {
        juce::PropertiesFile settings (file, UserKitStore::settingsOptions());
        UserKitStore store (settings, keys);
        UserKitSlots slots;
        const auto readable = store.read (slots).wasOk();

        if (slots.count < 0 || slots.count > UserKitSlots::numSlots)
            std::abort();

        const auto saved = store.save ("Fuzz", { "Surdo" }, keys);

        if (! readable)
        {
            juce::MemoryBlock now;
            file.loadFileAsData (now);

            if (saved.wasOk() || now != juce::MemoryBlock (data, size))
                std::abort(); // an unreadable file was overwritten
        }
        else if (saved.wasOk() != (slots.count < UserKitSlots::numSlots))
        {
            std::abort();
        }

        if (readable && store.read (slots).wasOk() && slots.count > 0)
            store.remove (slots.count - 1);
    }

    // Names the file gave the framework's string pool (element and attribute names, which it
    // keeps for good) are let go: then each input frees what it allocated, and libFuzzer does
    // not run it again to look for a leak.
    juce::StringPool::getGlobalPool().garbageCollect();
    return 0;
}
