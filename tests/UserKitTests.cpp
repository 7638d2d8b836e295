// User kits: the store in the per-user settings file, and the processor's kit operations.

#include "Main.h"
#include "core/XmlCheck.h"
#include "support/ToldSoFar.h"

#include <gtest/gtest.h>

namespace
{
const std::array<int, 8> defaultKeys { 36, 38, 40, 41, 43, 45, 47, 48 };

// A settings file of its own in a fresh folder, opened as the plug-in opens it.
struct TempSettings
{
    juce::TemporaryFile folder { "vornalto-kits" };
    juce::File file;
    std::unique_ptr<juce::PropertiesFile> settings;

    TempSettings()
    {
        folder.getFile().createDirectory();
        file = folder.getFile().getChildFile ("Vornalto.settings");
        settings = std::make_unique<juce::PropertiesFile> (file, UserKitStore::settingsOptions());
    }

    ~TempSettings()
    {
        settings.reset();
        folder.getFile().deleteRecursively();
    }
};

std::array<juce::String, 8> codes (const char* first)
{
    return { first, "Bdrum", "Tamb", "PanL", "PanHi", "Shaker", "Cuica1", "Cuica2" };
}

// The plug-in's own settings file, as every processor in this test program opens it.
juce::File pluginSettingsFile()
{
    return UserKitStore::settingsOptions().getDefaultFile();
}

void clearPluginSettings() { pluginSettingsFile().deleteFile(); }

juce::StringArray menuTexts (juce::PopupMenu& menu)
{
    juce::StringArray texts;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        texts.add (it.getItem().text);
    return texts;
}
} // namespace

TEST (UserKitStore, FirstSaveWritesAllSlotsAndEveryKeyOfTheFile)
{
    TempSettings t;
    UserKitStore store (*t.settings, defaultKeys);
    std::array<int, 8> keys { 36, 38, 40, 41, 43, 45, 47, 44 };
    ASSERT_TRUE (store.save (juce::String::fromUTF8 ("Roda de Sábado, 2º"), codes ("Surdo"), keys).wasOk());

    // Written at once, not seconds later.
    const auto xml = juce::parseXML (t.file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getNumChildElements(), 171 + 80 + 80); // the older keys, then a choke and a playing setting per slot and track

    juce::PropertiesFile onDisk (t.file, UserKitStore::settingsOptions());
    EXPECT_EQ (onDisk.getIntValue ("popnum"), 1);
    EXPECT_EQ (onDisk.getValue ("kitname0"), juce::String::fromUTF8 ("Roda de Sábado, 2º"));
    EXPECT_EQ (onDisk.getValue ("0tr0"), "Surdo");
    EXPECT_EQ (onDisk.getIntValue ("0note7"), 44);
    EXPECT_TRUE (onDisk.containsKey ("kitname9"));
    EXPECT_EQ (onDisk.getValue ("kitname9"), "");
    EXPECT_EQ (onDisk.getValue ("9tr7", "x"), "");
    EXPECT_EQ (onDisk.getIntValue ("9note7", -1), 0);
    EXPECT_EQ (onDisk.getValue ("0choke0"), "0");
    EXPECT_EQ (onDisk.getValue ("9choke7"), "0");
}

TEST (UserKitStore, AnyNameIsAcceptedAndDeletingShiftsLaterKitsDown)
{
    TempSettings t;
    UserKitStore store (*t.settings, defaultKeys);
    const std::array<int, 8> keys { 50, 51, 52, 53, 54, 55, 56, 57 };

    for (const char* name : { "Same", "Same", "" })
        ASSERT_TRUE (store.save (name, codes (name), keys).wasOk());

    ASSERT_TRUE (store.remove (0).wasOk());
    UserKitSlots slots;
    ASSERT_TRUE (store.read (slots).wasOk());
    EXPECT_EQ (slots.count, 2);
    EXPECT_EQ (slots.names[0], "Same");
    EXPECT_EQ (slots.names[1], "");
    EXPECT_EQ (slots.names[2], "");
    EXPECT_EQ (slots.codes[1][0], "");
    EXPECT_EQ (slots.codes[2][0], ""); // never used before
    EXPECT_EQ (slots.keys[2][0], 0);
    EXPECT_EQ (slots.keys[9], defaultKeys);
    EXPECT_TRUE (store.remove (5).failed());
}

TEST (UserKitStore, AFullStoreRefusesTheEleventhKitAndDeletingTheLastClearsIt)
{
    TempSettings t;
    UserKitStore store (*t.settings, defaultKeys);

    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE (store.save ("Kit " + juce::String (i), codes ("Conga1"), defaultKeys).wasOk());

    const auto before = t.file.loadFileAsString();
    const auto refused = store.save ("Eleventh", codes ("Surdo"), defaultKeys);
    EXPECT_TRUE (refused.failed());
    EXPECT_TRUE (refused.getErrorMessage().contains ("All ten user kit slots are in use"));
    EXPECT_EQ (t.file.loadFileAsString(), before);

    ASSERT_TRUE (store.remove (9).wasOk());
    UserKitSlots slots;
    store.read (slots);
    EXPECT_EQ (slots.count, 9);
    EXPECT_EQ (slots.names[9], "");
    EXPECT_EQ (slots.codes[9][3], "");
    EXPECT_EQ (slots.keys[9], defaultKeys);
    EXPECT_EQ (slots.names[8], "Kit 8");
}

TEST (UserKitStore, ADamagedCountNeverReachesBeyondTenSlots)
{
    struct Case
    {
        const char* popnum;
        int count;
    };

    for (const auto& c : { Case { "25", 10 }, Case { "-3", 0 }, Case { "abc", 0 }, Case { "4", 4 } })
    {
        TempSettings t;
        t.file.replaceWithText ("<?xml version=\"1.0\"?>\n<PROPERTIES><VALUE name=\"popnum\" val=\"" + juce::String (c.popnum)
                                + "\"/><VALUE name=\"kitname3\" val=\"Four\"/></PROPERTIES>");
        UserKitStore store (*t.settings, defaultKeys);
        UserKitSlots slots;
        ASSERT_TRUE (store.read (slots).wasOk());
        EXPECT_EQ (slots.count, c.count) << c.popnum;

        const auto saved = store.save ("New", codes ("Surdo"), defaultKeys);
        EXPECT_EQ (saved.wasOk(), c.count < 10) << c.popnum;
    }
}

TEST (UserKitStore, EachOperationSeesWhatOthersWroteSinceItsLast)
{
    TempSettings t;
    UserKitStore store (*t.settings, defaultKeys);
    ASSERT_TRUE (store.save ("First", codes ("Surdo"), defaultKeys).wasOk());

    // Edited by hand: one name changed.
    t.file.replaceWithText (t.file.loadFileAsString().replace ("\"First\"", "\"Fixed\""));
    UserKitSlots slots;
    ASSERT_TRUE (store.read (slots).wasOk());
    EXPECT_EQ (slots.names[0], "Fixed");

    // Another instance, with its own copy of the settings, saves a kit; this store's next
    // change keeps it.
    juce::PropertiesFile otherSettings (t.file, UserKitStore::settingsOptions());
    UserKitStore other (otherSettings, defaultKeys);
    ASSERT_TRUE (other.save ("Second", codes ("Caixa"), defaultKeys).wasOk());
    ASSERT_TRUE (store.save ("Third", codes ("Agogo1"), defaultKeys).wasOk());
    ASSERT_TRUE (other.read (slots).wasOk());
    ASSERT_EQ (slots.count, 3);
    EXPECT_EQ (slots.names[0], "Fixed");
    EXPECT_EQ (slots.names[1], "Second");
    EXPECT_EQ (slots.names[2], "Third");
    EXPECT_EQ (slots.codes[1][0], "Caixa");
}

// A store that changes only the keys whose value changed must leave the file as a full
// rewrite would: what the store holds, every key of every slot there, each written as the
// store writes it, whatever the file held before (keys missing, numbers written otherwise, a
// count out of range).
TEST (UserKitStore, EveryChangeLeavesEveryKeyWrittenAsAFullRewriteWould)
{
    TempSettings t;
    t.file.replaceWithText ("<?xml version=\"1.0\"?>\n<PROPERTIES><VALUE name=\"popnum\" val=\"25\"/>"
                            "<VALUE name=\"kitname0\" val=\"Old\"/><VALUE name=\"0note0\" val=\"036\"/>"
                            "<VALUE name=\"0choke1\" val=\"junk\"/><VALUE name=\"windowScale\" val=\"150\"/></PROPERTIES>");
    t.settings->reload();
    UserKitStore store (*t.settings, defaultKeys);
    const std::array<int, 8> keys { 50, 51, 52, 53, 54, 55, 56, 57 };

    const auto expectWhole = [&] (const char* step) {
        SCOPED_TRACE (step);
        juce::PropertiesFile onDisk (t.file, UserKitStore::settingsOptions());
        UserKitStore fresh (onDisk, defaultKeys);
        UserKitSlots slots, held;
        ASSERT_TRUE (fresh.read (slots).wasOk());
        ASSERT_TRUE (store.read (held).wasOk());
        EXPECT_EQ (slots.count, held.count);
        EXPECT_EQ (slots.names, held.names);
        EXPECT_EQ (slots.codes, held.codes);
        EXPECT_EQ (slots.keys, held.keys);
        EXPECT_EQ (slots.chokes, held.chokes);
        EXPECT_EQ (onDisk.getValue ("windowScale"), "150");
        EXPECT_EQ (onDisk.getValue ("popnum"), juce::String (slots.count));

        for (int i = 0; i < UserKitSlots::numSlots; ++i)
        {
            const auto slot = (size_t) i;
            EXPECT_TRUE (onDisk.containsKey ("kitname" + juce::String (i)));
            EXPECT_EQ (onDisk.getValue ("kitname" + juce::String (i)), slots.names[slot]);

            for (int j = 0; j < UserKitSlots::numTracks; ++j)
            {
                const auto key = [&] (const char* what) { return juce::String (i) + what + juce::String (j); };
                EXPECT_TRUE (onDisk.containsKey (key ("tr")));
                EXPECT_EQ (onDisk.getValue (key ("note")), juce::String (slots.keys[slot][(size_t) j]));
                EXPECT_EQ (onDisk.getValue (key ("choke")), juce::String (slots.chokes[slot][(size_t) j]));
            }
        }
    };

    ASSERT_TRUE (store.remove (4).wasOk()); // ten slots in use, as the count is read
    expectWhole ("first change");
    ASSERT_TRUE (store.remove (0).wasOk());
    expectWhole ("a kit deleted");
    ASSERT_TRUE (store.save ("New", codes ("Surdo"), keys, { 1, 0, 0, 0, 0, 0, 0, 2 }).wasOk());
    expectWhole ("a kit saved");

    UserKitSlots slots;
    ASSERT_TRUE (store.read (slots).wasOk());
    EXPECT_EQ (slots.count, 9);
    EXPECT_EQ (slots.names[8], "New");
    EXPECT_EQ (slots.keys[8], keys);
    EXPECT_EQ (slots.chokes[8][7], 2);

    // A setting written through the store leaves the kits as they were.
    ASSERT_TRUE (store.writeSetting ("windowScale", "150").wasOk());
    expectWhole ("a setting written");
}

// The store writes the file itself; it must write what the framework's settings file writes
// for the same values, byte for byte, names that look like XML included (the framework stores
// those as elements).
TEST (UserKitStore, WritesTheFileTheFrameworkWouldWrite)
{
    for (const auto* name : { "Roda", "Roda & \"Samba\" <'x'> \xc3\xa9\t", "<b>bold</b>", "  <kit/>" })
    {
        SCOPED_TRACE (name);
        TempSettings t;
        UserKitStore store (*t.settings, defaultKeys);
        ASSERT_TRUE (store.save ("First", codes ("Surdo"), defaultKeys).wasOk());
        ASSERT_TRUE (store.save (juce::String::fromUTF8 (name), codes ("Caixa"), defaultKeys).wasOk());

        const auto framework = t.file.getSiblingFile ("framework.settings");
        {
            juce::PropertiesFile same (framework, UserKitStore::settingsOptions());
            same.getAllProperties().addArray (t.settings->getAllProperties());
            ASSERT_TRUE (same.save());
        }

        juce::MemoryBlock ours, theirs;
        ASSERT_TRUE (t.file.loadFileAsData (ours));
        ASSERT_TRUE (framework.loadFileAsData (theirs));
        EXPECT_EQ (ours, theirs);

        // Read back as the framework reads its own file (an element comes back as its text).
        UserKitSlots slots;
        juce::PropertiesFile reopened (t.file, UserKitStore::settingsOptions());
        ASSERT_TRUE (UserKitStore (reopened, defaultKeys).read (slots).wasOk());
        EXPECT_EQ (slots.names[1], juce::PropertiesFile (framework, UserKitStore::settingsOptions()).getValue ("kitname1"));
        EXPECT_EQ (slots.names[0], "First");
    }
}

TEST (UserKitStore, AnUnreadableOrUnwritableFileLosesNothing)
{
    {
        TempSettings t;
        t.file.replaceWithText ("this is not a settings file");
        UserKitStore store (*t.settings, defaultKeys);
        UserKitSlots slots;
        EXPECT_TRUE (store.read (slots).failed());
        EXPECT_TRUE (store.save ("New", codes ("Surdo"), defaultKeys).failed());
        EXPECT_EQ (t.file.loadFileAsString(), "this is not a settings file");
    }
    {
        // The settings folder cannot be created: a plain file stands where it should be.
        TempSettings t;
        const auto blocker = t.folder.getFile().getChildFile ("blocked");
        blocker.replaceWithText ("x");
        juce::PropertiesFile settings (blocker.getChildFile ("Vornalto.settings"), UserKitStore::settingsOptions());
        UserKitStore store (settings, defaultKeys);
        const auto refused = store.save ("New", codes ("Surdo"), defaultKeys);
        EXPECT_TRUE (refused.failed());
        EXPECT_TRUE (refused.getErrorMessage().contains ("could not be written"));
        UserKitSlots slots;
        store.read (slots);
        EXPECT_EQ (slots.count, 0); // the refused kit does not appear later either

        // Another setting in the same file says what it could not keep, not the kits.
        const auto size = store.writeSetting ("windowScale", "150", "The window size");
        EXPECT_TRUE (size.getErrorMessage().startsWith ("The window size could not be written to")) << size.getErrorMessage();
        EXPECT_FALSE (size.getErrorMessage().containsIgnoreCase ("user kit")) << size.getErrorMessage();
    }
}

TEST (UserKitStore, AFileThatHangsTheXmlParserIsReportedDamagedAtOnce)
{
    // Found by fuzzing: this damaged file kept the framework's XML parser busy for ever.
    const auto fixture = juce::File (VORNALTO_SOURCE_DIR).getChildFile ("tests/fixtures/settings-parser-hang.settings");
    ASSERT_TRUE (fixture.existsAsFile());

    TempSettings t;
    fixture.copyFileTo (t.file);
    UserKitStore store (*t.settings, defaultKeys);
    UserKitSlots slots;
    EXPECT_TRUE (store.read (slots).failed());
    EXPECT_TRUE (store.save ("New", codes ("Surdo"), defaultKeys).failed());
    EXPECT_TRUE (t.file.hasIdenticalContentTo (fixture));
}

TEST (UserKits, ADamagedFileIsSetAsideBeforeTheSettingsOpenAndReportedOnce)
{
    // Found by fuzzing: opening these files made the framework's XML parser read past their
    // end. The second holds invalid UTF-8 (that the framework's own UTF-8 test lets through) in
    // its XML declaration.
    for (const auto* name : { "settings-parser-overread.settings", "settings-invalid-utf8-header.settings" })
    {
        SCOPED_TRACE (name);
        const auto fixture = juce::File (VORNALTO_SOURCE_DIR).getChildFile ("tests/fixtures").getChildFile (name);
        const auto file = pluginSettingsFile();
        clearPluginSettings();
        file.getSiblingFile ("Vornalto.settings.damaged").deleteFile();
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (fixture.copyFileTo (file));

        MultiOutSynth p;
        ToldSoFar messages (p.notices);
        p.retrievePop();
        p.retrievePop();

        ASSERT_EQ (messages().size(), 1);
        EXPECT_TRUE (messages()[0].contains ("was kept as"));
        EXPECT_TRUE (file.getSiblingFile ("Vornalto.settings.damaged").hasIdenticalContentTo (fixture));
        EXPECT_EQ (p.userKitMenu.getNumItems(), 0);

        p.kitNameEditor->setText ("Fresh");
        p.savingKits();
        p.retrievePop();
        EXPECT_EQ (p.userKitMenu.getNumItems(), 1);
        EXPECT_EQ (messages().size(), 1);

        file.getSiblingFile ("Vornalto.settings.damaged").deleteFile();
        clearPluginSettings();
    }
}

TEST (XmlCheck, AcceptsPlainXmlAndRefusesEverythingElse)
{
    struct Case
    {
        const char* text;
        bool plain;
    };
    const Case cases[] {
        { "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"popnum\" val=\"2\"/>\n</PROPERTIES>\n", true },
        { "<a b='1' c=\"&quot;x&amp;&#10;\"><b/>text &lt; more<c></c></a>", true },
        { "<Vornalto inst0=\"Surdo\"/>", true },
        { "<a><b></a></b>", false },
        { "<a>", false },
        { "<a/><b/>", false },
        { "text<a/>", false },
        { "<a><?pi x?></a>", false },
        { "<a><!-- c --></a>", false },
        { "<a ='1'/>", false },
        { "<a b=1/>", false },
        { "<a b='<'/>", false },
        { "<a>&bogus</a>", false },
        { "<a b='1'c='2'/>", false },
        { "<a/> trailing", false },
        { "", false },
        // The declaration holds names and plain values only.
        { "<?xml version=\"1.0\"?><a/>", true },
        { "<?xml version=\"1.0\xdb\xdb\"?><a/>", false },
        { "<?xml version=\"1.0\" junk?><a/>", false },
        { "<?xml version=\"1.0\"<a/>", false },
        // Character references: the five names, and numbers of characters UTF-8 can hold.
        { "<a b='&#233;&#x1F600;&apos;&gt;'/>", true },
        { "<a b='&#1114111;'/>", true },
        { "<a>&#0;</a>", false },
        { "<a>&#xD800;</a>", false },
        { "<a>&#1114112;</a>", false },
        { "<a>&#x110000;</a>", false },
        { "<a>&#99999999999;</a>", false },
        { "<a>&#x;</a>", false },
        { "<a>&#12a;</a>", false },
        { "<a>&nbsp;</a>", false },
        { "<a>&;</a>", false },
        // Each attribute once.
        { "<a b='1' b='2'/>", false },
        { "<a b='1'><c b='2'/></a>", true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (XmlCheck::isPlainWellFormedXml (c.text, std::strlen (c.text)), c.plain) << c.text;

    // Nesting deeper than the check allows is refused: the framework's parser recurses per level.
    const auto nested = [] (int depth) { return juce::String::repeatedString ("<a>", depth) + juce::String::repeatedString ("</a>", depth); };
    EXPECT_TRUE (XmlCheck::isPlainWellFormedXml (nested (XmlCheck::maxDepth).toRawUTF8(), (size_t) nested (XmlCheck::maxDepth).getNumBytesAsUTF8()));
    EXPECT_FALSE (XmlCheck::isPlainWellFormedXml (nested (XmlCheck::maxDepth + 1).toRawUTF8(), (size_t) nested (XmlCheck::maxDepth + 1).getNumBytesAsUTF8()));

    // What the plug-in writes passes: its session state and a full user-kit file.
    MultiOutSynth p;
    juce::MemoryBlock state;
    p.getStateInformation (state);
    EXPECT_NE (SessionState::parseBlock (state.getData(), (int) state.getSize()), nullptr);

    TempSettings t;
    UserKitStore store (*t.settings, defaultKeys);
    ASSERT_TRUE (store.save ("A \"quoted\" <name> & more", codes ("Surdo"), defaultKeys).wasOk());
    UserKitSlots slots;
    ASSERT_TRUE (store.read (slots).wasOk());
    EXPECT_EQ (slots.names[0], "A \"quoted\" <name> & more");
}

TEST (XmlCheck, TakesOnlyWellFormedUtf8)
{
    struct Case
    {
        const char* bytes;
        bool valid;
        const char* what;
    };
    const Case cases[] {
        { "plain ASCII", true, "ASCII" },
        { "\xc3\xa1 \xe2\x82\xac \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf", true, "two, three and four bytes, up to U+10FFFF" },
        { "\xe3\x2f\x2f", false, "a lead byte followed by ASCII (the framework's test passes it)" },
        { "\xdb\xdb\xdb\xdb", false, "lead bytes in place of continuation bytes" },
        { "\x80", false, "a continuation byte alone" },
        { "ab\xe9", false, "a sequence cut short by the end" },
        { "\xc0\xaf", false, "an overlong form" },
        { "\xe0\x80\xaf", false, "an overlong three-byte form" },
        { "\xed\xa0\x80", false, "a surrogate" },
        { "\xf4\x90\x80\x80", false, "beyond U+10FFFF" },
        { "\xf8\x88\x80\x80\x80", false, "a five-byte form" },
        { "\xff", false, "a byte UTF-8 never uses" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (XmlCheck::isValidUtf8 (c.bytes, std::strlen (c.bytes)), c.valid) << c.what;
}

//==============================================================================
TEST (UserKits, SaveRecallAndDeleteThroughTheProcessor)
{
    clearPluginSettings();
    MultiOutSynth p;
    ToldSoFar messages (p.notices);

    // Nothing stored: the menu is empty and nothing can be chosen.
    int menusShown = 0;
    p.showMenu = [&] (juce::PopupMenu& m) { ++menusShown; return m.getNumItems() > 0 ? 1 : 0; };
    p.getKits();
    EXPECT_EQ (p.kitNameLabel->getText(), "Samba Lento");

    p.trackCode[0] = "Conga1";
    p.kitKey[0] = 44; // "G#1" from the key menu
    p.trackPlay();
    p.kitNameEditor->setText ("Conga on G#1");
    p.savingKits();
    EXPECT_EQ (p.kitNameLabel->getText(), "Samba Lento"); // saving changes no track and no label

    p.showMenu = [] (juce::PopupMenu&) { return 1; };
    p.factKit();
    p.changenote(); // keyMenuTrack is not set: nothing happens
    ASSERT_EQ (p.trackCode[0], "Surdo");
    p.kitKey[0] = 36;
    p.updateReader1();

    p.getKits();
    EXPECT_EQ (p.trackCode[0], "Conga1");
    EXPECT_EQ (p.kitKey[0], 44);
    EXPECT_EQ (p.trackKey[0].load(), 44);
    EXPECT_EQ (p.kitNameLabel->getText(), "Conga on G#1");
    EXPECT_EQ (p.instrumentButtons[0]->getButtonText(), "Conga1");

    p.deleteKit();
    p.retrievePop();
    EXPECT_EQ (p.userKitMenu.getNumItems(), 0);
    EXPECT_EQ (p.trackCode[0], "Conga1"); // deleting leaves the tracks alone
    EXPECT_TRUE (messages().isEmpty()) << messages().joinIntoString ("\n");
}

TEST (UserKits, TwoInstancesSavingInTurnBothKeepTheirKits)
{
    clearPluginSettings();
    MultiOutSynth a, b;

    a.kitNameEditor->setText ("From A");
    a.savingKits();
    b.kitNameEditor->setText ("From B");
    b.savingKits();

    a.retrievePop();
    EXPECT_EQ (menuTexts (a.userKitMenu), juce::StringArray ({ "From A", "From B" }));

    MultiOutSynth later;
    later.retrievePop();
    EXPECT_EQ (menuTexts (later.userKitMenu), juce::StringArray ({ "From A", "From B" }));
}

TEST (UserKits, AFullStoreShowsAMessageAndKeepsEveryKit)
{
    clearPluginSettings();
    MultiOutSynth p;
    ToldSoFar messages (p.notices);

    for (int i = 0; i < 11; ++i)
    {
        p.kitNameEditor->setText ("Kit " + juce::String (i + 1));
        p.savingKits();
    }

    ASSERT_EQ (messages().size(), 1);
    EXPECT_TRUE (messages()[0].contains ("Delete a kit"));
    p.retrievePop();
    EXPECT_EQ (p.userKitMenu.getNumItems(), 10);
    EXPECT_EQ (menuTexts (p.userKitMenu)[9], "Kit 10");
    clearPluginSettings();
}
