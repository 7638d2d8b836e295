#pragma once

// Opens a reader on an audio file held whole in memory (a custom sample, or the audio a session
// keeps), after checking what the framework's readers take on trust. Any thread but the audio
// thread.
//
// WAV and AIFF files are lists of chunks, each stating its length. The readers allocate a
// metadata chunk's stated length before reading it, so a few bytes claiming a chunk of
// gigabytes make them ask for gigabytes. A file whose metadata chunk claims more than the file
// holds is damaged and is refused here; the audio chunk may claim more (a recording cut short),
// since the decoder reads no more frames than the file's bytes hold. The readers also parse
// metadata on trust (text as UTF-8 and XML, counts of entries), and nothing here uses it: a
// reader is given the audio chunks only, the others renamed in a copy to chunks it skips.

#include <juce_audio_formats/juce_audio_formats.h>

namespace AudioFileImage
{
// False for a RIFF/RF64 (WAV) or FORM (AIFF) image with a chunk other than the audio chunk
// longer than what follows it, or an AIFF comment or marker chunk counting more entries than it
// holds; true for every other image.
bool chunksFit (const void* data, size_t size) noexcept;

// The reader the manager picks for the image, or null when none reads it or its chunks do not
// fit. A WAV or AIFF image with metadata is read from a copy without it; otherwise the image
// must outlive the reader.
std::unique_ptr<juce::AudioFormatReader> openReader (juce::AudioFormatManager& formats, const void* data, size_t size);
} // namespace AudioFileImage
