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
#include "core/CustomSamples.h"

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
    // A session of track attributes only: the parameters stay as they are, which keeps every
    // input cheap. Made by the same writer the processor saves with.
    static juce::MemoryBlock session (const TrackAssignment& tracks, int track = -1, const juce::MemoryBlock* audio = nullptr)
    {
        std::array<const juce::MemoryBlock*, 8> embedded {};

        if (track >= 0)
            embedded[(size_t) track] = audio;

        const auto xml = SessionState::write (juce::ValueTree (SessionState::tag), tracks, "Fuzz", embedded);
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*xml, block);
        return block;
    }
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

        if (! file.loadFileAsData (image) || CustomSamples::pack (formats, image, file.getFileName(), packed).failed())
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

    auto tracks = p.currentAssignment();
    tracks.codes[(size_t) track] = "take";
    tracks.customPaths[(size_t) track] = missingFile;
    const auto block = Harness::session (tracks, track, &audio);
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
    return 0;
}
