// The session state a host stores, and the per-track instrument and key menus with custom
// samples.

#include "Main.h"
#include "core/Menus.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
void setParameter (MultiOutSynth& p, const char* id, float value)
{
    auto* param = p.valueTreeState.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

juce::MemoryBlock stateOf (MultiOutSynth& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

juce::MemoryBlock wrap (const juce::String& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xml), block);
    return block;
}

// Restores a block into the processor and returns what it printed.
std::string restore (MultiOutSynth& p, const juce::MemoryBlock& block)
{
    testing::internal::CaptureStdout();
    p.setStateInformation (block.getData(), (int) block.getSize());
    return testing::internal::GetCapturedStdout();
}

juce::File writeWav (const juce::File& file, int channels = 1, double seconds = 0.2)
{
    juce::AudioBuffer<float> audio (channels, (int) (44100 * seconds));

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (c, i, 0.5f * std::sin ((float) i * 0.05f) * std::exp (-(float) i / 3000.0f));

    file.deleteFile();
    std::unique_ptr<juce::OutputStream> out (file.createOutputStream().release());
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (out.get(), 44100.0, (unsigned) channels, 16, {}, 0));
    out.release();
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    return file;
}

struct TempFolder
{
    juce::TemporaryFile folder { "vornalto-session" };
    TempFolder() { folder.getFile().createDirectory(); }
    ~TempFolder() { folder.getFile().deleteRecursively(); }
    juce::File operator/ (const char* name) const { return folder.getFile().getChildFile (name); }
};

// A session saved by this version with tracks 2 and 3 changed, frozen so that a later change
// that stops old sessions from loading fails here.
const char* const frozenSession =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<Vornalto inst0=\"Surdo\" note0=\"36\" inst1=\"Caixa\" note1=\"52\" inst2=\"Agogo1\" note2=\"40\" inst3=\"PanL\" note3=\"41\""
    " inst4=\"PanHi\" note4=\"43\" inst5=\"Shaker\" note5=\"45\" inst6=\"Cuica1\" note6=\"47\" inst7=\"Cuica2\" note7=\"48\""
    " disKit=\"Roda (ao vivo) #2\">"
    "<PARAM id=\"vol2\" value=\"0.5\"/><PARAM id=\"pitch3\" value=\"-2.0\"/><PARAM id=\"ismu8\" value=\"1.0\"/>"
    "</Vornalto>";
} // namespace

//==============================================================================
TEST (SessionState, SavesTheTracksKitNameAndParametersAsAttributesInOrder)
{
    MultiOutSynth p;
    const auto block = stateOf (p);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Vornalto");
    EXPECT_EQ (xml->getNumChildElements(), 43);
    EXPECT_EQ (xml->getChildElement (0)->getTagName(), "PARAM");

    juce::StringArray names;
    for (int i = 0; i < xml->getNumAttributes(); ++i)
        names.add (xml->getAttributeName (i));

    // Each track's choke setting comes after the attributes older versions wrote.
    EXPECT_EQ (names.joinIntoString (" "), "inst0 note0 inst1 note1 inst2 note2 inst3 note3 inst4 note4 inst5 note5 "
                                           "inst6 note6 inst7 note7 disKit "
                                           "choke0 choke1 choke2 choke3 choke4 choke5 choke6 choke7 "
                                           "groove groovePlay grooveBpm grooveHumanize grooveBpmSet "
                                           "play0 play1 play2 play3 play4 play5 play6 play7 keys");
    EXPECT_EQ (xml->getStringAttribute ("inst7"), "Cuica2");
    EXPECT_EQ (xml->getIntAttribute ("note7"), 48);
    EXPECT_EQ (xml->getStringAttribute ("disKit"), "Samba Lento");
}

TEST (SessionState, RestoresIntoAFreshInstance)
{
    MultiOutSynth source;
    source.setKitName ("Roda: 3 & 4, \"ao vivo\" <2>");
    source.showMenu = [] (juce::PopupMenu&) { return 10; }; // "G#1"
    source.openKeyClicked (2);
    source.trackCode[5] = "Apito2";
    source.trackPlay();
    setParameter (source, "pan4", 0.2f);
    setParameter (source, "rev", 1.0f);

    MultiOutSynth copy;
    const auto printed = restore (copy, stateOf (source));
    EXPECT_EQ (printed, "no nulllllllllllllllllllllhas tag naaaaaaaaaaaaameeeeeeee");

    for (int t = 0; t < 8; ++t)
    {
        EXPECT_EQ (copy.trackCode[t], source.trackCode[t]);
        EXPECT_EQ (copy.kitKey[t], source.kitKey[t]);
        EXPECT_EQ (copy.trackKey[t].load(), source.kitKey[t]);
        EXPECT_EQ (copy.instrumentButtons[t]->getButtonText(), source.trackCode[t]);
    }

    EXPECT_EQ (copy.kitKey[1], 44);
    EXPECT_TRUE (copy.trackSound[1]->appliesToNote (44));
    EXPECT_EQ (copy.sampleData[5], InstrumentCatalogue::sampleForCode ("Apito2").data);
    EXPECT_EQ (copy.kitNameLabel->getText(), "Roda: 3 & 4, \"ao vivo\" <2>");
    EXPECT_NEAR (copy.params.pan[3].load(), 0.2f, 1.0e-6f);
    EXPECT_TRUE (copy.params.reverbOn.load());

    for (int i = 0; i < copy.getParameters().size(); ++i)
        EXPECT_EQ (copy.getParameters()[i]->getValue(), source.getParameters()[i]->getValue()) << i;
}

TEST (SessionState, FrozenSessionOfThisVersionStillLoads)
{
    MultiOutSynth p;
    restore (p, wrap (frozenSession));

    EXPECT_EQ (p.trackCode[1], "Caixa");
    EXPECT_EQ (p.kitKey[1], 52);
    EXPECT_EQ (p.trackCode[2], "Agogo1");
    EXPECT_EQ (p.kitNameLabel->getText(), "Roda (ao vivo) #2");
    EXPECT_FLOAT_EQ (p.params.volume[1].load(), 0.5f);
    EXPECT_EQ (p.params.pitch[2].load(), -2);
    EXPECT_TRUE (p.params.muteOn[7].load());
}

TEST (SessionState, DamagedOrForeignStatesLeaveTheTracksAsTheyWere)
{
    struct Case
    {
        const char* name;
        juce::MemoryBlock block;
        const char* printed;
    };
    juce::MemoryBlock random;
    for (int i = 0; i < 300; ++i)
        random.append (&i, 1);

    // Found by fuzzing: a state whose text is not valid UTF-8 made the XML parser read past
    // the end of the block.
    juce::MemoryBlock invalidText;
    {
        juce::MemoryOutputStream out (invalidText, false);
        juce::Base64::convertFromBase64 (out,
                                         "VkMyIWwAAAA8Vm9ybmFsdG8gaW5zdDA9Ik15IEtpY2siIG5vdGUwPSIzNiIgcGF0aG90ZTA9IjM2IiBwYXRoMD0iL25vbmV4aXN0"
                                         "ZW50L015/Pz8/Pz8/Pz8/Pz8/Pz8/Pz8/Pz8/Pz8/Pz8/Pz8/Pz8/Pz8/Pz8IEtpY2sud2F2IiBpbnN0MT0iQ2FpeGEiIG5vdGUx"
                                         "PSI1PgA=");
    }

    // Found by fuzzing: invalid UTF-8 that the framework's own UTF-8 test lets through (it never
    // looks at continuation bytes) in a path. The first aborted the host, the second kept it
    // busy for more than 30 s.
    const auto fixture = [] (const char* name) {
        juce::MemoryBlock block;
        juce::File (VORNALTO_SOURCE_DIR).getChildFile ("tests/fixtures").getChildFile (name).loadFileAsData (block);
        EXPECT_GT (block.getSize(), 0u) << name;
        return block;
    };

    // A block as the framework writes one, around a text that its writer would never produce.
    const auto raw = [] (const char* text) {
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        out.writeInt ((int) std::strlen (text) + 1);
        out.write (text, std::strlen (text) + 1);
        return out.getMemoryBlock();
    };

    const Case cases[] {
        { "empty", {}, "" },
        { "random bytes", random, "" },
        { "text that is not UTF-8", invalidText, "" },
        { "invalid UTF-8 in a path", fixture ("state-invalid-utf8-path.bin"), "" },
        { "invalid UTF-8 in a path, hanging", fixture ("state-invalid-utf8-path-hang.bin"), "" },
        { "a reference to a surrogate in a path", raw ("<Vornalto inst0=\"Conga1\" path0=\"/a&#xD800;.wav\"/>"), "" },
        { "a reference beyond Unicode in a name", raw ("<Vornalto inst0=\"Conga1\" disKit=\"&#1114112;\"/>"), "" },
        { "foreign tag", wrap ("<Other inst0=\"Conga1\" note0=\"60\" disKit=\"x\"/>"), "no nulllllllllllllllllllll" },
    };

    for (const auto& c : cases)
    {
        MultiOutSynth p;
        p.trackCode[0] = "Conga1";
        p.trackPlay();
        setParameter (p, "vol1", 0.3f);

        EXPECT_EQ (restore (p, c.block), c.printed) << c.name;
        EXPECT_EQ (p.trackCode[0], "Conga1") << c.name;
        EXPECT_EQ (p.kitKey[0], 36) << c.name;
        EXPECT_EQ (p.kitNameLabel->getText(), "Samba Lento") << c.name;
        EXPECT_NEAR (p.params.volume[0].load(), 0.3f, 1.0e-6f) << c.name;
    }
}

TEST (SessionState, MissingOrOddAttributesFallBackToDefaults)
{
    {
        // No "note" attributes: every track gets its default key.
        MultiOutSynth p;
        p.kitKey[4] = 70;
        p.updateReader5();
        const auto printed = restore (p, wrap ("<Vornalto inst0=\"Bdrum\" inst1=\"Surdo\" disKit=\"Old\"/>"));
        EXPECT_EQ (printed, "no nulllllllllllllllllllllhas tag naaaaaaaaaaaaameeeeeeeeno abre pela primeira vezzzzzzzzzzzz");
        EXPECT_EQ (p.kitKey[4], 43);
        EXPECT_EQ (p.trackKey[4].load(), 43);
        EXPECT_EQ (p.trackCode[0], "Bdrum");
        EXPECT_EQ (p.trackCode[2], ""); // missing code: the track keeps its old sample
        EXPECT_EQ (p.sampleData[2], InstrumentCatalogue::sampleForCode ("Tamb").data);
    }
    {
        // No "inst" attributes: parameters and label come back, no track is rebuilt.
        MultiOutSynth p;
        const auto sound = p.trackSound[0];
        restore (p, wrap ("<Vornalto note0=\"60\" disKit=\"Only a name\"><PARAM id=\"level\" value=\"1.25\"/></Vornalto>"));
        EXPECT_EQ (p.trackCode[0], "");
        EXPECT_EQ (p.trackSound[0], sound);
        EXPECT_EQ (p.instrumentButtons[0]->getButtonText(), "Surdo");
        EXPECT_EQ (p.kitNameLabel->getText(), "Only a name");
        EXPECT_FLOAT_EQ (p.params.masterVolume.load(), 1.25f);
    }
    {
        // Keys no MIDI note can reach give those tracks their default keys; a missing one gives 0.
        MultiOutSynth p;
        restore (p, wrap ("<Vornalto inst0=\"Surdo\" note0=\"200\" note1=\"-5\" note2=\"99999\" note3=\"127\" note4=\"0\"/>"));
        EXPECT_EQ (p.kitKey[0], 36);
        EXPECT_EQ (p.kitKey[1], 38);
        EXPECT_EQ (p.kitKey[2], 40);
        EXPECT_EQ (p.kitKey[3], 127);
        EXPECT_EQ (p.kitKey[4], 0);
        EXPECT_EQ (p.kitKey[5], 0);
    }
    {
        // Found by fuzzing: a parameter value whose exponent has more digits than an int holds,
        // which the framework's number parser overflows on. A number that is not a plain
        // decimal is dropped: what it set takes its default, the rest of the session applies.
        struct Case
        {
            const char* value;
            float master;
        };

        for (const auto& c : { Case { "1.25", 1.25f }, Case { "1.5e0", 1.5f }, Case { "-0.0", 0.0f },
                               Case { "1E04477988020393345023", 1.0f }, Case { "0x1", 1.0f }, Case { "1.2.3", 1.0f },
                               Case { "", 1.0f } })
        {
            MultiOutSynth p;
            restore (p, wrap (juce::String ("<Vornalto inst0=\"Surdo\" grooveBpm=\"") + c.value + "\"><PARAM id=\"level\" value=\""
                              + c.value + "\"/><PARAM id=\"vol1\" value=\"0.25\"/></Vornalto>"));
            EXPECT_FLOAT_EQ (p.params.masterVolume.load(), c.master) << c.value;
            EXPECT_FLOAT_EQ (p.params.volume[0].load(), 0.25f) << c.value;
            EXPECT_EQ (p.trackCode[0], "Surdo") << c.value;
        }

        // The session the fuzzer found restores (the sanitizer build checks the parsing).
        MultiOutSynth p;
        juce::MemoryBlock found;
        ASSERT_TRUE (juce::File (VORNALTO_SOURCE_DIR).getChildFile ("tests/fixtures/state-parameter-exponent-overflow.bin").loadFileAsData (found));
        restore (p, found);
        EXPECT_FLOAT_EQ (p.params.masterVolume.load(), 1.0f);
    }
}

//==============================================================================
TEST (InstrumentMenu, EveryEntryLoadsItsInstrumentOnTheTrackKeepingTheKey)
{
    MultiOutSynth p;
    ASSERT_EQ (p.instrumentMenu.getNumItems(), 12); // the six categories, "Load Custom", the four playing submenus, "Choke"
    int entries = 0;
    int sub = 0;

    for (juce::PopupMenu::MenuItemIterator category (p.instrumentMenu); category.next();)
    {
        const auto& item = category.getItem();

        if (item.text == "Choke" || item.text == "Velocity" || item.text == "Minimum level" || item.text == "Bend range"
            || item.text == "Pressure mute") // their own tests
            continue;

        if (item.subMenu == nullptr)
        {
            EXPECT_EQ (item.itemID, 81);
            EXPECT_EQ (item.text, "Load Custom");
            EXPECT_EQ (item.colour, juce::Colours::orange);
            continue;
        }

        EXPECT_EQ (item.text, InstrumentCatalogue::categoryNames[(size_t) sub++]);

        for (juce::PopupMenu::MenuItemIterator entry (*item.subMenu); entry.next();)
        {
            const auto id = entry.getItem().itemID;
            const auto* instrument = InstrumentCatalogue::findByMenuId (id);
            ASSERT_NE (instrument, nullptr) << id;
            EXPECT_EQ (entry.getItem().text, instrument->displayName);

            p.showMenu = [id] (juce::PopupMenu&) { return id; };
            p.openButtonClicked (5);
            EXPECT_EQ (p.trackCode[4], instrument->code);
            EXPECT_EQ (p.instrumentButtons[4]->getButtonText(), instrument->code);
            EXPECT_EQ (p.sampleData[4], InstrumentCatalogue::sampleFor (*instrument).data);
            EXPECT_EQ (p.kitKey[4], 43);
            EXPECT_TRUE (p.trackSound[4]->appliesToNote (43));
            ++entries;
        }
    }

    EXPECT_EQ (entries, 62);
    EXPECT_EQ (p.kitNameLabel->getText(), "Samba Lento");

    const auto code = p.trackCode[4];
    p.showMenu = [] (juce::PopupMenu&) { return 0; };
    p.openButtonClicked (5);
    EXPECT_EQ (p.trackCode[4], code);
}

TEST (KeyMenu, EveryEntrySetsItsKeyAndDefaultRestoresTheTracksOwn)
{
    MultiOutSynth p;
    juce::StringArray names;
    int id = 1;

    for (juce::PopupMenu::MenuItemIterator it (p.keyMenu); it.next(); ++id)
    {
        EXPECT_EQ (it.getItem().itemID, id);
        names.add (it.getItem().text);
    }

    EXPECT_EQ (names.size(), 49);
    EXPECT_EQ (names.joinIntoString (" "),
               "Default C1 C#1 D1 D#1 E1 F1 F#1 G1 G#1 A2 A#2 B2 C2 C#2 D2 D#2 E2 F2 F#2 G2 G#2 A3 A#3 B3 "
               "C3 C#3 D3 D#3 E3 F3 F#3 G3 G#3 A4 A#4 B4 C4 C#4 D4 D#4 E4 F4 F#4 G4 G#4 A5 A#5 B5");

    struct Case
    {
        int track, result, key;
    };

    for (const auto& c : { Case { 2, 18, 52 }, Case { 1, 49, 83 }, Case { 1, 2, 36 }, Case { 4, 10, 44 },
                           Case { 4, 11, 45 }, Case { 3, 1, 40 }, Case { 8, 1, 48 } })
    {
        p.showMenu = [c] (juce::PopupMenu&) { return c.result; };
        p.openKeyClicked (c.track);
        EXPECT_EQ (p.kitKey[c.track - 1], c.key) << c.result;
        EXPECT_EQ (p.trackKey[c.track - 1].load(), c.key);
        EXPECT_TRUE (p.trackSound[c.track - 1]->appliesToNote (c.key));
    }

    p.showMenu = [] (juce::PopupMenu&) { return 0; };
    p.openKeyClicked (2);
    EXPECT_EQ (p.kitKey[1], 52);
    EXPECT_EQ (p.kitNameLabel->getText(), "Samba Lento");
}

//==============================================================================
TEST (LoadCustom, AReadableFileBecomesTheTracksInstrumentAndComesBackWithTheSession)
{
    TempFolder temp;
    const auto wav = writeWav (temp / "My Kick.wav", 2);
    MultiOutSynth p;
    p.showMenu = [] (juce::PopupMenu&) { return Menus::loadCustomId; };
    p.chooseCustomFile = [wav] (const auto&) { return wav; };
    p.openButtonClicked (3);

    EXPECT_EQ (p.trackCode[2], "My Kick");
    EXPECT_EQ (p.instrumentButtons[2]->getButtonText(), "My Kick");
    EXPECT_EQ (p.sampleSize[2], (int) wav.getSize());
    EXPECT_EQ (p.customSamplePath[2], wav.getFullPathName());
    EXPECT_EQ (p.trackSound[2]->getSample().length(), 8820);

    const auto block = stateOf (p);
    MultiOutSynth restored;
    restore (restored, block);
    EXPECT_EQ (restored.trackCode[2], "My Kick");
    EXPECT_EQ (restored.sampleSize[2], (int) wav.getSize());
    EXPECT_EQ (restored.trackSound[2]->getSample().length(), 8820);

    // The file has moved away: the track keeps its code and path and waits, silent, to be
    // located (see CustomSampleTests).
    wav.moveFileTo (temp / "moved.wav");
    MultiOutSynth moved;
    restore (moved, block);
    EXPECT_EQ (moved.trackCode[2], "My Kick");
    EXPECT_TRUE (moved.isMissingTrack (2));
    EXPECT_EQ (moved.trackSound[2], nullptr);

    // A factory kit replaces the custom instrument, and the session then forgets the file.
    p.applyFactoryKit (2);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (stateOf (p).getData(), (int) stateOf (p).getSize());
    EXPECT_FALSE (xml->hasAttribute ("path2"));
}

TEST (LoadCustom, AFileThatCannotBePlayedChangesNothingAndSaysWhy)
{
    TempFolder temp;
    const auto text = temp / "notes.wav";
    text.replaceWithText ("not audio at all, just a renamed text file");
    const auto huge = temp / "huge.wav";
    {
        juce::FileOutputStream out (huge);
        out.setPosition (MultiOutSynth::maxCustomSampleBytes);
        out.writeByte (1);
    }

    struct Case
    {
        juce::File file;
        const char* message;
    };

    for (const auto& c : { Case { text, "is not a sound Vornalto can play" }, Case { huge, "larger than 64 MB" },
                           Case { temp / "gone.wav", "was not found" }, Case { juce::File ("/dev/zero"), "is not a sound" },
                           Case { temp.folder.getFile(), "is not a sound" } })
    {
        MultiOutSynth p;
        p.showMenu = [] (juce::PopupMenu&) { return Menus::loadCustomId; };
        p.chooseCustomFile = [c] (const auto&) { return c.file; };
        const auto sound = p.trackSound[0];
        p.openButtonClicked (1);
        const auto messages = p.notices.takeAll();

        ASSERT_EQ (messages.size(), 1) << c.file.getFileName();
        EXPECT_TRUE (messages[0].contains (c.message)) << messages[0];
        EXPECT_EQ (p.trackCode[0], "Surdo");
        EXPECT_EQ (p.trackSound[0], sound);
    }

    // Cancelling the file chooser is not an error.
    MultiOutSynth p;
    p.showMenu = [] (juce::PopupMenu&) { return Menus::loadCustomId; };
    p.chooseCustomFile = [] (const auto&) { return juce::File(); };
    p.openButtonClicked (1);
    EXPECT_TRUE (p.notices.isEmpty());
    EXPECT_EQ (p.trackCode[0], "Surdo");
}

TEST (InstrumentMenu, EachResultMeansOneThingAndCustomFileItemsOnlyOnACustomTrack)
{
    using Kind = Menus::InstrumentChoice::Kind;
    const auto& surdo = InstrumentCatalogue::instruments[0];

    struct Case
    {
        int result;
        bool customTrack;
        Kind kind;
    };

    const Case cases[] {
        { 0, true, Kind::nothing },
        { 99999, false, Kind::nothing },
        { PlayingStyle::firstMenuId, false, Kind::playingStyle },
        { ChokeGroups::menuIdFor (2), false, Kind::choke },
        { Menus::locateId, true, Kind::locate },
        { Menus::locateId, false, Kind::nothing },
        { Menus::keepInSessionId, true, Kind::keepInSession },
        { Menus::keepInSessionId, false, Kind::nothing },
        { Menus::loadCustomId, false, Kind::loadCustom },
        { surdo.menuId, true, Kind::instrument },
    };

    for (const auto& c : cases)
    {
        PlayingStyle::Track playing;
        const auto choice = Menus::readInstrumentChoice (c.result, c.customTrack, playing);
        EXPECT_EQ (choice.kind, c.kind) << c.result;
        EXPECT_EQ (choice.kind == Kind::choke ? choice.choke : -1, c.kind == Kind::choke ? 2 : -1) << c.result;
        EXPECT_EQ (choice.instrument, c.kind == Kind::instrument ? &surdo : nullptr) << c.result;
        EXPECT_EQ (playing == PlayingStyle::Track {}, c.kind != Kind::playingStyle) << c.result;
    }
}
