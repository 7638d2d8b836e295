#pragma once

// What a track plays: a recording decoded once and shared, a sound that answers to one key,
// and a voice that plays it like a one-shot sampler (gain velocity/127, no attack, 2 s
// release, linear interpolation). The sound's root note is its key minus the track's pitch
// as the render last saw it, read when a note starts, so a pitch change needs no rebuild and
// hits already sounding keep their pitch.

#include "InstrumentCatalogue.h"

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

    static constexpr double maxSeconds = 10.0;

    // Decodes a complete audio file image without copying it first. Null when no format of
    // the manager reads it. At most maxSeconds of audio is kept.
    static Ptr decode (juce::AudioFormatManager& formats, SampleFile file);

    // The same recording at another sample rate, band-limited and aligned so that it starts
    // where the original does; null if the resampler fails. The original itself when the
    // rates match.
    static Ptr resample (const Ptr& source, double targetRate);

    const juce::AudioBuffer<float>& audio() const noexcept { return data; }
    int length() const noexcept { return numSamples; } // without the padding after the end
    double sourceSampleRate() const noexcept { return rate; }

private:
    DecodedSample (int channels, int samples, double sampleRate);

    juce::AudioBuffer<float> data;
    int numSamples;
    double rate;
};

// Decodes each file once, keeps it resampled to the rate the plug-in plays at, and hands out
// the shared result. Never on the audio thread.
class SampleBank
{
public:
    explicit SampleBank (juce::AudioFormatManager& f) : formats (f) {}

    // The file's audio at `rate` (0: at its own rate); null when it cannot be decoded.
    DecodedSample::Ptr get (SampleFile file, double rate = 0.0);
    // Drops a file's decoded audio (its bytes are about to be freed).
    void forget (SampleFile file) { decoded.erase ({ file.data, file.size }); }

private:
    struct Entry
    {
        DecodedSample::Ptr original, atRate;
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

    bool appliesToNote (int midiNoteNumber) override { return midiNoteNumber == key; }
    bool appliesToChannel (int) override { return true; }

    const juce::String& getName() const noexcept { return name; }
    int getKey() const noexcept { return key; }
    int getRootNote() const noexcept { return key - pitch.load (std::memory_order_relaxed); }
    const DecodedSample& getSample() const noexcept { return *sample; }

private:
    const juce::String name { "Voice" };
    const DecodedSample::Ptr sample;
    const int key;
    const std::atomic<int>& pitch;
};

// A synthesiser whose one sound can be replaced (or removed, with null) in a single step
// under its own lock, so the render sees the old sound or the new one, and nothing is
// allocated or freed while the lock is held.
class TrackSynthesiser : public juce::Synthesiser
{
public:
    void replaceSound (juce::SynthesiserSound::Ptr sound);

protected:
    // When every voice is busy, a new hit takes the oldest voice whose key is up (a hit
    // already released), else the oldest. The framework's own choice (8.0.6) empties its
    // list with Array::clear, which frees the storage reserved for it, so every steal
    // allocates again; this one allocates nothing. Audio thread.
    juce::SynthesiserVoice* findVoiceToSteal (juce::SynthesiserSound*, int midiChannel, int midiNoteNumber) const override;
};

// Audio thread, except construction.
class TrackVoice : public juce::SynthesiserVoice
{
public:
    static constexpr float releaseSeconds = 2.0f;

    bool canPlaySound (juce::SynthesiserSound*) override;
    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound*, int pitchWheel) override;
    void stopNote (float velocity, bool allowTailOff) override;
    void pitchWheelMoved (int) override {}
    void controllerMoved (int, int) override {}
    void renderNextBlock (juce::AudioBuffer<float>&, int startSample, int numSamples) override;
    using juce::SynthesiserVoice::renderNextBlock;

private:
    template <bool stereoIn, bool stereoOut>
    int renderSpan (juce::AudioBuffer<float>& output, int startSample, int numSamples);

    const DecodedSample* playing = nullptr; // kept alive by the voice's own reference to the sound
    double pitchRatio = 0.0;
    bool unitRatio = false; // the recording plays at its own speed: no interpolation needed
    float gain = 0.0f;

    // Where the voice is, counted in output samples since the note started. Every sample's
    // read position and level are computed from this count alone, so the output does not
    // depend on how the host splits the audio into blocks.
    juce::int64 played = 0;
    juce::int64 lastSample = 0;  // the last output sample that still reads the recording

    // The envelope of a one-shot: full level from the first sample (no attack), then, once
    // released, a straight fall to silence over releaseSeconds, as the framework's ADSR does.
    static constexpr juce::int64 notReleased = std::numeric_limits<juce::int64>::max();
    juce::int64 releasedAt = notReleased;
    float releaseStep = 0.0f; // level lost per sample after the release
};
