#pragma once

// Each track's sound: made from what the track plays (a built-in instrument from the shared
// library, the user's own file, or bytes that live for the whole run) on the track's key, and
// handed to the track's synthesiser in one step, the key it answers with it. A built-in
// instrument that is not decoded yet is asked of the process's loader; until it arrives the
// track keeps the sound it had. A replaced sound is kept until no voice plays it and let go of
// on the message thread (releaseRetired), so the audio thread never frees one, and nothing is
// freed or allocated under the synthesiser's lock, which the render takes.
//
// Every call takes the owner's lock (the one guarding the track table, which the audio thread
// never takes), except isReady. The loader thread runs at a lower priority: its "still wanted?"
// check reads only the waiting set, under that set's own small lock, and its delivery takes the
// owner's lock only when a track still waits for what arrived, so a preempted loader rarely
// holds up the thread that makes or restores an instance.

#include "BuiltInLibrary.h"
#include "CustomSampleStore.h"
#include "SoundLoader.h"
#include "Tracks.h"
#include "TrackVoice.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

class TrackSounds
{
public:
    static constexpr int numTracks = Tracks::numTracks;

    // What a track should play, as its owner's table says.
    struct Source
    {
        juce::String stem;        // a built-in instrument's name in the library, else empty
        CustomSample::Ptr custom; // else the user's file, or null
        SampleFile file;          // else bytes that live for the whole run, decoded on their own
        int key = 0;              // the key the sound answers
        bool silent = false;      // the track plays nothing (its file is missing)
    };
    // What a track plays, from its row: nothing while its custom file is missing, else its
    // custom sample, else the library's layers and takes of the catalogue instrument `code`
    // names when `file` is that instrument's file, else `file` alone.
    static Source sourceFor (const juce::String& code, SampleFile file, CustomSample::Ptr custom, int key, bool missing);

    // Asked with the owner's lock held.
    using SourceOf = std::function<Source (int track)>;

    // The tracks' synthesisers, their current sounds (the owner's storage), the pitch each
    // sound reads, and the key each track answers (written at every rebuild): arrays of
    // numTracks that outlive this.
    struct Parts
    {
        TrackSynthesiser* synths;
        TrackSound::Ptr* sounds;
        const std::atomic<int>* pitches;
        std::atomic<int>* keys;
    };

    // Where built-in instruments not decoded yet are decoded: by the process's loader thread
    // while the track keeps its sound, or at once on the thread that rebuilds (as a
    // command-line render wants: it has nothing else to do meanwhile).
    enum class Loading
    {
        inBackground,
        onAskingThread
    };

    TrackSounds (Parts parts, juce::CriticalSection& ownerLock, juce::AudioFormatManager& formats, SourceOf sourceOf, Loading loading);
    // From here on the loader hands nothing to these tracks (a hand-over running now is waited for).
    ~TrackSounds();

    // Makes the track's sound from its source now: publishes its key, then replaces its sound
    // unless the recordings and key stay as they are. A built-in instrument not decoded yet
    // makes the track wait for the loader; a sample that cannot be decoded keeps the sound it had.
    // Any thread but the audio thread.
    void rebuild (int track);

    // The rate sounds are made for: the recordings' own (0) until the host says its rate.
    // A new rate rebuilds every track.
    void setRate (double rate);
    double rate() const;

    // True when no track waits for its recordings. Any thread.
    bool isReady() const noexcept { return waiting.isEmpty(); }
    // Decodes on the calling thread what tracks still wait for, and returns once none waits.
    // Any thread but a real-time one; never with the owner's lock held.
    void waitUntilReady();

    // Lets go of the replaced sounds no voice plays any more, and of built-in recordings no
    // instance plays any more. Message thread (or, without one, the thread that rebuilds).
    void releaseRetired();
    // How many replaced sounds a voice may still hold.
    int numRetired() const;

private:
    void rebuild (int track, const LayeredSamples* arrived);
    // After a rebuild: releaseRetired where sounds may be freed; elsewhere the owner's timer does it.
    void releaseRetiredHere();
    void replace (int track, TrackSound::Ptr sound);
    // The loader's callbacks (loader thread).
    bool isWaitingFor (const juce::String& stem, double rate) const;
    void arrived (const juce::String& stem, double rate, const LayeredSamples& samples);

    const Parts tracks;
    juce::CriticalSection& lock;
    const SourceOf sourceOf;
    const Loading loading;
    double soundRate = 0.0;

    // What a track's built-in sound was made from: a rebuild that asks for the same instrument
    // at the same rate and key finds the sound it has without looking it up again.
    struct BuiltFrom
    {
        juce::String stem;
        double rate = 0.0;

        bool operator== (const BuiltFrom& o) const { return stem.isNotEmpty() && stem == o.stem && juce::exactlyEqual (rate, o.rate); }
    };
    BuiltFrom builtFrom[numTracks];

    juce::Array<TrackSound::Ptr> retired;                // replaced sounds, until no voice holds one
    DecodedSampleCache files;                            // bytes a track points at that are neither built in nor the user's
    juce::SharedResourcePointer<BuiltInLibrary> library; // one decoded library for every instance
    juce::SharedResourcePointer<SoundLoader> loader;     // one loader thread for every instance
    WaitingTracks<numTracks> waiting;
    std::unique_ptr<SoundLoader::Client> loaderClient; // gone first

    JUCE_DECLARE_NON_COPYABLE (TrackSounds)
};
