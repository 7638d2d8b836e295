#include "CustomSampleFiles.h"

#include "AudioFileImage.h"

#include <cmath>
#include <filesystem>

namespace CustomSampleFiles
{
namespace
{
// Packed bytes that are not a FLAC image start with this tag, then the deflated file.
constexpr char deflatedTag[4] { 'V', 'Z', 'd', '1' };
constexpr char flacTag[4] { 'f', 'L', 'a', 'C' };

juce::String quoted (const juce::String& name) { return "\"" + name + "\""; }

juce::String megabytes (juce::int64 bytes) { return juce::String ((double) bytes / (1024.0 * 1024.0), 1) + " MB"; }

// The samples of an integer PCM image of up to 24 bits as a FLAC image; false when the image
// is anything else, so the caller keeps its own bytes instead.
bool encodeFlac (juce::AudioFormatManager& formats, const juce::MemoryBlock& fileImage, juce::MemoryBlock& flac)
{
    const auto reader = AudioFileImage::openReader (formats, fileImage.getData(), fileImage.getSize());

    if (reader == nullptr || reader->usesFloatingPointData || reader->bitsPerSample > 24 || reader->bitsPerSample < 8
        || reader->numChannels == 0 || reader->numChannels > 8 || reader->lengthInSamples <= 0
        || reader->sampleRate < 1.0 || reader->sampleRate > 655350.0)
        return false;

    juce::FlacAudioFormat flacFormat;
    auto out = std::make_unique<juce::MemoryOutputStream> (flac, false);
    const auto bits = reader->bitsPerSample <= 16 ? 16 : 24;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        flacFormat.createWriterFor (out.get(), reader->sampleRate, reader->numChannels, bits, {}, 5));

    if (writer == nullptr)
        return false;

    out.release(); // the writer owns its stream from here

    // Integers all the way: the reader hands out left-justified 32-bit samples, which the
    // writer shifts back to the file's depth, so every sample keeps its exact value.
    constexpr int chunk = 16384;
    const auto channels = (int) reader->numChannels;
    juce::HeapBlock<int> storage ((size_t) channels * chunk);
    juce::HeapBlock<int*> pointers ((size_t) channels + 1, true);

    for (int c = 0; c < channels; ++c)
        pointers[c] = storage + (size_t) c * chunk;

    bool ok = true;

    for (juce::int64 at = 0; ok && at < reader->lengthInSamples; at += chunk)
    {
        const auto n = (int) juce::jmin ((juce::int64) chunk, reader->lengthInSamples - at);
        ok = reader->read (pointers.get(), channels, at, n, false)
          && writer->write (const_cast<const int**> (pointers.get()), n);
    }

    writer.reset(); // finishes the FLAC stream and flushes it into `flac`
    return ok && flac.getSize() > 4 && std::memcmp (flac.getData(), flacTag, 4) == 0;
}
} // namespace

juce::String describe (Problem problem, int track, const juce::String& path, float peak)
{
    const auto file = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
    const auto name = quoted (path.fromLastOccurrenceOf ("/", false, false));
    const auto start = track > 0 ? "Track " + juce::String (track) + ": " : juce::String();

    switch (problem)
    {
        case Problem::none:
            return {};
        case Problem::missing:
            return start + "the sample file " + name + " was not found"
                 + (file != juce::File() ? " (it was in " + file.getParentDirectory().getFullPathName() + ")." : juce::String ("."));
        case Problem::unreadable:
            return start + "the sample file " + name + " is there but cannot be read; check that you may open it (its permissions).";
        case Problem::tooLarge:
            return start + "the sample file " + name + " is larger than " + juce::String (maxFileBytes / (1024 * 1024))
                 + " MB; choose a shorter one-shot.";
        case Problem::notAudio:
        {
            // A file named as a format Vornalto reads is damaged or something else renamed:
            // telling it to use that format would send the user in a circle.
            const auto extension = path.fromLastOccurrenceOf (".", false, false).toLowerCase();
            const auto kind = extension == "wav"                        ? "a WAV"
                            : extension == "aif" || extension == "aiff" ? "an AIFF"
                            : extension == "flac"                       ? "a FLAC"
                            : extension == "ogg"                        ? "an Ogg Vorbis"
                                                                        : nullptr;

            if (kind != nullptr)
                return start + "the file " + name + " is not a sound Vornalto can play: it is named as " + kind
                     + " file but does not read as one (it may be damaged, cut short or another kind of file).";

            return start + "the file " + name + " is not a sound Vornalto can play: use a WAV, AIFF, FLAC or Ogg Vorbis file.";
        }
        case Problem::damaged:
            return start + "the sample file " + name + " is damaged: "
                 + (std::isfinite (peak) ? "its values reach " + juce::String (juce::Decibels::gainToDecibels (peak), 1) + " dBFS"
                                         : juce::String ("some of its values are not numbers"))
                 + ", beyond the +12 dBFS a sound file may hold, so it is not played.";
    }

    return {};
}

juce::String describeTrimmed (int track, const juce::String& path, double fileSeconds, double keptSeconds)
{
    const auto start = track > 0 ? "Track " + juce::String (track) + ": " : juce::String();
    const auto limit = juce::String (keptSeconds, juce::exactlyEqual (keptSeconds, std::floor (keptSeconds)) ? 0 : 2);
    return start + "the sample file " + quoted (path.fromLastOccurrenceOf ("/", false, false)) + " is "
         + juce::String (fileSeconds, 1) + " s long; a custom sample plays at most " + limit + " s, so its first " + limit
         + " s are used.";
}

juce::String restoreNotice (const std::vector<Unusable>& files)
{
    if (files.empty())
        return {};

    auto text = juce::String (files.size() == 1 ? "A custom sample of this session cannot be used; its track stays silent until you locate the file"
                                                : "Custom samples of this session cannot be used; their tracks stay silent until you locate the files")
              + juce::String::fromUTF8 (" (\"Locate\u2026\" in the track's instrument menu):");

    for (const auto& f : files)
        text << "\n" + describe (f.problem, f.track, f.path, f.peak);

    return text;
}

juce::File folderToLocate (const juce::String& path, const juce::File& fallback)
{
    if (! juce::File::isAbsolutePath (path))
        return fallback;

    auto folder = juce::File (path).getParentDirectory();

    while (! folder.isDirectory() && folder.getParentDirectory() != folder)
        folder = folder.getParentDirectory();

    return folder;
}

juce::String fileNameOf (const juce::String& path)
{
    return path.substring (juce::jmax (path.lastIndexOfChar ('/'), path.lastIndexOfChar ('\\')) + 1);
}

std::vector<Relinked> relink (const std::vector<juce::String>& missingPaths, const juce::Array<juce::File>& listing)
{
    std::vector<Relinked> found;

    for (int t = 0; t < (int) missingPaths.size(); ++t)
    {
        const auto name = fileNameOf (missingPaths[(size_t) t]);

        if (name.isEmpty())
            continue;

        const juce::File* match = nullptr;

        for (const auto& file : listing)
        {
            if (file.getFileName() == name)
            {
                match = &file;
                break;
            }

            if (match == nullptr && file.getFileName().equalsIgnoreCase (name))
                match = &file;
        }

        if (match != nullptr)
            found.push_back ({ t, *match });
    }

    return found;
}

Problem readFile (const juce::File& file, juce::MemoryBlock& bytes)
{
    std::error_code error;
    const auto path = file.getFullPathName().toStdString();

    if (! std::filesystem::exists (path, error))
        return error == std::errc::permission_denied ? Problem::unreadable : Problem::missing;

    if (! std::filesystem::is_regular_file (path, error))
        return Problem::notAudio;

    const auto size = file.getSize();

    if (size > maxFileBytes)
        return Problem::tooLarge;

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return Problem::unreadable;

    if (size == 0)
        return Problem::notAudio;

    bytes.setSize ((size_t) size);

    if (in.read (bytes.getData(), (int) size) != (int) size)
    {
        bytes.reset();
        return Problem::unreadable;
    }

    return Problem::none;
}

juce::Result pack (juce::AudioFormatManager& formats, const juce::MemoryBlock& fileImage, const juce::String& name, juce::MemoryBlock& packed)
{
    packed.reset();

    if (! encodeFlac (formats, fileImage, packed))
    {
        packed.reset();
        juce::MemoryOutputStream out (packed, false);
        out.write (deflatedTag, sizeof (deflatedTag));
        juce::GZIPCompressorOutputStream deflated (out, 9, juce::GZIPCompressorOutputStream::windowBitsRaw);
        deflated.write (fileImage.getData(), fileImage.getSize());
        deflated.flush();
    }

    if ((juce::int64) packed.getSize() > maxPackedBytes)
    {
        const auto size = (juce::int64) packed.getSize();
        packed.reset();
        return juce::Result::fail ("The sample " + quoted (name) + " takes " + megabytes (size)
                                   + " even compressed, more than the 8 MB a session keeps per track; it stays linked to its file.");
    }

    return juce::Result::ok();
}

bool unpack (const void* data, size_t size, juce::MemoryBlock& fileImage)
{
    fileImage.reset();

    if (data == nullptr || size <= 4 || (juce::int64) size > maxPackedBytes)
        return false;

    if (std::memcmp (data, flacTag, 4) == 0)
    {
        fileImage.append (data, size);
        return true;
    }

    if (std::memcmp (data, deflatedTag, 4) != 0)
        return false;

    juce::MemoryInputStream in (juce::addBytesToPointer (data, 4), size - 4, false);
    juce::GZIPDecompressorInputStream inflated (&in, false, juce::GZIPDecompressorInputStream::deflateFormat);
    juce::MemoryOutputStream out (fileImage, false);

    // Read no further than a file could be: a crafted block must not unpack without end.
    char buffer[65536];

    for (;;)
    {
        const auto n = inflated.read (buffer, (int) sizeof (buffer));

        if (n <= 0)
            break;

        out.write (buffer, (size_t) n);

        if ((juce::int64) out.getDataSize() > maxFileBytes)
            return false;
    }

    out.flush();
    return inflated.isExhausted() && fileImage.getSize() > 0;
}
} // namespace CustomSampleFiles
