#pragma once

// What a track plays: recordings decoded once and shared, a sound that answers to one key,
// and a voice that plays it like a one-shot sampler (gain velocity/127, no attack, 2 s
// release, linear interpolation). The sound's root note is its key minus the track's pitch
// as the render last saw it, read when a note starts, so a pitch change needs no rebuild and
// hits already sounding keep their pitch. An instrument may have velocity layers of
// round-robin takes: the track's synthesiser chooses one for each hit from the velocity the
// host sent (see TakeChooser), and its voice plays that one.

#include "InstrumentCatalogue.h"
#include "MidiRewrite.h"
#include "TakeChooser.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <limits>
#include <map>

// A decoded recording: immutable once made, shared by reference count.
class DecodedSample : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<DecodedSample>;

    static constexpr double minSampleRate = 1000.0, maxSampleRate = 768000.0; // files outside are refused
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    // Fuzzing builds keep a fortieth, and no more frames than that is at 48 kHz: the same
    // decoding runs on each input, but a header that claims a long file or a high rate no
    // longer spends most of the run allocating and clearing audio.
    static constexpr double maxSeconds = 0.25;
    static constexpr double maxFrames = maxSeconds * 48000.0;
#else
    static constexpr double maxSeconds = 10.0;
    static constexpr double maxFrames = maxSeconds * maxSampleRate; // no limit beyond maxSeconds
#endif

    // Decodes a complete audio file image without copying it first. Null when no format of
    // the manager reads it or its rate is outside minSampleRate to maxSampleRate. At most
    // maxSeconds of audio is kept; values that are not finite numbers become silence. The audio
    // is scaled by `gain` as it is decoded.
    static Ptr decode (juce::AudioFormatManager& formats, SampleFile file, float gain = 1.0f);

    // The same recording at another sample rate, band-limited and aligned so that it starts
    // where the original does; null if the resampler fails. The original itself when the
    // rates match.
    static Ptr resample (const Ptr& source, double targetRate);

    const juce::AudioBuffer<float>& audio() const noexcept { return data; }
    int length() const noexcept { return numSamples; } // without the padding after the end
    double sourceSampleRate() const noexcept { return rate; }

    // What decoding found in the file: how long its audio is, which may be more than was kept
    // (maxSeconds), and the largest magnitude of its values before they were limited
    // (infinite when a value is not a number).
    double fileSeconds() const noexcept { return (double) fileLength / rate; }
    bool isTrimmed() const noexcept { return fileLength > numSamples; }
    float filePeak() const noexcept { return peak; }

private:
    DecodedSample (int channels, int samples, double sampleRate);

    juce::AudioBuffer<float> data;
    int numSamples;
    double rate;
    juce::int64 fileLength = numSamples;
    float peak = 0.0f;
};

// The recordings of one instrument: its takes by layer, softest layer first. A custom sample
// is one layer of one take.
struct LayeredSamples
{
    DecodedSample::Ptr takes[TakeChooser::maxLayers][TakeChooser::maxTakes];
    int numLayers = 0;
    int numTakes[TakeChooser::maxLayers] {};

    static LayeredSamples single (DecodedSample::Ptr sample);

    // At least one layer, and every take counted is there.
    bool isValid() const noexcept;

    // The same recordings in the same places.
    bool operator== (const LayeredSamples& other) const noexcept;
};

// Decodes each file once, keeps it resampled to each rate it was asked for, and hands out the
// shared result. Never on the audio thread.
class DecodedSampleCache
{
public:
    explicit DecodedSampleCache (juce::AudioFormatManager& f) : formats (f) {}

    // The file's audio at `rate` (0: at its own rate); null when it cannot be decoded.
    DecodedSample::Ptr get (SampleFile file, double rate = 0.0);
    // What get() would return if it has it already, else null: a look-up that never decodes.
    DecodedSample::Ptr find (SampleFile file, double rate = 0.0) const;
    // Holds audio decoded (and resampled to `atRate`, which may be the original itself) outside
    // the bank, as get() would have held it.
    void keep (SampleFile file, DecodedSample::Ptr original, DecodedSample::Ptr atRate);
    // Drops the decoded audio that nothing outside the bank holds; it is decoded again when asked for.
    void releaseUnused();

private:
    struct Entry
    {
        DecodedSample::Ptr original;             // null once let go while a resampled copy is in use
        juce::Array<DecodedSample::Ptr> atRates; // one per rate asked for, so none is resampled twice
    };

    juce::AudioFormatManager& formats;
    std::map<std::pair<const void*, int>, Entry> decoded;
};

class TrackSound : public juce::SynthesiserSound
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<TrackSound>;

    // pitch: the track's pitch in semitones as the render last applied it; outlives the sound.
    TrackSound (DecodedSample::Ptr sample, int key, const std::atomic<int>& pitch);
    // An instrument with layers and takes; `samples` must be valid.
    TrackSound (LayeredSamples samples, int key, const std::atomic<int>& pitch);

    bool appliesToNote (int midiNoteNumber) override { return midiNoteNumber == key; }
    bool appliesToChannel (int) override { return true; }

    const juce::String& getName() const noexcept { return name; }
    int getKey() const noexcept { return key; }
    int getRootNote() const noexcept { return key - pitch.load (std::memory_order_relaxed); }
    // The loudest layer's first take: what a single recording plays.
    const DecodedSample& getSample() const noexcept { return getSample (layers.numLayers - 1, 0); }
    // A take of a layer; out-of-range numbers are brought into range.
    const DecodedSample& getSample (int layer, int take) const noexcept;
    int getNumLayers() const noexcept { return layers.numLayers; }
    int getNumTakes (int layer) const noexcept;

    // True when a sound made of these recordings on this key would play exactly as this one.
    bool plays (const LayeredSamples& samples, int onKey) const noexcept { return key == onKey && layers == samples; }

private:
    const juce::String name { "Voice" };
    const LayeredSamples layers;
    const int key;
    const std::atomic<int>& pitch;
};

// A synthesiser whose one sound can be replaced (or removed, with null) in a single step
// under its own lock, so the render sees the old sound or the new one, and nothing is
// allocated or freed while the lock is held.
class TrackSynthesiser : public juce::Synthesiser
{
public:
    // Hands `sound` over by pointer: allocation happens before the lock, and the reference to
    // the old sound is dropped after it (its owner keeps it until no voice plays it).
    void replaceSound (juce::SynthesiserSound::Ptr sound);

    // The key the current sound answers, or -1 without one: it changes with the sound, in the
    // same step. Any thread; read under renderLock() to match the sound that plays.
    int soundKey() const noexcept { return currentKey.load (std::memory_order_relaxed); }
    // The lock the render holds while it starts and plays hits; a sound swap holds it only to
    // exchange two pointers.
    const juce::CriticalSection& renderLock() const noexcept { return lock; }

    // The longest recording the current sound can play, in seconds at its own pitch (0 without
    // a sound). Any thread.
    double longestHitSeconds() const noexcept { return longestHit.load (std::memory_order_relaxed); }

    // The recording a hit plays: a layer and a take of the track's sound.
    struct Hit
    {
        int layer = 0, take = 0;
    };

    // Filled by the MIDI rewrite of each section with the velocities the host sent for the
    // note-ons it passes on; each note-on the synthesiser receives takes the next one to choose
    // its layer. When none was recorded, the velocity received (rewritten) stands in. Audio thread.
    HostVelocities hostVelocities;

    // Starts the choice of takes again from `seed`, nothing remembered: the same notes after
    // the same reset play the same takes. Called when the plug-in is prepared, not while it renders.
    void resetTakes (std::uint32_t seed) noexcept;

    // Chooses the hit's layer and take, then starts it as the framework does. Audio thread.
    void noteOn (int midiChannel, int midiNoteNumber, float velocity) override;

    // The choice made for the note being started; its voice reads it. Audio thread.
    const Hit& currentHit() const noexcept { return hit; }

    // Fades out every hit sounding now over fadeSamples (a choke); hits that start later are
    // not touched. Audio thread, between renders; allocates nothing.
    void chokeSounding (int fadeSamples) noexcept;

    // How the track's voices answer the pitch wheel (± bendRange semitones) and pressure (when
    // pressureMute is on, pressure on the track's key damps its ringing hits). Set by the render
    // before each section. Audio thread.
    void setPlaying (int bendRange, bool pressureMute) noexcept
    {
        bend = bendRange;
        pressureMutes = pressureMute;
    }
    int bendRange() const noexcept { return bend; }

    // Pressure mutes: polyphonic aftertouch on the track's key, or channel pressure on a
    // channel where the track's key is held, fades every ringing hit of the track over the
    // time the pressure calls for (PlayingStyle::pressureFadeSamples). Audio thread.
    void handleAftertouch (int midiChannel, int midiNoteNumber, int value) override;
    void handleChannelPressure (int midiChannel, int value) override;

protected:
    // When every voice is busy, a new hit takes the oldest voice whose key is up (a hit
    // already released), else the oldest. The framework's own choice (8.0.6) empties its
    // list with Array::clear, which frees the storage reserved for it, so every steal
    // allocates again; this one allocates nothing. Audio thread.
    juce::SynthesiserVoice* findVoiceToSteal (juce::SynthesiserSound*, int midiChannel, int midiNoteNumber) const override;

private:
    TrackSound* current = nullptr;      // the one sound, when it is a TrackSound; under the lock
    std::atomic<int> currentKey { -1 }; // current's key; written under the lock
    std::atomic<double> longestHit { 0.0 };
    TakeChooser chooser;
    Hit hit;
    int bend = 2;
    bool pressureMutes = false;
};

// Audio thread, except construction.
class TrackVoice : public juce::SynthesiserVoice
{
public:
    static constexpr float releaseSeconds = 2.0f;

    // A voice without a synthesiser of ours plays the loudest layer's first take.
    TrackVoice() = default;
    // A voice of `owner` plays the layer and take it chose for each hit; owner outlives the voice.
    explicit TrackVoice (const TrackSynthesiser& owner) : synth (&owner) {}

    bool canPlaySound (juce::SynthesiserSound*) override;
    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound*, int pitchWheel) override;
    void stopNote (float velocity, bool allowTailOff) override;
    // The pitch wheel bends the hit, ringing or new, by up to the track's bend range on top of
    // its pitch; the bend glides to each new wheel position over bendGlideSeconds, sample by
    // sample, so a moving wheel makes no steps.
    void pitchWheelMoved (int newPitchWheelValue) override;
    static constexpr double bendGlideSeconds = 0.005;
    void controllerMoved (int, int) override {}
    void renderNextBlock (juce::AudioBuffer<float>&, int startSample, int numSamples) override;
    using juce::SynthesiserVoice::renderNextBlock;

    // Fades the hit out from where it is now to silence over fadeSamples, on top of any
    // release, then frees the voice. A hit already fading keeps its shorter remaining fade.
    void choke (int fadeSamples) noexcept;

private:
    template <bool stereoIn, bool stereoOut>
    int renderSpan (juce::AudioBuffer<float>& output, int startSample, int numSamples);
    // The same for a bent hit: the read position advances by the bent speed of each sample.
    int renderBent (juce::AudioBuffer<float>& output, int startSample, int numSamples);
    // The hit's level at an output sample (counted since the note started), envelope included.
    float levelAt (juce::int64 at) const noexcept;
    // The bend the wheel and the track's range ask for now, in semitones.
    double targetBend() const noexcept;

    const TrackSynthesiser* synth = nullptr;
    const DecodedSample* playing = nullptr; // kept alive by the voice's own reference to the sound
    double pitchRatio = 0.0;
    bool unitRatio = false; // the recording plays at its own speed: no interpolation needed
    float gain = 0.0f;

    // Where the voice is, counted in output samples since the note started. Every sample's
    // read position and level are computed from this count alone, so the output does not
    // depend on how the host splits the audio into blocks.
    juce::int64 played = 0;
    juce::int64 lastSample = 0; // the last output sample that still reads the recording

    // The envelope of a one-shot: full level from the first sample (no attack), then, once
    // released, a straight fall to silence over releaseSeconds, as the framework's ADSR does.
    static constexpr juce::int64 notReleased = std::numeric_limits<juce::int64>::max();
    juce::int64 releasedAt = notReleased;
    float releaseStep = 0.0f; // level lost per sample after the release

    // A choke: from chokedAt on, the level falls by chokeStep of itself per sample, reaching
    // silence after chokeLength samples.
    juce::int64 chokedAt = notReleased;
    int chokeLength = 0;
    float chokeStep = 0.0f;

    // Pitch bend. Until the wheel first moves from the centre during the hit, the read position
    // is played × pitchRatio; from then on it is carried from sample to sample (bent), as the
    // speed changes.
    int wheel = 8192;
    bool bent = false;
    double readPosition = 0.0;
    double bendNow = 0.0, bendTarget = 0.0, bendStep = 0.0; // semitones, and per sample of glide
    double bentRatio = 1.0;                                 // pitchRatio at bendNow
};
