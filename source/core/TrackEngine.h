#pragma once

// The render of the eight tracks: each track's synthesiser plays its notes of the block (its
// key rewritten by its velocity rule, muted or not, choked by the hits of other tracks), the
// effect tracks (3 to 6) go through their high-pass, low-pass and reverb, and every track is
// panned into the main mix or onto its own bus. The engine knows nothing of host parameters or
// of a processor: each block it is given the merged MIDI and a Snapshot of the values to play
// with, so it can be driven and tested with plain buffers.
//
// prepare and setRouting: message thread (or whatever thread prepares), never while a render
// runs; prepare allocates. render: audio thread; allocates nothing, waits on no lock but a
// synthesiser's sound swap, which only exchanges pointers.

#include "ChokeGroups.h"
#include "EffectFilter.h"
#include "EffectReverbs.h"
#include "MidiRewrite.h"
#include "PlayingStyle.h"
#include "TrackBuses.h"
#include "TrackVoice.h"
#include "Tracks.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

class TrackEngine
{
public:
    static constexpr int numTracks = Tracks::numTracks;
    static constexpr int numEffectTracks = 4;
    static constexpr int firstEffectTrack = 2; // track 3
    static constexpr int voicesPerTrack = 3;

    // What one block plays with, read once from the parameters and the track settings.
    struct Snapshot
    {
        int key[numTracks] {};      // the chosen key, used while a track has no sound yet
        float volume[numTracks] {}; // 0 to 1
        float pan[numTracks] {};    // 0 (left) to 1 (right)
        int pitch[numTracks] {};    // semitones
        bool muted[numTracks] {};
        int choke[numTracks] {}; // ChokeGroups setting
        PlayingStyle::Track playing[numTracks] {};

        bool effectOn[numEffectTracks] {}; // tracks 3 to 6
        bool highPassOn = false, lowPassOn = false, reverbOn = false;
        float highPassHz = 50.0f, lowPassHz = 10.0f, reverbAmount = 0.0f;
        float master = 1.0f;
    };

    TrackEngine();

    // Sizes the work buffers for blocks of up to maxBlock samples (longer ones are rendered in
    // sections of that size), tunes the synthesisers, filters and reverbs for the rate, and
    // starts from silence: no hit, filter memory or reverb tail carries over, and every track's
    // choice of takes starts again from its seed.
    void prepare (double sampleRate, int maxBlock);

    // Where each track sounds: the first channel of its own bus, or -1 for the main mix. With
    // busesAreCopies (LV2, whose hosts see every bus) a track bus carries a copy and the track
    // stays in the main mix too.
    void setRouting (const TrackBuses::Routing& routing, bool busesAreCopies);

    // Renders the block into `buffer` (cleared first) from the merged MIDI `midi`, whose events
    // lie within the block, then applies the master level. Audio thread.
    void render (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, const Snapshot& snapshot);

    // How long the output may go on after the last note: the longest hit a track can play now
    // (slower by a downward pitch; the longest any hit can have while `soundsKnown` is false),
    // then the reverb ringing out. Any thread.
    double tailSeconds (const Snapshot& snapshot, bool soundsKnown) const;

    // The effect tracks' reverb settings; the wet level follows each block's reverb amount.
    const juce::Reverb::Parameters& reverbSettings() const noexcept { return reverbParams; }
    // The longest section rendered at once (the prepared block size).
    int sectionSize() const noexcept { return workBuffer.getNumSamples(); }
    // The rate the host prepared the render for; 0 before the first prepare.
    double sampleRate() const noexcept { return sectionSize() > 0 ? rate : 0.0; }
    // True while effect track k's effects do no work: its input has been silent and what its
    // filters and reverb still held has died away. Audio thread (tests read it between renders).
    bool isEffectAsleep (int k) const noexcept { return asleep[k]; }

    // The tracks' synthesisers, three voices each; their sounds are set from outside.
    TrackSynthesiser synths[numTracks];
    // Each track's pitch as the render last applied it at an unmuted note-on; a sound's root
    // note follows it.
    std::atomic<int> lastPitch[numTracks];

private:
    void renderSection (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, const Snapshot& s, int start, int length);
    void renderTrack (int t, const juce::MidiBuffer& midi, const Snapshot& s, juce::AudioBuffer<float>& target, int start, int length);
    void applyEffects (const Snapshot& s, int length);
    void panAndMix (int t, float pan, juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& buffer, int start, int length);
    // Whether effect track k's effects rest for this section; wakes them when they must run.
    bool rests (int k, bool silentInput, bool reverbOn) noexcept;

    double rate = 44100.0;
    juce::AudioBuffer<float> workBuffer;
    juce::AudioBuffer<float> effectBuffers[numEffectTracks]; // sized like workBuffer
    juce::MidiBuffer trackMidi;                              // reserved in advance

    // What the render reads once per section: every track's note rule and choke setting.
    TrackNoteRule sectionRules[numTracks] {};
    ChokeGroups::Settings sectionChoke {};
    int chokeFadeSamples = 1;

    std::atomic<int> busChannel[numTracks];
    std::atomic<bool> busesAreCopies { false };

    EffectFilter fxFilter[16]; // per effect track k: high-pass at 2k, low-pass at 2k + 1; right channel 8 further
    EffectReverbs fxReverb;
    juce::Reverb::Parameters reverbParams;

    // The rate and cutoff each effect track's filters were last designed for: a block whose
    // settings have not moved keeps its coefficients instead of designing them again.
    struct FilterDesign
    {
        double rate = 0.0, hz = 0.0;

        // Exactly the same values: any change, however small, gets a new design.
        bool isFor (double r, double h) const noexcept { return ! (rate < r || rate > r || hz < h || hz > h); }
    };
    FilterDesign highPassDesign[numEffectTracks], lowPassDesign[numEffectTracks];

    // Resting effects: how many samples each effect track's output has stayed below the
    // threshold with silent input, and whether its effects are resting.
    int quietSamples[numEffectTracks] {};
    int sleepAfterSamples = 1;
    bool asleep[numEffectTracks] {};
    bool reverbCleared[numEffectTracks] {}; // its reverb was cleared when it fell asleep

    JUCE_DECLARE_NON_COPYABLE (TrackEngine)
};
