#pragma once

// The user's own sample files: read whole from disk once, and packed into a session or
// unpacked from one ("Keep in session") without losing a bit. Pure functions of their input;
// called on the message thread or on the thread a host restores a session on.

#include <juce_audio_formats/juce_audio_formats.h>

#include <vector>

namespace CustomSampleFiles
{
inline constexpr juce::int64 maxFileBytes = 64 * 1024 * 1024;
inline constexpr juce::int64 maxPackedBytes = 8 * 1024 * 1024; // what a session keeps per track

// A float file may hold values beyond full scale, but one whose peak passes this (+12 dBFS) is
// damaged, not loud: played, it would blast the mix.
inline constexpr float maxPeak = 3.98107171f;

// Why a custom sample file is not played; each says something different to the user.
enum class Problem
{
    none,
    missing,    // nothing at the path
    unreadable, // there, but it cannot be opened or read (permissions)
    tooLarge,   // more than maxFileBytes
    notAudio,   // no format reads it, or it is a folder, a device or an empty file
    damaged     // audio whose values are not numbers or pass maxPeak
};

// One sentence that names the track (1 to 8; 0 leaves it out), the file and what is wrong.
// `peak` is the file's largest magnitude, for a damaged file.
juce::String describe (Problem problem, int track, const juce::String& path, float peak = 0.0f);

// The sentence for a file longer than what a custom sample plays: its first `keptSeconds` play.
juce::String describeTrimmed (int track, const juce::String& path, double fileSeconds, double keptSeconds);

// A custom file a track (1 to 8) could not use, and why.
struct Unusable
{
    int track;
    juce::String path;
    Problem problem;
    float peak = 0.0f; // a damaged file's largest magnitude
};

// What the window says once after a session is restored: each file that cannot be used and
// why, and how to find it again. Empty when there are none.
juce::String restoreNotice (const std::vector<Unusable>& files);

// Where to look for a file that was at `path`: its folder, or the nearest folder above it that
// still exists; `fallback` for a path that is not absolute.
juce::File folderToLocate (const juce::String& path, const juce::File& fallback);

// The file name at the end of a stored path, whichever separator the system that stored it used.
juce::String fileNameOf (const juce::String& path);

// A missing custom file found again: the track (index into the missing paths) and the file.
struct Relinked
{
    int track;
    juce::File file;
};

// Which missing files a folder holds: `missingPaths` has one entry per track, the stored path
// of a track whose file is missing and empty for any other; `listing` is the folder's files.
// A track gets the file of its file's name (the same name, else one that differs only in
// case); tracks that missed the same file get the same one. In track order.
std::vector<Relinked> relink (const std::vector<juce::String>& missingPaths, const juce::Array<juce::File>& listing);

// Reads a custom sample file whole into `bytes`. Only a regular file of at most maxFileBytes is
// read: a session may carry any path, and a device or a pipe would never end or never answer.
// Returns missing, unreadable, tooLarge, notAudio (not a regular file, or empty) or none.
Problem readFile (const juce::File& file, juce::MemoryBlock& bytes);

// Packs a file image for a session. Integer PCM of up to 24 bits (WAV, AIFF, FLAC) becomes a
// FLAC image of the same samples; anything else (floating-point WAV, Ogg Vorbis) keeps its own
// bytes, deflated. Fails, saying so, when the packed form would exceed maxPackedBytes or the
// image cannot be read. `name` is the file name the message uses.
juce::Result pack (juce::AudioFormatManager& formats, const juce::MemoryBlock& fileImage, const juce::String& name, juce::MemoryBlock& packed);

// A packed image back as a file image the sample decoder reads (a FLAC image stays as it is).
// False for bytes pack() did not make, or that would unpack beyond maxFileBytes.
bool unpack (const void* data, size_t size, juce::MemoryBlock& fileImage);
} // namespace CustomSampleFiles
