#pragma once

// The user's own sample files as tracks play them. A track holds its sample by reference count:
// the file's path and bytes, its decoded audio (at the file's rate and at each rate a track asked
// for) and, once a track keeps it in the session, its packed form. The store keeps each file
// once (the same path with the same bytes is one sample, however many tracks play it) and lets
// go of a sample once no track holds it. Never the audio thread; the owner's lock guards both.

#include "CustomSampleFiles.h"
#include "TrackVoice.h"

class CustomSample : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<CustomSample>;

    const juce::String path;
    const juce::MemoryBlock bytes; // the file image as read
    juce::MemoryBlock packed;      // its compressed form, once a track keeps it in the session

    SampleFile file() const noexcept { return { bytes.getData(), (int) bytes.getSize() }; }
    // The decoded audio as the file has it.
    const DecodedSample& decoded() const noexcept { return *original; }
    // The audio at `rate` (0: the file's own), resampled once per rate; null when resampling fails.
    DecodedSample::Ptr atRate (double rate);

private:
    friend class CustomSampleStore;
    CustomSample (const juce::String& filePath, juce::MemoryBlock&& fileBytes, DecodedSample::Ptr decodedAudio);

    DecodedSample::Ptr original;
    juce::Array<DecodedSample::Ptr> resampled;
};

class CustomSampleStore
{
public:
    explicit CustomSampleStore (juce::AudioFormatManager& decoders) : formats (decoders) {}

    // Keeps a file image read from `path` (or unpacked from a session), or finds the same path
    // with the same bytes kept already, and gives the sample. Refuses bytes that do not decode
    // (notAudio) and audio whose values are not numbers or pass CustomSampleFiles::maxPeak
    // (damaged; `peak` then says how loud).
    CustomSampleFiles::Problem keep (const juce::String& path, juce::MemoryBlock&& bytes, CustomSample::Ptr& kept, float* peak = nullptr);
    // Reads the file at `path` (CustomSampleFiles::readFile) and keeps it; any problem of either.
    CustomSampleFiles::Problem keepFile (const juce::String& path, CustomSample::Ptr& kept, float* peak = nullptr);

    // A session's custom sample: from the session's own packed copy of its audio when that
    // unpacks and decodes (the sample then keeps the packed form, and `fromSession` is set),
    // else from its file at `path`; any problem of reading the file.
    CustomSampleFiles::Problem restore (const juce::String& path, const juce::MemoryBlock& packed, CustomSample::Ptr& kept, bool& fromSession,
                                        float* peak = nullptr);

    // Lets go of every sample that nothing but the store holds, and of resampled copies that
    // nothing but their sample holds (voices keep the audio they play by reference).
    void releaseUnused();

    // How many files the store keeps.
    int size() const noexcept { return samples.size(); }

private:
    juce::AudioFormatManager& formats;
    juce::ReferenceCountedArray<CustomSample> samples;
};
