#pragma once

// The built-in recordings: the sample files linked into the binary, grouped per instrument into
// velocity layers of round-robin takes, decoded when an instrument is first asked for and
// resampled once per rate, in one copy that every instance of the process shares (hold it
// through juce::SharedResourcePointer<BuiltInLibrary>). Any thread but the audio thread; one
// thread decodes at a time, and a look-up (find) never waits for a decoding.

#include "InstrumentCatalogue.h"
#include "TrackVoice.h"

#include <map>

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

// Every instrument among `files`, by stem: a file "<stem>/..." or "<stem>.<extension>" belongs
// to the instrument <stem>, grouped as findInstrumentFiles groups it.
std::map<juce::String, InstrumentFiles> groupInstrumentFiles (const NamedSampleFile* files, int numFiles);

// findInstrumentFiles over the linked files, grouped once for the whole run.
const InstrumentFiles& linkedInstrumentFiles (const juce::String& stem);

class BuiltInLibrary
{
public:
    // The level every built-in recording plays at, relative to its file: the files keep each
    // family's loudness target, and the whole library sits this much lower so that a kit's
    // groove, every track playing at once, keeps its true peak below -1 dBTP. One amount for
    // every family, so their relations stay as measured.
    static constexpr float libraryGainDb = -2.5f;
    static float libraryGain() noexcept { return juce::Decibels::decibelsToGain (libraryGainDb); }

    // The library of the files linked into the binary.
    BuiltInLibrary();
    // A library of the instruments in `files`, whose bytes must outlive it.
    BuiltInLibrary (const NamedSampleFile* files, int numFiles);

    // The instrument's recordings at `rate` (0: their own rates); invalid when a file does not
    // decode or the stem has none. Decodes and resamples on the first request only.
    LayeredSamples get (const juce::String& stem, double rate);

    // What get() would return if every recording is decoded at `rate` already, else invalid.
    // Never decodes, and never waits for a decoding on another thread.
    LayeredSamples find (const juce::String& stem, double rate) const;

    // Lets go of the decoded audio nothing but the library holds any more (an instrument no
    // instance plays now), so the process keeps only what its instances use.
    void releaseUnused();

private:
    // The instrument's files; no layer for a stem the library does not have.
    const InstrumentFiles& filesOf (const juce::String& stem) const;

    const std::map<juce::String, InstrumentFiles> instruments; // never changes: read without a lock
    juce::CriticalSection decoding;                            // held by the one get() that decodes; formats is its own
    juce::CriticalSection lock;                                // held only briefly: the bank
    juce::AudioFormatManager formats;
    DecodedSampleCache bank { formats };
};
