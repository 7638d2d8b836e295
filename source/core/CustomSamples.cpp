#include "CustomSamples.h"

#include "AudioFileImage.h"

#include <filesystem>

namespace CustomSamples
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

juce::Result readFile (const juce::File& file, juce::MemoryBlock& bytes)
{
    const auto name = quoted (file.getFileName());
    std::error_code error;

    if (! file.existsAsFile() || ! std::filesystem::is_regular_file (file.getFullPathName().toStdString(), error))
        return juce::Result::fail ("The sample file " + name + " cannot be found.");

    if (file.getSize() > maxFileBytes)
        return juce::Result::fail ("The sample file " + name + " is larger than 64 MB; choose a shorter one-shot.");

    const auto size = (size_t) file.getSize();
    juce::FileInputStream in (file);
    bytes.setSize (size);

    if (size == 0 || ! in.openedOk() || in.read (bytes.getData(), (int) size) != (int) size)
        return juce::Result::fail ("The sample file " + name + " cannot be read.");

    return juce::Result::ok();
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
} // namespace CustomSamples
