#pragma once

// The built-in recordings: the sample files linked into the binary, grouped per instrument into
// velocity layers of round-robin takes, decoded when an instrument is first asked for and
// resampled once per rate, in one copy that every instance of the process shares (hold it
// through juce::SharedResourcePointer<BuiltInLibrary>). Any thread but the audio thread; one
// thread decodes at a time, and a look-up (find) never waits for a decoding.

#include "InstrumentCatalogue.h"
#include "TrackVoice.h"

#include <vector>

// An instrument's files: takes by layer, softest layer first.
struct InstrumentFiles
{
    SampleFile takes[TakeChooser::maxLayers][TakeChooser::maxTakes];
    int numLayers = 0;
    int numTakes[TakeChooser::maxLayers] {};
};

// The files of the instrument whose stem is `stem`, among `files`: the takes
// "<stem>/<stem>-v<layer>-t<take>.flac" (or .wav), layers and takes ordered by their numbers
// (gaps closed; beyond TakeChooser's limits left out); without any, "<stem>.wav" or
// "<stem>.flac" alone as one layer of one take. No layer when nothing matches.
InstrumentFiles findInstrumentFiles (const juce::String& stem, const NamedSampleFile* files, int numFiles);

// findInstrumentFiles over the linked files, grouped once for the whole run.
const InstrumentFiles& linkedInstrumentFiles (const juce::String& stem);

class BuiltInLibrary
{
public:
    // The level every built-in recording plays at, relative to its file: the files keep each
    // family's loudness target, and the whole library sits this much lower so that a kit's
    // groove, every track playing at once, keeps its true peak below -1 dBTP. One amount for
    // every family, so their relations stay as measured. Files put in front (useFiles) play
    // as they are.
    static constexpr float libraryGainDb = -2.5f;
    static float libraryGain() noexcept { return juce::Decibels::decibelsToGain (libraryGainDb); }

    BuiltInLibrary();

    // The instrument's recordings at `rate` (0: their own rates); invalid when a file does not
    // decode or the stem has none. Decodes and resamples on the first request only.
    LayeredSamples get (const juce::String& stem, double rate);

    // What get() would return if every recording is decoded at `rate` already, else invalid.
    // Never decodes, and never waits for a decoding on another thread.
    LayeredSamples find (const juce::String& stem, double rate) const;

    // Lets go of the decoded audio nothing but the library holds any more (an instrument no
    // instance plays now), so the process keeps only what its instances use.
    void releaseUnused();

    // Files that stand in front of the linked ones: an instrument with files here is played
    // from them alone. Tests give a small library of their own this way; the bytes must live
    // until the next call. An empty list goes back to the linked files alone.
    void useFiles (std::vector<NamedSampleFile> files);

private:
    // The files of the instrument, those in front first (then `inFrontFiles` is set). Under lock.
    InstrumentFiles filesOf (const juce::String& stem, bool* inFrontFiles = nullptr) const;

    juce::CriticalSection decoding; // held by the one get() that decodes; formats is its own
    juce::CriticalSection lock;     // held only briefly: the bank and the files in front
    juce::AudioFormatManager formats;
    DecodedSampleCache bank { formats };
    std::vector<NamedSampleFile> inFront;
};
