#pragma once

// Plays one groove in time: block by block it adds the groove's note-ons (channel 10, on the
// tracks' current keys) to a MIDI buffer at the exact sample each falls on. With a host
// transport it follows the host's position, tempo and meter, follows tempo changes, jumps and
// loops of the host, and is silent while the host stands still. Without one (the Standalone
// app) it keeps its own bar count from the moment it is started, at the tempo each groove is
// written for unless the user sets one (a groove that takes over brings its tempo with it).
//
// The clave is kept. A groove of N bars lies on the song's bar count as a looped clip would:
// its first bar on bars 1, 1 + N, 1 + 2N … (counted from the start of the song, or of the
// Standalone's run), so Play starts it on the next such bar. A groove chosen while another
// plays waits for the end of the playing groove's cycle, then plays on from there on its own
// grid (at its second bar when the count puts it there). Grooves with a clave (3-2 or 2-3) keep
// the song's clave instead: the first to play fixes which bars are the three side, and every
// later one lies so that its three side falls on them; a one-bar clave groove plays on its own
// side and rests through the other. Chosen "at once", a groove takes over at the next bar line,
// on the same grid.
//
// The message thread chooses the groove, starts and stops it and sets its own tempo and human
// feel (relaxed atomics); the audio thread calls renderBlock, which never allocates.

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
    // `atOnce`: take over at the next bar line rather than at the end of the playing cycle.
    void setGroove (const GrooveNotation::Groove* groove, bool atOnce = false) noexcept
    {
        switchAtOnce.store (atOnce, std::memory_order_relaxed);
        chosen.store (groove, std::memory_order_relaxed);
    }
    const GrooveNotation::Groove* getGroove() const noexcept { return chosen.load (std::memory_order_relaxed); }
    void setPlaying (bool shouldPlay) noexcept { playRequested.store (shouldPlay, std::memory_order_relaxed); }
    bool isPlaying() const noexcept { return playRequested.load (std::memory_order_relaxed); }
    // The tempo without a host transport (the Standalone's). Until the user sets one, each groove
    // plays at the tempo it is written for (defaultOwnTempo when it names none); a tempo the user
    // sets, limited to minTempo … maxTempo, holds for every groove until followWrittenTempo().
    void setOwnTempo (double bpm) noexcept;
    void followWrittenTempo() noexcept { tempoSet.store (false, std::memory_order_relaxed); }
    bool ownTempoIsSet() const noexcept { return tempoSet.load (std::memory_order_relaxed); }
    // The tempo without a host transport now: the user's, or the written tempo of the groove
    // that plays (stopped: of the chosen one).
    double getOwnTempo() const noexcept;
    // True when the last block followed a host's transport (the window shows the host's tempo).
    bool followsHost() const noexcept { return followingHost.load (std::memory_order_relaxed); }
    // The human feel, 0 (the written grid, the default) to 1; see GrooveHumanize.
    void setHumanize (double amount) noexcept;
    double getHumanize() const noexcept { return humanize.load (std::memory_order_relaxed); }

    static constexpr double minTempo = 30.0, maxTempo = 300.0, defaultOwnTempo = 100.0;

    // How long a pass of the groove lasts in the loop, in quarter notes: its bars, and for a
    // one-bar clave groove the bar it rests in too.
    static double loopLength (const GrooveNotation::Groove& groove) noexcept;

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

    // The bar count: the index of the bar line at `position`, and the bar line of an index.
    long long barIndexAt (double position) const noexcept;
    double barLineOf (long long index) const noexcept;
    // The nearest bar of the count at or after (forward) or at or before `index` where a pass of
    // `groove` may start (see the class comment).
    long long align (const GrooveNotation::Groove& groove, long long index, bool forward) const noexcept;
    // The bar where a pass of `groove` lies when it takes over at `switchAt`: the last bar of
    // the count at or before it where the groove may start.
    long long entryIndex (const GrooveNotation::Groove& groove, double switchAt) const noexcept;
    // Fixes the song's three side from a clave groove that starts at bar `index`.
    void settleClave (const GrooveNotation::Groove& groove, long long index) noexcept;
    // The tempo `groove` plays at without a host transport.
    double ownTempoFor (const GrooveNotation::Groove* groove) const noexcept;

    std::atomic<const GrooveNotation::Groove*> chosen { nullptr };
    std::atomic<bool> playRequested { false };
    std::atomic<double> ownTempo { defaultOwnTempo };
    std::atomic<bool> tempoSet { false };
    std::atomic<const GrooveNotation::Groove*> sounding { nullptr }; // the groove that plays, or null
    std::atomic<bool> followingHost { false };
    std::atomic<bool> switchAtOnce { false };
    std::atomic<double> humanize { 0.0 };

    // Audio thread only.
    bool running = false;
    bool runningOnHost = false;
    const GrooveNotation::Groove* current = nullptr;
    double anchor = 0.0;                                   // a bar line where the groove's first step falls
    double silentUntil = 0.0;                              // nothing before this position (the bar line the groove starts on)
    double expectedPpq = 0.0;                              // where the next block starts if the transport runs on
    double windowEnd = 0.0;                                // the position up to which notes were sent
    double ownPpq = 0.0;                                   // the position without a host transport
    double barLength = 4.0;                                // of the bar count, in quarter notes
    double barOrigin = 0.0;                                // a bar line of the count and its index: the song's start with a
    long long barOriginIndex = 0;                          // host; the Standalone moves it where its meter changes
    int claveParity = -1;                                  // bars whose index has this parity are the clave's three side; -1 unknown
    const GrooveNotation::Groove* pendingGroove = nullptr; // the choice the switch below was worked out for
    double pendingAt = 0.0;                                // where it takes over
};
