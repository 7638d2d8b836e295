#include "AudioFileImage.h"

#include <cstring>

namespace AudioFileImage
{
bool chunksFit (const void* data, size_t size) noexcept
{
    const auto* bytes = static_cast<const unsigned char*> (data);

    if (bytes == nullptr || size < 12)
        return true;

    const auto is = [bytes] (size_t at, const char* id) { return std::memcmp (bytes + at, id, 4) == 0; };
    const auto riff = is (0, "RIFF") || is (0, "RF64") || is (0, "BW64");

    if (! riff && ! is (0, "FORM"))
        return true;

    const auto audioChunk = riff ? "data" : "SSND";

    for (size_t at = 12; at <= size && size - at >= 8;) // a missing last pad byte takes `at` one past the end
    {
        const auto* l = bytes + at + 4;
        const auto length = riff ? (size_t) l[0] | (size_t) l[1] << 8 | (size_t) l[2] << 16 | (size_t) l[3] << 24
                                 : (size_t) l[3] | (size_t) l[2] << 8 | (size_t) l[1] << 16 | (size_t) l[0] << 24;
        const auto left = size - at - 8;

        if (length > left)
            return is (at, audioChunk); // nothing follows a cut-short audio chunk

        // An AIFF comment or marker chunk starts with a count the reader loops over, making
        // several strings per entry, whatever the chunk holds: 65,535 entries in a few bytes
        // keep it busy for long. Each entry takes at least 8 bytes.
        if (! riff && (is (at, "COMT") || is (at, "MARK")))
        {
            if (length < 2)
                return false;

            const auto count = (size_t) bytes[at + 8] << 8 | (size_t) bytes[at + 9];

            if (count * 8 > length - 2)
                return false;
        }

        // Chunks start at even offsets: an odd length is followed by a pad byte.
        at += 8 + length + (length & 1);
    }

    return true;
}

std::unique_ptr<juce::AudioFormatReader> openReader (juce::AudioFormatManager& formats, const void* data, size_t size)
{
    if (data == nullptr || size == 0 || ! chunksFit (data, size))
        return nullptr;

    return std::unique_ptr<juce::AudioFormatReader> (
        formats.createReaderFor (std::make_unique<juce::MemoryInputStream> (data, size, false)));
}
} // namespace AudioFileImage
