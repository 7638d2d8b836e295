#include "AudioFileImage.h"

#include <cstring>
#include <optional>
#include <vector>

namespace AudioFileImage
{
namespace
{
enum class Container
{
    none,
    riff, // WAV: RIFF, RF64 or BW64, lengths little-endian
    form  // AIFF: FORM, lengths big-endian
};

bool is (const unsigned char* at, const char* id) { return std::memcmp (at, id, 4) == 0; }

Container containerOf (const unsigned char* bytes, size_t size)
{
    if (bytes == nullptr || size < 12)
        return Container::none;

    if (is (bytes, "RIFF") || is (bytes, "RF64") || is (bytes, "BW64"))
        return Container::riff;

    return is (bytes, "FORM") ? Container::form : Container::none;
}

// Calls visit (offset of the chunk, its stated length, the bytes after its header) for each
// chunk in turn, until visit returns false or the image ends. The caller stops at a chunk that
// claims more than is left.
template <typename Visit>
void forEachChunk (const unsigned char* bytes, size_t size, Container container, Visit&& visit)
{
    for (size_t at = 12; at <= size && size - at >= 8;) // a missing last pad byte takes `at` one past the end
    {
        const auto* l = bytes + at + 4;
        const auto length = container == Container::riff
                              ? (size_t) l[0] | (size_t) l[1] << 8 | (size_t) l[2] << 16 | (size_t) l[3] << 24
                              : (size_t) l[3] | (size_t) l[2] << 8 | (size_t) l[1] << 16 | (size_t) l[0] << 24;

        if (! visit (at, length, size - at - 8))
            return;

        // Chunks start at even offsets: an odd length is followed by a pad byte.
        at += 8 + length + (length & 1);
    }
}

// The chunks a reader needs to decode the audio (and the filler chunk, which is nothing).
bool carriesAudio (const unsigned char* id, Container container)
{
    if (container == Container::riff)
        return is (id, "fmt ") || is (id, "data") || is (id, "ds64") || is (id, "JUNK");

    return is (id, "COMM") || is (id, "SSND");
}

// A copy of the image whose metadata chunks are renamed "JUNK", which every reader skips; none
// when the image has no metadata chunk. Nothing here uses metadata, and the framework's readers
// parse it on trust: text that need not be UTF-8 goes to its string and XML code (an "iXML"
// chunk of a few bytes overran the parser), and counts and lengths go to its allocations.
std::optional<juce::MemoryBlock> withoutMetadata (const unsigned char* bytes, size_t size)
{
    const auto container = containerOf (bytes, size);

    if (container == Container::none)
        return std::nullopt;

    std::vector<size_t> metadata;

    forEachChunk (bytes, size, container, [&] (size_t at, size_t length, size_t left) {
        if (! carriesAudio (bytes + at, container))
            metadata.push_back (at);

        return length <= left;
    });

    if (metadata.empty())
        return std::nullopt;

    juce::MemoryBlock copy (bytes, size);

    for (const auto at : metadata)
        copy.copyFrom ("JUNK", (int) at, 4);

    return copy;
}
} // namespace

bool chunksFit (const void* data, size_t size) noexcept
{
    const auto* bytes = static_cast<const unsigned char*> (data);
    const auto container = containerOf (bytes, size);
    auto fits = true;

    if (container == Container::none)
        return fits;

    forEachChunk (bytes, size, container, [&] (size_t at, size_t length, size_t left) {
        if (length > left)
        {
            fits = is (bytes + at, container == Container::riff ? "data" : "SSND"); // nothing follows a cut-short audio chunk
            return false;
        }

        // An AIFF comment or marker chunk starts with a count the reader loops over, making
        // several strings per entry, whatever the chunk holds: 65,535 entries in a few bytes
        // keep it busy for long. Each entry takes at least 8 bytes.
        if (container == Container::form && (is (bytes + at, "COMT") || is (bytes + at, "MARK")))
        {
            if (length < 2 || ((size_t) bytes[at + 8] << 8 | (size_t) bytes[at + 9]) * 8 > length - 2)
            {
                fits = false;
                return false;
            }
        }

        return true;
    });

    return fits;
}

std::unique_ptr<juce::AudioFormatReader> openReader (juce::AudioFormatManager& formats, const void* data, size_t size)
{
    if (data == nullptr || size == 0 || ! chunksFit (data, size))
        return nullptr;

    if (auto audioOnly = withoutMetadata (static_cast<const unsigned char*> (data), size))
        return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (std::make_unique<juce::MemoryInputStream> (std::move (*audioOnly))));

    return std::unique_ptr<juce::AudioFormatReader> (
        formats.createReaderFor (std::make_unique<juce::MemoryInputStream> (data, size, false)));
}
} // namespace AudioFileImage
