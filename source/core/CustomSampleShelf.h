#pragma once

// The custom sample files a processor has loaded: each file's bytes kept once, however many
// tracks play it, with its packed form once a track keeps it in the session, until no track
// plays it. Guarded by the processor's rebuild lock; never the audio thread.

#include "CustomSamples.h"
#include "TrackVoice.h"

#include <functional>
#include <memory>
#include <vector>

class CustomSampleShelf
{
public:
    struct Sample
    {
        juce::String path;
        juce::MemoryBlock bytes;  // the file image a track decodes
        juce::MemoryBlock packed; // its compressed form, once a track keeps it in the session

        SampleFile file() const noexcept { return { bytes.getData(), (int) bytes.getSize() }; }
    };

    // The bank decodes the samples kept here, and forgets them when they go.
    explicit CustomSampleShelf (SampleBank& decoder) : bank (decoder) {}

    // Keeps the file's bytes (or finds the same path with the same bytes kept already) and gives
    // what a track plays. Refuses bytes that do not decode (notAudio) and audio whose values are
    // not numbers or pass CustomSamples::maxPeak (damaged; `peak` then says how loud).
    CustomSamples::Problem keep (const juce::String& path, juce::MemoryBlock&& bytes, SampleFile& loaded, float* peak = nullptr);
    // Reads the file at `path` (CustomSamples::readFile) and keeps it; any problem of either.
    CustomSamples::Problem keepFile (const juce::String& path, SampleFile& loaded, float* peak = nullptr);

    // The kept sample whose bytes start at `data`, or null.
    Sample* find (const void* data) const;

    // Lets go of every sample whose bytes `isPlayed` says nothing plays, and of its decoded
    // audio in the bank (voices keep theirs by reference).
    void releaseUnplayed (const std::function<bool (const void* data)>& isPlayed);

    int size() const noexcept { return (int) samples.size(); }

private:
    SampleBank& bank;
    std::vector<std::unique_ptr<Sample>> samples;
};
