// Feeds arbitrary bytes to the processor as the audio a session keeps for a custom sample
// ("Keep in session"): the first byte picks the track, the rest is the packed audio, put into an
// otherwise well-formed session whose file is missing, so the processor has to unpack, decode
// and play what the session holds. The session is restored, played on that track's key, saved
// (it must read back), and the processor is put back to its first kit. A crash, a sanitizer
// report or a broken invariant is a finding.
//
// Run with VORNALTO_WRITE_SESSION_SEEDS=<folder> and the audio seed folder as its argument, it
// writes the seed corpus instead: each audio seed packed as a session packs it.

#include "ProcessorHarness.h"
#include "core/CustomSampleFiles.h"

#include <cstdint>
#include <iostream>

// The entry points libFuzzer calls.
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

namespace
{
using fuzzing::check;

// A file no machine has: the session's own audio is all there is.
const char* const missingFile = "/nonexistent/vornalto-fuzz/take.wav";

struct Harness : fuzzing::ProcessorHarness
{
    // The session for `audio` on `track`: a session of track attributes only (the parameters
    // stay as they are, which keeps every input cheap), made by the writer the processor saves
    // with. Writing the whole document for every input would be most of the run, so each
    // track's session is written once with a marker for the audio, and an input's audio takes
    // its place as Base64, which the document holds without escaping.
    const juce::MemoryBlock& sessionFor (int track, const juce::MemoryBlock& audio)
    {
        auto& parts = templates[(size_t) track];

        if (parts.before.isEmpty())
        {
            static constexpr char markerText[] = "VORNALTO-FUZZ-MARKER";
            const juce::MemoryBlock markerBytes (markerText, sizeof (markerText) - 1);
            const auto marker = juce::Base64::toBase64 (markerBytes.getData(), markerBytes.getSize());
            auto tracks = processor.currentAssignment();
            tracks.codes[(size_t) track] = "take";
            tracks.customPaths[(size_t) track] = missingFile;

            std::array<const juce::MemoryBlock*, 8> embedded {};
            embedded[(size_t) track] = &markerBytes;
            const auto xml = SessionState::write (juce::ValueTree (SessionState::tag), tracks, "Fuzz", embedded);
            juce::MemoryBlock whole;
            juce::AudioProcessor::copyXmlToBinary (*xml, whole);

            const auto text = juce::String::fromUTF8 (static_cast<const char*> (whole.getData()) + 8, (int) whole.getSize() - 9);
            const auto at = text.indexOf (marker);
            check (at > 0);
            const auto head = text.substring (0, at).toStdString();
            const auto tail = text.substring (at + marker.length()).toStdString();
            parts.before.append (whole.getData(), 8);
            parts.before.append (head.data(), head.size());
            parts.after.append (tail.data(), tail.size() + 1); // with the closing zero
        }

        block = parts.before;
        const auto base64 = juce::Base64::toBase64 (audio.getData(), audio.getSize()).toStdString();
        block.append (base64.data(), base64.size());
        block.append (parts.after.getData(), parts.after.getSize());
        static_cast<juce::uint32*> (block.getData())[1] = juce::ByteOrder::swapIfBigEndian ((juce::uint32) block.getSize() - 9);
        return block;
    }

    struct Parts
    {
        juce::MemoryBlock before, after;
    };

    std::array<Parts, 8> templates;
    juce::MemoryBlock block;
};

Harness& harness()
{
    static auto* h = new Harness(); // never destroyed, as ProcessorHarness::get() explains
    return *h;
}

void writeSeeds (const juce::File& folder, const juce::File& audioSeeds)
{
    folder.createDirectory();
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    int track = 0;

    for (const auto& file : audioSeeds.findChildFiles (juce::File::findFiles, false))
    {
        juce::MemoryBlock image, packed;

        if (! file.loadFileAsData (image) || CustomSampleFiles::pack (formats, image, file.getFileName(), packed).failed())
        {
            std::cerr << "cannot pack " << file.getFullPathName() << "\n";
            continue;
        }

        juce::MemoryBlock seed;
        const auto first = (juce::uint8) (track++ % 8);
        seed.append (&first, 1);
        seed.append (packed.getData(), packed.getSize());
        const auto out = folder.getChildFile (file.getFileNameWithoutExtension() + ".session");
        out.replaceWithData (seed.getData(), seed.getSize());
        std::cout << out.getFullPathName() << " (" << seed.getSize() << " bytes)\n";
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    if (const char* folder = std::getenv ("VORNALTO_WRITE_SESSION_SEEDS"))
    {
        const auto cwd = juce::File::getCurrentWorkingDirectory();
        writeSeeds (cwd.getChildFile (folder), cwd.getChildFile (*argc > 1 ? (*argv)[*argc - 1] : "fuzz/corpus/audio"));
        std::exit (0);
    }

    harness();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;

    auto& h = harness();
    auto& p = h.processor;
    const auto track = data[0] % 8;
    const juce::MemoryBlock audio (data + 1, size - 1);

    const auto& block = h.sessionFor (track, audio);
    p.setStateInformation (block.getData(), (int) block.getSize());

    check (p.currentAssignment().customPaths[(size_t) track] == missingFile);

    h.checkKeysAndParameters();

    // The session's audio plays on its track's key, and saved again, the session reads back.
    h.play (p.trackKey[track].load());
    h.checkSavedSessionReads();

    // Back to the first kit, with no hit sounding.
    h.silence();

    // The first kit is the default factory kit; choosing it again puts every track back
    // without parsing a whole session a second time.
    p.applyFactoryKit (1);
    h.releasePooledNames();
    return 0;
}
