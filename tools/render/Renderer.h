#pragma once

// Offline rendering of a standard MIDI file through the plug-in's processor, as a host would
// drive it: the same code, block by block, at a chosen rate and block size.

#include "Main.h"
#include "TruePeak.h"

#include <array>
#include <utility>
#include <vector>

struct RenderOptions
{
    juce::File midiFile;
    juce::File outputFile;
    double sampleRate = 48000.0;
    int blockSize = 512;
    juce::String kit;                                       // a factory kit's name, or empty
    juce::String keys;                                      // "kit" or "gm" (the key layout), or empty: as the state has it
    juce::File stateFile;                                   // a saved session state to restore
    juce::File saveStateFile;                               // where to save the state afterwards
    std::vector<std::pair<juce::String, float>> parameters; // parameter ID and real value
    double tailSeconds = 3.0;                               // rendered after the last event
    // Grooves: list them, or render one ("Kit / Groove") without a MIDI file, and/or write its MIDI.
    bool listGrooves = false;
    juce::String groove;
    int grooveBars = 0;          // 0: two passes of the groove
    double grooveBpm = 0.0;      // 0: the groove's own tempo
    double grooveHumanize = 0.0; // the human feel in percent, 0 (off) to 100
    juce::File exportMidiFile;
    bool floatOutput = false;   // 32-bit float WAV instead of 24-bit integers
    double maxSeconds = 3600.0; // longest render accepted, checked before rendering
    juce::StringArray given;    // the options named on the command line, as written
};

struct RenderReport
{
    juce::int64 numSamples = 0;
    double seconds = 0.0;
    float peak = 0.0f;                                 // of the mix the engine made, before the file's format
    TruePeakMeter truePeak;                            // the same mix's true peak (4x oversampled)
    juce::int64 clippedSamples = 0;                    // samples beyond full scale, clipped in an integer file
    float masterLevel = 1.0f;                          // the "level" parameter the render used
    std::array<int, MultiOutSynth::numTracks> hits {}; // note-ons each unmuted track played
    std::array<juce::String, MultiOutSynth::numTracks> codes;
};

// Reads the command line (without the program name) into options. Returns an error message
// for an unknown option, a missing or malformed value; empty when the line is good.
juce::String parseRenderArguments (const juce::StringArray& args, RenderOptions& options);

juce::String renderUsage();

// One whole run as the command line asks: the groove's MIDI file and/or the render, and the
// saved state, each written beside its target under a temporary name and put in place only
// when everything succeeded (RenderOutputs). Refuses, before anything is written, an output
// that is an input, a folder or in a missing folder. Message thread.
juce::Result runRender (const RenderOptions& options, RenderReport& report);

// What an integer file (24-bit WAV or FLAC) lost when the mix passed full scale: the clipped
// count, the mix's peak, and what keeps it. Empty when nothing was clipped.
juce::String clipWarning (const RenderOptions& options, const RenderReport& report);

// Renders options.midiFile into options.outputFile (a WAV file, or FLAC for a .flac name).
// Fails with a message for a missing or malformed MIDI file, a render longer than
// options.maxSeconds (before rendering), an unknown kit or parameter, a value outside its
// parameter's range, a state file that is unreadable or not a session, or an output that
// cannot be written. Message thread.
juce::Result renderMidiFile (const RenderOptions& options, RenderReport& report);

// Every shipped groove as "Kit / Groove", one per line.
juce::String grooveList();

// Renders options.groove with its kit (or options.kit) through the plug-in's groove player,
// driven by a play head at options.grooveBpm, for options.grooveBars bars of the groove's meter
// plus the tail, and saves the state when asked. Fails as renderMidiFile does.
juce::Result renderGroove (const RenderOptions& options, RenderReport& report);

// Writes options.groove's MIDI file (at options.grooveBpm, or its own tempo) to options.exportMidiFile.
juce::Result exportGrooveMidi (const RenderOptions& options);

// What both renders share. The state file, kit (`kitName`, may be empty) and parameters applied
// to a new processor.
juce::Result configure (MultiOutSynth& synth, const RenderOptions& options, const juce::String& kitName);
// A render of `seconds` refused when it is longer than options.maxSeconds (or not a number).
juce::Result checkLength (double seconds, const RenderOptions& options, const juce::String& what);
// The processor prepared for `options`' rate and block size as a host prepares it, the codes
// its tracks play put in the report, and options.outputFile opened as a stereo file: 24-bit
// WAV, 32-bit float WAV (floatOutput) or 24-bit FLAC (a .flac name). Fails with a message when
// the file cannot be written.
juce::Result startRender (MultiOutSynth& synth, const RenderOptions& options, RenderReport& report,
                          std::unique_ptr<juce::AudioFormatWriter>& writer);
// Writes one block and keeps the report's peak and clipped count.
void writeBlock (juce::AudioFormatWriter& writer, const juce::AudioBuffer<float>& buffer, int numSamples, RenderReport& report);
// The render's end: the writer closed, the level and length in the report, the state saved when asked.
juce::Result finishRender (MultiOutSynth& synth, const RenderOptions& options, RenderReport& report,
                           std::unique_ptr<juce::AudioFormatWriter>& writer, juce::int64 numSamples);
