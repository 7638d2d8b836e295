// The names hosts show for the keys: the MIDNAM document LV2 hosts read (its structure, the
// name of each key a track is on), and the processor telling the host when they change.

#include "Main.h"
#include "core/ControlTexts.h"
#include "core/FactoryKits.h"
#include "core/Menus.h"
#include "core/NoteNameDocument.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
struct ReadDocument
{
    juce::String author, model, patch;
    std::map<int, juce::String> notes;
};

// Reads a MIDNAM document the way a host looks a key's name up: every channel's name set, the
// patch it plays, and the note list that patch uses. Fails the test on a broken link.
ReadDocument readNames (const juce::String& text)
{
    ReadDocument result;
    const auto xml = juce::parseXML (text);

    if (xml == nullptr || ! xml->hasTagName ("MIDINameDocument"))
    {
        ADD_FAILURE() << "not a MIDINameDocument: " << text;
        return result;
    }

    result.author = xml->getChildElementAllSubText ("Author", {});
    const auto* device = xml->getChildByName ("MasterDeviceNames");

    if (device == nullptr)
    {
        ADD_FAILURE() << "no MasterDeviceNames";
        return result;
    }

    result.model = device->getChildElementAllSubText ("Model", {});
    const auto* nameSet = device->getChildByName ("ChannelNameSet");
    const auto* assignments = device->getChildByName ("CustomDeviceMode")->getChildByName ("ChannelNameSetAssignments");
    int assigned = 0;

    for (const auto* assign : assignments->getChildIterator())
    {
        EXPECT_EQ (assign->getIntAttribute ("Channel"), ++assigned);
        EXPECT_EQ (assign->getStringAttribute ("NameSet"), nameSet->getStringAttribute ("Name"));
    }

    EXPECT_EQ (assigned, 16);

    const auto* patch = nameSet->getChildByName ("PatchBank")->getChildByName ("PatchNameList")->getChildByName ("Patch");
    result.patch = patch->getStringAttribute ("Name");
    EXPECT_EQ (patch->getIntAttribute ("ProgramChange", -1), 0);
    const auto list = patch->getChildByName ("UsesNoteNameList")->getStringAttribute ("Name");
    const auto* notes = device->getChildByAttribute ("Name", list);

    if (notes == nullptr || ! notes->hasTagName ("NoteNameList"))
    {
        ADD_FAILURE() << "the patch's note list is missing";
        return result;
    }

    for (const auto* note : notes->getChildWithTagNameIterator ("Note"))
    {
        const auto key = note->getIntAttribute ("Number", -1);
        EXPECT_TRUE (juce::isPositiveAndBelow (key, 128)) << key;
        EXPECT_EQ (result.notes.count (key), 0u) << "key " << key << " named twice";
        result.notes[key] = note->getStringAttribute ("Name");
    }

    return result;
}

// What the names of the keys of a processor's tracks should be.
std::map<int, juce::String> expectedNames (const MultiOutSynth& p)
{
    std::map<int, juce::String> names;

    for (int t = 0; t < MultiOutSynth::numTracks; ++t)
    {
        const auto name = ControlTexts::instrumentName (p.trackCode[t]);
        auto& shown = names[p.kitKey[t]];

        if (! shown.contains (name))
            shown = shown.isEmpty() ? name : shown + " + " + name;
    }

    return names;
}
} // namespace

//==============================================================================
TEST (NoteNames, TheDocumentNamesEachTrackKeyAndNothingElse)
{
    // Two tracks share key 38; a custom file's name needs escaping as XML.
    const std::array<int, 8> keys { 35, 38, 38, 0, 127, 60, 61, 62 };
    const std::array<juce::String, 8> codes { "Surdo", "Caixa", "Tamb", "Bdrum", "Shaker", "Conga1", "Conga1", "drums <live> & \"dry\".wav" };
    const auto document = NoteNameDocument::midnam ("Vornalto 1", "Rock & <Roll>", keys, codes);

    EXPECT_TRUE (document.startsWith ("<?xml")) << document;
    EXPECT_TRUE (document.contains ("<!DOCTYPE MIDINameDocument")) << document;

    const auto names = readNames (document);
    EXPECT_EQ (names.author, "Vornalto");
    EXPECT_EQ (names.model, "Vornalto 1");
    EXPECT_EQ (names.patch, "Rock & <Roll>");

    const std::map<int, juce::String> expected {
        { 0, ControlTexts::instrumentName ("Bdrum") },
        { 35, "Surdo" },
        { 38, ControlTexts::instrumentName ("Caixa") + " + " + ControlTexts::instrumentName ("Tamb") },
        { 60, ControlTexts::instrumentName ("Conga1") },
        { 61, ControlTexts::instrumentName ("Conga1") },
        { 62, "drums <live> & \"dry\".wav" },
        { 127, ControlTexts::instrumentName ("Shaker") },
    };
    EXPECT_EQ (names.notes, expected);
}

TEST (NoteNames, TheHostIsToldWhenTheKitAnInstrumentAKeyOrTheLayoutChanges)
{
    UserKitStore::settingsOptions().getDefaultFile().deleteFile();
    MultiOutSynth p;
    ASSERT_TRUE (p.applyFactoryKit (1));

    int told = 0;
    p.setNoteNamesChangedCallback ([&] { ++told; });

    const auto salsa = (int) (FactoryKits::findByName ("Salsa") - FactoryKits::kits.data()) + 1;
    const struct
    {
        const char* change;
        std::function<void()> make;
        const char* kit;
    } changes[] {
        { "a factory kit", [&] { ASSERT_TRUE (p.applyFactoryKit (salsa)); }, "Salsa" },
        { "the General MIDI layout", [&] { p.setKeyLayout (InstrumentCatalogue::generalMidiKeys); }, "Salsa" },
        { "a track's instrument", [&] {
             p.showMenu = [] (juce::PopupMenu&) { return InstrumentCatalogue::findByCode ("Atabaq")->menuId; };
             p.openButtonClicked (2);
         },
          "Salsa" },
        { "a track's key", [&] {
             p.showMenu = [] (juce::PopupMenu&) { return 50 - Menus::lowestKey + 2; }; // the key menu's id of key 50
             p.openKeyClicked (3);
         },
          "Salsa" },
        { "the kit layout", [&] { p.setKeyLayout (InstrumentCatalogue::kitKeys); }, "Salsa" },
        { "another factory kit", [&] { ASSERT_TRUE (p.applyFactoryKit (1)); }, "Samba Lento" },
    };

    auto before = p.getMidnamDocument();

    for (const auto& c : changes)
    {
        SCOPED_TRACE (c.change);
        told = 0;
        c.make();

        const auto now = p.getMidnamDocument();
        EXPECT_NE (now, before);
        EXPECT_GE (told, 1); // a kit may pass through its tracks before its name

        const auto names = readNames (now);
        EXPECT_EQ (names.model, p.getMidnamModel());
        EXPECT_EQ (names.patch, c.kit);
        EXPECT_EQ (names.notes, expectedNames (p));
        before = now;
    }

    // The General MIDI layout puts the Salsa congas on 63 and 62.
    ASSERT_TRUE (p.applyFactoryKit (salsa));
    p.setKeyLayout (InstrumentCatalogue::generalMidiKeys);
    EXPECT_EQ (readNames (p.getMidnamDocument()).notes.at (63), ControlTexts::instrumentName ("Conga1"));

    // A change that leaves every name as it was tells the host nothing.
    told = 0;
    p.setKeyLayout (InstrumentCatalogue::generalMidiKeys);
    EXPECT_EQ (told, 0);

    // Each instance names a model of its own.
    MultiOutSynth other;
    EXPECT_NE (other.getMidnamModel(), p.getMidnamModel());
}
