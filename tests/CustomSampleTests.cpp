// The user's own samples: identified by their file whatever they are called, kept across a
// session whose file went missing, located again, and carried inside the session.

#include "Main.h"
#include "core/CustomSampleStore.h"
#include "core/CustomSampleFiles.h"
#include "core/Menus.h"
#include "support/SameAudio.h"
#include "support/ToldSoFar.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <thread>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
struct TempFolder
{
    juce::TemporaryFile folder { "vornalto-custom" };
    TempFolder() { folder.getFile().createDirectory(); }
    ~TempFolder() { folder.getFile().deleteRecursively(); }
    juce::File operator/ (const juce::String& name) const { return folder.getFile().getChildFile (name); }
};

// A decaying tone (or white noise) written with the given format and depth; `seed` makes
// files of the same name sound different.
juce::File writeSample (const juce::File& file, juce::AudioFormat& format, int bits, int channels = 1, double seconds = 0.2,
                        int seed = 1, bool noise = false)
{
    constexpr double rate = 44100.0;
    juce::AudioBuffer<float> audio (channels, (int) (rate * seconds));
    std::mt19937 random ((unsigned) seed);
    std::uniform_real_distribution<float> uniform (-0.9f, 0.9f);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (c, i, noise ? uniform (random) : 0.5f * std::sin ((float) i * 0.01f * (float) seed) * std::exp (-(float) i / 3000.0f));

    file.deleteFile();
    auto out = file.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (out.get(), rate, (unsigned) channels, bits, {}, 0));
    EXPECT_NE (writer, nullptr) << file.getFileName();
    out.release();
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    return file;
}

juce::File writeWav (const juce::File& file, int seed = 1)
{
    juce::WavAudioFormat wav;
    return writeSample (file, wav, 16, 1, 0.2, seed);
}

juce::MemoryBlock stateOf (MultiOutSynth& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& block)
{
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

// A fresh instance that records its messages and answers its menus and file chooser.
struct Instance
{
    Instance()
    {
        p.showMenu = [this] (juce::PopupMenu& menu) {
            shownItems.clear();

            for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
                shownItems.add (it.getItem().text);

            return menuAnswer;
        };
        p.chooseCustomFile = [this] (const MultiOutSynth::FileRequest& r) {
            requests.push_back (r);
            return chosenFile;
        };
    }

    void restore (const juce::MemoryBlock& block)
    {
        testing::internal::CaptureStdout(); // the processor's own diagnostic lines
        p.setStateInformation (block.getData(), (int) block.getSize());
        testing::internal::GetCapturedStdout();
    }

    void loadCustom (int track, const juce::File& file)
    {
        menuAnswer = Menus::loadCustomId;
        chosenFile = file;
        p.openButtonClicked (track);
    }

    // The decoded audio of a track, as its sound plays it.
    const juce::AudioBuffer<float>& audioOf (int t) { return p.trackSound[t]->getSample().audio(); }

    MultiOutSynth p;
    ToldSoFar messages { p.notices }; // what the processor has told the user so far
    juce::StringArray shownItems;
    std::vector<MultiOutSynth::FileRequest> requests;
    int menuAnswer = 0;
    juce::File chosenFile;
};
} // namespace

//==============================================================================
TEST (CustomSamples, AFileNamedLikeACatalogueCodeStaysTheUsersSound)
{
    TempFolder temp;

    for (const juce::String name : { "Clave", "Shaker", "Conga1", "Snare" })
    {
        const auto wav = writeWav (temp / (name + ".wav"), 3);
        Instance a;
        a.loadCustom (4, wav);
        ASSERT_EQ (a.p.trackCode[3], name);
        EXPECT_EQ (a.p.instrumentNameOf (3), name + ".wav"); // what the tooltip and "Track Name:" show
        EXPECT_EQ (a.p.instrumentButtons[3]->findColour (juce::TextButton::textColourOffId), MultiOutSynth::customColour);

        Instance b;
        b.restore (stateOf (a.p));
        EXPECT_EQ (b.p.trackCode[3], name);
        EXPECT_EQ (b.p.instrumentNameOf (3), name + ".wav");
        EXPECT_EQ (b.p.customSamplePath[3], wav.getFullPathName());
        EXPECT_EQ (b.p.sampleSize[3], (int) wav.getSize());
        EXPECT_NE (b.p.sampleData[3], InstrumentCatalogue::sampleForCode (name).data);
        EXPECT_TRUE (identical (b.audioOf (3), a.audioOf (3))) << name;
        EXPECT_EQ (xmlOf (stateOf (b.p))->getStringAttribute ("path3"), wav.getFullPathName()) << name;

        // Choosing the built-in instrument of that name is still possible, and forgets the file.
        b.menuAnswer = InstrumentCatalogue::findByCode (name)->menuId;
        b.p.openButtonClicked (4);
        EXPECT_EQ (b.p.sampleData[3], InstrumentCatalogue::sampleForCode (name).data);
        EXPECT_EQ (b.p.instrumentNameOf (3), InstrumentCatalogue::findByCode (name)->displayName);
        EXPECT_FALSE (xmlOf (stateOf (b.p))->hasAttribute ("path3"));
    }
}

TEST (CustomSamples, AMissingFileKeepsItsPlaceSaysSoOnceAndCanBeLocated)
{
    TempFolder temp;
    (temp / "drive").createDirectory();
    (temp / "elsewhere").createDirectory();
    const auto kick = writeWav (temp / "drive/Kick.wav", 1);
    const auto clap = writeWav (temp / "drive/Clap.wav", 2);

    Instance original;
    original.loadCustom (2, kick);
    original.loadCustom (5, clap);
    const auto saved = stateOf (original.p);

    // The drive is unplugged: both files are gone.
    kick.moveFileTo (temp / "elsewhere/Kick.wav");
    clap.moveFileTo (temp / "elsewhere/Clap.wav");

    // Two save/restore cycles keep the paths and codes; each restore reports the files once.
    auto block = saved;

    for (int cycle = 0; cycle < 2; ++cycle)
    {
        Instance i;
        i.restore (block);
        ASSERT_EQ (i.messages().size(), 1) << cycle;
        EXPECT_TRUE (i.messages()[0].contains ("Kick.wav") && i.messages()[0].contains ("Clap.wav")) << i.messages()[0];

        for (const int t : { 1, 4 })
        {
            EXPECT_TRUE (i.p.isMissingTrack (t));
            EXPECT_EQ (i.p.trackSound[t], nullptr); // silent, not the previous instrument
            EXPECT_EQ (i.p.instrumentButtons[t]->findColour (juce::TextButton::textColourOffId), MultiOutSynth::missingColour);
        }

        EXPECT_EQ (i.p.trackCode[1], "Kick");
        EXPECT_EQ (i.p.trackCode[4], "Clap");
        block = stateOf (i.p);
        const auto xml = xmlOf (block);
        EXPECT_EQ (xml->getStringAttribute ("path1"), temp.folder.getFile().getChildFile ("drive/Kick.wav").getFullPathName());
        EXPECT_EQ (xml->getStringAttribute ("inst4"), "Clap");

        // A missing track renders nothing, and a key change keeps it silent.
        i.p.keyMenuTrack = 2;
        i.p.pendingKey = 60;
        i.p.changenote();
        EXPECT_EQ (i.p.trackSound[1], nullptr);
    }

    // Locate is offered for a missing track only; locating one file relinks the other found
    // beside it.
    Instance i;
    i.restore (block);
    ASSERT_TRUE (i.p.isMissingTrack (1) && i.p.isMissingTrack (4));
    i.menuAnswer = 0;
    i.p.openButtonClicked (1);
    EXPECT_FALSE (i.shownItems.contains (juce::String::fromUTF8 ("Locate\u2026")));
    i.p.openButtonClicked (2);
    EXPECT_TRUE (i.shownItems.contains (juce::String::fromUTF8 ("Locate\u2026")));

    i.menuAnswer = Menus::locateId;
    i.chosenFile = temp / "elsewhere/Kick.wav";
    i.p.openButtonClicked (2);

    for (const int t : { 1, 4 })
    {
        EXPECT_FALSE (i.p.isMissingTrack (t));
        ASSERT_NE (i.p.trackSound[t], nullptr);
        EXPECT_EQ (i.p.instrumentButtons[t]->findColour (juce::TextButton::textColourOffId), MultiOutSynth::customColour);
    }

    EXPECT_EQ (i.p.customSamplePath[4], (temp / "elsewhere/Clap.wav").getFullPathName());
    EXPECT_EQ (i.p.trackCode[4], "Clap");
}

TEST (CustomSamples, AMissingFileBesideAnotherFoundOneIsRelinkedOnRestore)
{
    TempFolder temp;
    (temp / "old").createDirectory();
    (temp / "new").createDirectory();
    const auto kick = writeWav (temp / "old/Kick.wav", 1);
    const auto snare = writeWav (temp / "new/Snare.wav", 2);

    Instance original;
    original.loadCustom (1, kick);
    original.loadCustom (2, snare);
    const auto saved = stateOf (original.p);

    // The kick moved next to the snare, whose folder the session still knows.
    kick.moveFileTo (temp / "new/Kick.wav");
    Instance i;
    i.restore (saved);
    EXPECT_TRUE (i.messages().isEmpty()) << i.messages().joinIntoString ("|");
    EXPECT_FALSE (i.p.isMissingTrack (0));
    EXPECT_EQ (i.p.customSamplePath[0], (temp / "new/Kick.wav").getFullPathName());
    EXPECT_TRUE (identical (i.audioOf (0), original.audioOf (0)));
}

TEST (CustomSamples, KeptInTheSessionTheAudioTravelsWithoutItsFile)
{
    TempFolder temp;
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;

    struct Case
    {
        juce::AudioFormat* format;
        const char* name;
        int bits;
        int channels;
    };

    for (const auto& c : { Case { &wav, "pcm16.wav", 16, 1 }, Case { &wav, "pcm24.wav", 24, 2 }, Case { &wav, "float.wav", 32, 2 },
                           Case { &aiff, "pcm16.aiff", 16, 2 }, Case { &flac, "flac24.flac", 24, 1 }, Case { &ogg, "vorbis.ogg", 16, 2 } })
    {
        const auto file = writeSample (temp / c.name, *c.format, c.bits, c.channels, 0.5, 7);
        Instance a;
        a.loadCustom (3, file);
        ASSERT_TRUE (a.p.isCustomTrack (2)) << c.name;

        a.menuAnswer = 0;
        a.p.openButtonClicked (3);
        EXPECT_TRUE (a.shownItems.contains ("Keep in session")) << c.name;
        a.menuAnswer = Menus::keepInSessionId;
        a.p.openButtonClicked (3);
        ASSERT_TRUE (a.p.isKeptInSession (2)) << c.name;
        EXPECT_TRUE (a.messages().isEmpty()) << a.messages().joinIntoString ("|");

        const auto block = stateOf (a.p);
        EXPECT_TRUE (xmlOf (block)->hasAttribute ("audio2")) << c.name;
        const auto moved = temp / (juce::String ("gone-") + c.name);
        file.moveFileTo (moved);

        // Restored without the file: the same audio, sample for sample, and still kept.
        Instance b;
        b.restore (block);
        EXPECT_TRUE (b.messages().isEmpty()) << b.messages().joinIntoString ("|");
        ASSERT_NE (b.p.trackSound[2], nullptr) << c.name;
        EXPECT_TRUE (identical (b.audioOf (2), a.audioOf (2))) << c.name;
        EXPECT_EQ (b.p.trackCode[2], file.getFileNameWithoutExtension());
        EXPECT_TRUE (b.p.isKeptInSession (2));

        // The parameter tree does not carry the audio a second time, and saving again keeps it.
        EXPECT_FALSE (b.p.valueTreeState.state.hasProperty ("audio2"));
        EXPECT_EQ (xmlOf (stateOf (b.p))->getStringAttribute ("audio2"), xmlOf (block)->getStringAttribute ("audio2"));

        // Turned off, the session links to the file again.
        b.menuAnswer = Menus::keepInSessionId;
        b.p.openButtonClicked (3);
        EXPECT_FALSE (b.p.isKeptInSession (2));
        EXPECT_FALSE (xmlOf (stateOf (b.p))->hasAttribute ("audio2"));
        moved.moveFileTo (file);
    }
}

TEST (CustomSamples, TooLargeToKeepSaysSoAndStaysLinked)
{
    TempFolder temp;
    juce::WavAudioFormat wav;
    // White noise does not compress: 60 s of 16-bit stereo is about 10 MB whichever way.
    const auto file = writeSample (temp / "noise.wav", wav, 16, 2, 60.0, 5, true);
    Instance a;
    a.loadCustom (1, file);
    a.menuAnswer = Menus::keepInSessionId;
    a.p.openButtonClicked (1);

    ASSERT_EQ (a.messages().size(), 2); // a minute long: it plays its first 10 s, and says so first
    EXPECT_TRUE (a.messages()[0].contains ("its first 10 s are used")) << a.messages()[0];
    EXPECT_TRUE (a.messages()[1].contains ("8 MB")) << a.messages()[1];
    EXPECT_FALSE (a.p.isKeptInSession (0));
    EXPECT_FALSE (xmlOf (stateOf (a.p))->hasAttribute ("audio0"));
    EXPECT_EQ (xmlOf (stateOf (a.p))->getStringAttribute ("path0"), file.getFullPathName());
}

TEST (CustomSamples, PackedAudioIsCheckedBeforeItIsUsed)
{
    juce::MemoryBlock image;
    const char garbage[] = "not packed audio at all";
    EXPECT_FALSE (CustomSampleFiles::unpack (garbage, sizeof (garbage), image));
    EXPECT_FALSE (CustomSampleFiles::unpack (nullptr, 0, image));

    // A deflated block that would unpack beyond a file's size limit is refused.
    juce::MemoryBlock packed;
    {
        juce::MemoryOutputStream out (packed, false);
        out.write ("VZd1", 4);
        juce::GZIPCompressorOutputStream deflated (out, 9, juce::GZIPCompressorOutputStream::windowBitsRaw);
        std::vector<char> zeros (1 << 20);

        for (int i = 0; i < 65; ++i)
            deflated.write (zeros.data(), zeros.size());
    }
    EXPECT_LT ((juce::int64) packed.getSize(), CustomSampleFiles::maxPackedBytes);
    EXPECT_FALSE (CustomSampleFiles::unpack (packed.getData(), packed.getSize(), image));

    // A session whose embedded audio is damaged falls back to the file path.
    juce::XmlElement state ("Vornalto");
    state.setAttribute ("inst0", "Kick");
    state.setAttribute ("note0", 36);
    state.setAttribute ("path0", "/no/such/Kick.wav");
    state.setAttribute ("audio0", juce::Base64::toBase64 (garbage, sizeof (garbage)));
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (state, block);
    Instance i;
    i.restore (block);
    EXPECT_TRUE (i.p.isMissingTrack (0));
    EXPECT_EQ (i.messages().size(), 1);
}

TEST (CustomSamples, TheStoreKeepsEachFileOnceUntilNoTrackHoldsIt)
{
    TempFolder temp;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    CustomSampleStore store (formats);

    juce::MemoryBlock first, second;
    ASSERT_TRUE (writeWav (temp / "a.wav", 1).loadFileAsData (first));
    ASSERT_TRUE (writeWav (temp / "b.wav", 2).loadFileAsData (second));

    // The same path with the same bytes is one sample, held by both tracks that chose it; other
    // bytes under that path are another.
    CustomSample::Ptr trackOne, trackTwo, other;
    using CustomSampleFiles::Problem;
    ASSERT_EQ (store.keep ("/x/a.wav", juce::MemoryBlock (first), trackOne), Problem::none);
    ASSERT_EQ (store.keep ("/x/a.wav", juce::MemoryBlock (first), trackTwo), Problem::none);
    ASSERT_EQ (store.keep ("/x/a.wav", juce::MemoryBlock (second), other), Problem::none);
    EXPECT_EQ (trackOne, trackTwo);
    EXPECT_NE (other, trackOne);
    EXPECT_EQ (trackOne->path, "/x/a.wav");
    EXPECT_EQ (trackOne->bytes, first);
    EXPECT_EQ (store.size(), 2);

    // Bytes that are no sound are refused, and not kept.
    CustomSample::Ptr none;
    EXPECT_EQ (store.keep ("/x/notes.txt", juce::MemoryBlock ("not audio", 9), none), Problem::notAudio);
    EXPECT_EQ (none, nullptr);
    EXPECT_EQ (store.size(), 2);

    // A sample stays while any track holds it, and goes once none does.
    other = nullptr;
    store.releaseUnused();
    EXPECT_EQ (store.size(), 1);
    trackOne = nullptr;
    store.releaseUnused();
    EXPECT_EQ (store.size(), 1);
    EXPECT_EQ (trackTwo->bytes, first);

    // Each rate is resampled once; the file's own rate is its decoded audio itself.
    const auto at48 = trackTwo->atRate (48000.0);
    ASSERT_NE (at48, nullptr);
    EXPECT_EQ (trackTwo->atRate (48000.0), at48);
    EXPECT_EQ (trackTwo->atRate (0.0).get(), &trackTwo->decoded());

    trackTwo = nullptr;
    store.releaseUnused();
    EXPECT_EQ (store.size(), 0);
}

TEST (CustomSamples, MissingFilesAreRelinkedByTheirNameInAFolder)
{
    const juce::File folder ("/music/project");
    const juce::Array<juce::File> listing { folder.getChildFile ("Kick.wav"), folder.getChildFile ("snare.WAV"),
                                            folder.getChildFile ("Snare.wav"), folder.getChildFile ("Clap.flac") };

    struct Case
    {
        const char* name;
        std::vector<juce::String> missing; // per track: the stored path, empty when not missing
        std::vector<std::pair<int, juce::String>> expected;
    };

    const Case cases[] {
        { "nothing missing", { {}, {}, {} }, {} },
        { "found by name from another folder", { {}, "/old/place/Kick.wav" }, { { 1, "Kick.wav" } } },
        { "not in the folder", { "/old/Ride.wav" }, {} },
        { "two tracks that missed one file share it", { "/a/Kick.wav", {}, "/b/Kick.wav" }, { { 0, "Kick.wav" }, { 2, "Kick.wav" } } },
        { "the exact name first, else one that differs in case", { "/a/Snare.wav", "/a/CLAP.FLAC" }, { { 0, "Snare.wav" }, { 1, "Clap.flac" } } },
        { "a path stored on another system", { "C:\\Samples\\Kick.wav" }, { { 0, "Kick.wav" } } },
        { "a path without a file name", { "/a/folder/" }, {} },
    };

    for (const auto& c : cases)
    {
        std::vector<std::pair<int, juce::String>> got;

        for (const auto& r : CustomSampleFiles::relink (c.missing, listing))
            got.emplace_back (r.track, r.file.getFileName());

        EXPECT_EQ (got, c.expected) << c.name;
    }
}

//==============================================================================
namespace
{
// Runs `work` on a thread that reads files by their permissions alone. Tests may run as root,
// whose capabilities read any file whatever its mode; the thread gives them up (for itself).
// False when a file of mode 000 is still readable there, and nothing was run.
bool withoutReadOverride (const juce::File& unreadable, const std::function<void()>& work)
{
    bool ran = false;

    std::thread thread ([&] {
        __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
        __user_cap_data_struct caps[2] {};

        if (syscall (SYS_capget, &header, caps) == 0)
        {
            caps[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
            syscall (SYS_capset, &header, caps);
        }

        if (juce::FileInputStream (unreadable).openedOk())
            return;

        work();
        ran = true;
    });

    thread.join();
    return ran;
}

juce::File writeFloatWav (const juce::File& file, float peak, double seconds = 0.2)
{
    constexpr double rate = 44100.0;
    juce::AudioBuffer<float> audio (1, (int) (rate * seconds));

    for (int i = 0; i < audio.getNumSamples(); ++i)
        audio.setSample (0, i, peak * std::sin ((float) i * 0.05f));

    file.deleteFile();
    auto out = file.createOutputStream();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (out.get(), rate, 1, 32, {}, 0));
    EXPECT_NE (writer, nullptr);
    out.release();
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    return file;
}
} // namespace

TEST (CustomSamples, EachFileThatCannotBeUsedSaysWhyAndNamesItsTrack)
{
    TempFolder temp;
    (temp / "text.wav").replaceWithText ("a text file under a sound file's name");
    (temp / "cut.aiff").replaceWithText ("FORM"); // an AIFF cut short after its first word
    (temp / "notes.txt").replaceWithText ("not named as a sound at all");
    {
        juce::FileOutputStream out (temp / "two-gigabytes.wav"); // sparse: costs no disk
        out.setPosition ((juce::int64) 2 << 30);
        out.writeByte (1);
    }
    writeFloatWav (temp / "fifty-db.wav", 316.0f); // +50 dBFS: damaged, not loud
    writeWav (temp / "locked.wav");
    ::chmod ((temp / "locked.wav").getFullPathName().toRawUTF8(), 0);

    struct Case
    {
        const char* file;
        CustomSampleFiles::Problem problem;
        const char* says;
    };

    const Case cases[] {
        { "gone/Kick.wav", CustomSampleFiles::Problem::missing, "was not found (it was in " },
        { "locked.wav", CustomSampleFiles::Problem::unreadable, "is there but cannot be read" },
        { "two-gigabytes.wav", CustomSampleFiles::Problem::tooLarge, "is larger than 64 MB" },
        { "text.wav", CustomSampleFiles::Problem::notAudio, "is not a sound Vornalto can play: it is named as a WAV file but does not read as one" },
        { "cut.aiff", CustomSampleFiles::Problem::notAudio, "is named as an AIFF file but does not read as one" },
        { "notes.txt", CustomSampleFiles::Problem::notAudio, "use a WAV, AIFF, FLAC or Ogg Vorbis file" },
        { "fifty-db.wav", CustomSampleFiles::Problem::damaged, "is damaged: its values reach 50.0 dBFS" },
    };

    // Chosen with "Load Custom": the track keeps what it had, and the message says why.
    for (const auto& c : cases)
    {
        Instance i;
        const auto sound = i.p.trackSound[2];
        const auto load = [&] { i.loadCustom (3, temp / c.file); };

        if (c.problem == CustomSampleFiles::Problem::unreadable)
            ASSERT_TRUE (withoutReadOverride (temp / c.file, load)) << "a file of mode 000 stays readable here";
        else
            load();

        ASSERT_EQ (i.messages().size(), 1) << c.file;
        EXPECT_TRUE (i.messages()[0].startsWith ("Track 3: ")) << i.messages()[0];
        EXPECT_TRUE (i.messages()[0].contains ("\"" + juce::File (temp / c.file).getFileName() + "\"")) << i.messages()[0];
        EXPECT_TRUE (i.messages()[0].contains (c.says)) << i.messages()[0];
        EXPECT_EQ (i.p.trackCode[2], "Tamb");
        EXPECT_EQ (i.p.trackSound[2], sound);
    }

    // A session naming all five, restored on a host's thread: one message lists each with its
    // track and cause, one line each, and the next save keeps every path.
    juce::XmlElement state ("Vornalto");

    for (int t = 0; t < 5; ++t)
    {
        state.setAttribute ("inst" + juce::String (t), juce::File (temp / cases[t].file).getFileNameWithoutExtension());
        state.setAttribute ("note" + juce::String (t), 36 + t);
        state.setAttribute ("path" + juce::String (t), (temp / cases[t].file).getFullPathName());
    }

    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (state, block);
    Instance i;
    ASSERT_TRUE (withoutReadOverride (temp / "locked.wav", [&] { i.restore (block); }));

    ASSERT_EQ (i.messages().size(), 1);
    const auto told = juce::StringArray::fromLines (i.messages()[0]);
    ASSERT_EQ (told.size(), 6) << i.messages()[0]; // a heading, then the files

    for (int t = 0; t < 5; ++t)
    {
        const auto& line = told[t + 1];
        EXPECT_TRUE (line.startsWith ("Track " + juce::String (t + 1) + ": ")) << line;
        EXPECT_TRUE (line.contains (cases[t].says)) << cases[t].file;
        EXPECT_TRUE (i.p.isMissingTrack (t));
        EXPECT_EQ (xmlOf (stateOf (i.p))->getStringAttribute ("path" + juce::String (t)), (temp / cases[t].file).getFullPathName());
    }
}

TEST (CustomSamples, ALongFilePlaysItsFirstTenSecondsAndSaysSoAndALoudOneStaysWhole)
{
    TempFolder temp;
    juce::WavAudioFormat wav;
    const auto longFile = writeSample (temp / "long take.wav", wav, 16, 1, 20.0);
    Instance i;
    i.loadCustom (2, longFile);

    ASSERT_TRUE (i.p.isCustomTrack (1));
    EXPECT_EQ (i.p.trackSound[1]->getSample().length(), 441000); // 10 s at the file's 44.1 kHz
    ASSERT_EQ (i.messages().size(), 1);
    EXPECT_EQ (i.messages()[0], "Track 2: the sample file \"long take.wav\" is 20.0 s long; a custom sample plays at most 10 s, "
                                "so its first 10 s are used.");

    // A session that brings the file back says it again.
    Instance restored;
    restored.restore (stateOf (i.p));
    ASSERT_TRUE (restored.p.isCustomTrack (1));
    EXPECT_TRUE (restored.messages().contains (i.messages()[0])) << restored.messages().joinIntoString ("|");

    // A float file may pass full scale: up to +12 dBFS it is the user's sound, untouched.
    const auto loud = writeFloatWav (temp / "hot.wav", 3.9f);
    Instance j;
    j.loadCustom (1, loud);
    EXPECT_TRUE (j.messages().isEmpty()) << j.messages().joinIntoString ("|");
    ASSERT_TRUE (j.p.isCustomTrack (0));
    EXPECT_NEAR (j.audioOf (0).getMagnitude (0, 0, 8820), 3.9f, 0.01f);
}

TEST (CustomSamples, LocateLooksWhereTheFileWasAndLoadCustomWhereTheLastFileCameFrom)
{
    TempFolder temp;
    (temp / "kit").createDirectory();
    const auto kick = writeWav (temp / "kit/Kick.wav");

    // Load Custom opens in a folder that exists, then in the folder of the last file chosen,
    // in this instance and in the next one.
    Instance a;
    a.loadCustom (1, kick);
    ASSERT_EQ (a.requests.size(), 1u);
    EXPECT_TRUE (a.requests[0].folder.isDirectory());
    EXPECT_TRUE (a.requests[0].title.contains ("track 1"));
    a.loadCustom (2, kick);
    EXPECT_EQ (a.requests[1].folder, temp / "kit");
    Instance b;
    b.loadCustom (1, kick);
    EXPECT_EQ (b.requests[0].folder, temp / "kit");

    // Locate opens where the missing file was, or in the nearest folder of its path still
    // there, and names the file it looks for.
    struct Case
    {
        const char* path;
        const char* opensIn;
    };

    for (const auto& c : { Case { "kit/Clap.wav", "kit" }, Case { "gone/deeper/Snare 2.wav", "" } })
    {
        juce::XmlElement state ("Vornalto");
        state.setAttribute ("inst0", "Lost");
        state.setAttribute ("note0", 36);
        state.setAttribute ("path0", (temp / c.path).getFullPathName());
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (state, block);

        Instance i;
        i.restore (block);
        i.menuAnswer = Menus::locateId;
        i.chosenFile = juce::File();
        i.p.openButtonClicked (1);

        ASSERT_EQ (i.requests.size(), 1u) << c.path;
        const auto name = juce::File (temp / c.path).getFileName();
        EXPECT_EQ (i.requests[0].folder, juce::String (c.opensIn).isEmpty() ? temp.folder.getFile() : temp / c.opensIn);
        EXPECT_EQ (i.requests[0].fileName, name);
        EXPECT_TRUE (i.requests[0].title.contains ("\"" + name + "\"")) << i.requests[0].title;
    }
}

TEST (CustomSamples, AfterAKitChangeAndTheReleaseTimerNoReplacedSoundOrUnusedFileStays)
{
    const TempFolder folder;
    const auto file = writeWav (folder / "mine.wav", 3);
    MultiOutSynth p;
    p.prepareToPlay (44100.0, 256);
    p.chooseCustomFile = [&] (const auto&) { return file; };
    p.showMenu = [] (juce::PopupMenu&) { return Menus::loadCustomId; };
    p.openButtonClicked (2);
    ASSERT_TRUE (p.isCustomTrack (1));
    EXPECT_EQ (p.heldMemory().customFiles, 1);

    // Hits on every track hold their sounds while the kit changes under them.
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;

    for (const auto key : { 36, 38, 40, 41, 43, 45, 47, 48 })
        midi.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 120), 0);

    p.processBlock (buffer, midi);
    p.applyFactoryKit (9);
    EXPECT_FALSE (p.isCustomTrack (1));
    EXPECT_EQ (p.heldMemory().customFiles, 0); // the file chosen last is not kept for nothing
    EXPECT_GT (p.heldMemory().retiredSounds, 0);

    // Once the hits have rung out, the timer lets go of the replaced sounds without a rebuild.
    for (int b = 0; b < 44100 * 6 / 256; ++b)
    {
        midi.clear();
        p.processBlock (buffer, midi);
    }

    EXPECT_GT (p.heldMemory().retiredSounds, 0);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (4 * MultiOutSynth::releaseIntervalMs);
    EXPECT_EQ (p.heldMemory().retiredSounds, 0);
    EXPECT_EQ (p.heldMemory().customFiles, 0);
}
