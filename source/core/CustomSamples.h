#pragma once

// The user's own sample files: read whole from disk once, and packed into a session or
// unpacked from one ("Keep in session") without losing a bit. Pure functions of their input;
// called on the message thread or on the thread a host restores a session on.

#include <juce_audio_formats/juce_audio_formats.h>

namespace CustomSamples
{
inline constexpr juce::int64 maxFileBytes = 64 * 1024 * 1024;
inline constexpr juce::int64 maxPackedBytes = 8 * 1024 * 1024; // what a session keeps per track

// Reads a custom sample file whole into `bytes`. Only a regular file of at most maxFileBytes is
// read: a session may carry any path, and a device or a pipe would never end or never answer.
// The message names the file and says what is wrong.
juce::Result readFile (const juce::File& file, juce::MemoryBlock& bytes);

// Packs a file image for a session. Integer PCM of up to 24 bits (WAV, AIFF, FLAC) becomes a
// FLAC image of the same samples; anything else (floating-point WAV, Ogg Vorbis) keeps its own
// bytes, deflated. Fails, saying so, when the packed form would exceed maxPackedBytes or the
// image cannot be read. `name` is the file name the message uses.
juce::Result pack (juce::AudioFormatManager& formats, const juce::MemoryBlock& fileImage, const juce::String& name, juce::MemoryBlock& packed);

// A packed image back as a file image the sample decoder reads (a FLAC image stays as it is).
// False for bytes pack() did not make, or that would unpack beyond maxFileBytes.
bool unpack (const void* data, size_t size, juce::MemoryBlock& fileImage);
} // namespace CustomSamples
