#pragma once

// The MIDI each track's synthesiser receives: the block's events with every note-on for the
// track's key passed through the track's velocity curve and scaled by its own volume, or turned
// into velocity 0 (a release) when the track is muted. Audio thread; never allocates.

#include "PlayingStyle.h"

#include <juce_audio_basics/juce_audio_basics.h>

struct TrackNoteRule
{
    int key;
    bool muted;
    float volume;
    int curve = PlayingStyle::linear;
    int minimum = 0;
};

// The velocity a note-on plays the track at before its volume: the incoming one through the
// track's curve (unchanged on Linear with minimum 0).
inline juce::uint8 curvedVelocity (juce::uint8 velocity, const TrackNoteRule& rule) noexcept
{
    return PlayingStyle::curvedVelocity (velocity, rule.curve, rule.minimum);
}

// Velocity of a note-on for the track: the curved velocity times the volume, in single
// precision, truncated toward zero; 0 when muted.
inline juce::uint8 rewrittenVelocity (juce::uint8 velocity, const TrackNoteRule& rule) noexcept
{
    if (rule.muted)
        return 0;

    return (juce::uint8) (int) ((float) curvedVelocity (velocity, rule) * juce::jlimit (0.0f, 1.0f, rule.volume));
}

// The space every MIDI buffer of the render reserves: about 40 000 three-byte events.
inline constexpr int reservedMidiBytes = 1 << 18;

// True when `out`, reserved with reservedMidiBytes, can take an event of this size without growing.
inline bool hasRoomFor (const juce::MidiBuffer& out, int numBytes) noexcept
{
    constexpr int headerBytes = (int) (sizeof (juce::int32) + sizeof (juce::uint16));
    return out.data.size() + headerBytes + numBytes <= reservedMidiBytes;
}

// The velocities a host sent for the note-ons a rewrite passed on with a velocity above 0, in
// their order (for the track's own key, after its velocity curve): the rewritten velocity sets
// a hit's level, this one its layer, so the track's volume never changes the timbre while its
// curve shapes both. Fixed size; audio thread.
struct HostVelocities
{
    static constexpr int capacity = 2048;

    juce::uint8 values[capacity];
    int count = 0;
    int taken = 0;

    void clear() noexcept { count = taken = 0; }
    void add (juce::uint8 velocity) noexcept
    {
        if (count < capacity)
            values[count++] = velocity;
    }
    // The host velocity of the next note-on, or `fallback` when no more were recorded.
    int next (int fallback) noexcept { return taken < count ? values[taken++] : fallback; }
};

// Copies the events of `in` at positions [start, start + length) into `out` (cleared first),
// moved to start at 0, rewriting the note-ons for rule.key. Events longer than 8 bytes
// (system exclusive) are left out: no synthesiser uses them, and copying them into a message
// would allocate; so are malformed channel messages (no status byte, too short, a data byte
// of 128 or more). Events that do not fit into `out`'s reserved space are dropped.
// Returns true when an unmuted note-on for the key was among them.
bool rewriteTrackMidi (const juce::MidiBuffer& in, juce::MidiBuffer& out, int start, int length, const TrackNoteRule& rule) noexcept;
// The same, recording into `velocities` (cleared first) the host's velocity of every note-on
// it passes on with a velocity above 0, for any key, in order.
bool rewriteTrackMidi (const juce::MidiBuffer& in, juce::MidiBuffer& out, int start, int length, const TrackNoteRule& rule,
                       HostVelocities& velocities) noexcept;

// Copies the events of `in` into `out` (cleared first) the same way, without rewriting. An
// event a host placed at or after the block's end is played at its last sample, and one
// before its start at its first, as the framework's synthesiser would: a hit is late by a
// sample or two, never lost.
void copyPlayableMidi (const juce::MidiBuffer& in, juce::MidiBuffer& out, int numSamples) noexcept;
