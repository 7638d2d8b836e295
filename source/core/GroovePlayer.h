#pragma once

// Plays one groove in time: block by block it adds the groove's note-ons (channel 10, on the
// tracks' current keys) to a MIDI buffer at the exact sample each falls on. With a host
// transport it follows the host's position, tempo and meter: it starts on the next bar line,
// loops the groove's length from there, follows tempo changes, jumps and loops of the host, and
// is silent while the host stands still. Without one (the Standalone app) it runs at its own
// tempo from the moment it is started. A newly chosen groove takes over at the next bar line.
//
// The message thread chooses the groove, starts and stops it and sets its own tempo (relaxed
// atomics); the audio thread calls renderBlock, which never allocates.

#include "GrooveNotation.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>

// What the player needs to know of the host's transport for one block.
struct GrooveTransport
{
    bool hostTransport = false; // the host gives a musical position (quarter notes and tempo)
    bool playing = false;
    double ppq = 0.0; // position of the block's first sample, in quarter notes
    double bpm = 120.0;
    bool hasBarStart = false;
    double barStartPpq = 0.0; // the last bar line at or before ppq
    int numerator = 4, denominator = 4;

    // From a play head's answer; no answer, or one without a position in quarter notes or a
    // tempo, is no host transport. Audio thread; no allocation.
    static GrooveTransport fromPosition (const juce::Optional<juce::AudioPlayHead::PositionInfo>& position) noexcept;
};

class GroovePlayer
{
public:
    using Keys = std::array<int, GrooveNotation::numTracks>;

    // Message thread. The groove must outlive its use (the shipped grooves live for the run).
    void setGroove (const GrooveNotation::Groove* groove) noexcept { chosen.store (groove, std::memory_order_relaxed); }
    const GrooveNotation::Groove* getGroove() const noexcept { return chosen.load (std::memory_order_relaxed); }
    void setPlaying (bool shouldPlay) noexcept { playRequested.store (shouldPlay, std::memory_order_relaxed); }
    bool isPlaying() const noexcept { return playRequested.load (std::memory_order_relaxed); }
    // The tempo without a host transport, limited to minTempo … maxTempo.
    void setOwnTempo (double bpm) noexcept;
    double getOwnTempo() const noexcept { return ownTempo.load (std::memory_order_relaxed); }
    // True when the last block followed a host's transport (the window shows the host's tempo).
    bool followsHost() const noexcept { return followingHost.load (std::memory_order_relaxed); }

    static constexpr double minTempo = 30.0, maxTempo = 300.0, defaultOwnTempo = 100.0;

    // Adds this block's note-ons to `out`, at sample offsets 0 … numSamples - 1, for a block at
    // `sampleRate`. Events that do not fit into out's reserved space (reservedMidiBytes) are
    // left out. Audio thread.
    void renderBlock (const GrooveTransport& transport, int numSamples, double sampleRate, const Keys& keys,
                      juce::MidiBuffer& out) noexcept;

private:
    struct Timeline
    {
        double ppq, bpm, barLength, lastBar;
    };

    void emit (const GrooveNotation::Groove& groove, double anchor, double from, double to, double p0, double samplesPerBeat,
               int numSamples, const Keys& keys, juce::MidiBuffer& out) noexcept;

    std::atomic<const GrooveNotation::Groove*> chosen { nullptr };
    std::atomic<bool> playRequested { false };
    std::atomic<double> ownTempo { defaultOwnTempo };
    std::atomic<bool> followingHost { false };

    // Audio thread only.
    bool running = false;
    bool runningOnHost = false;
    const GrooveNotation::Groove* current = nullptr;
    double anchor = 0.0;      // a bar line where the groove's first step falls
    double silentUntil = 0.0; // nothing before this position (the bar line the groove starts on)
    double expectedPpq = 0.0; // where the next block starts if the transport runs on
    double windowEnd = 0.0;   // the position up to which notes were sent
    double ownPpq = 0.0;      // the position without a host transport
};
