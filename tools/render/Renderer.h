#pragma once

// Offline rendering of a standard MIDI file through the plug-in's processor, as a host would
// drive it: the same code, block by block, at a chosen rate and block size.

#include "Main.h"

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
};

struct RenderReport
{
    juce::int64 numSamples = 0;
    double seconds = 0.0;
    float peak = 0.0f;
    std::array<int, MultiOutSynth::numTracks> hits {}; // note-ons each unmuted track played
    std::array<juce::String, MultiOutSynth::numTracks> codes;
};

// Reads the command line (without the program name) into options. Returns an error message
// for an unknown option, a missing or malformed value; empty when the line is good.
juce::String parseRenderArguments (const juce::StringArray& args, RenderOptions& options);

juce::String renderUsage();

// Renders options.midiFile into options.outputFile (a WAV file). Fails with a message for a
// missing or malformed MIDI file, an unknown kit or parameter, an unreadable state file or an
// output that cannot be written. Message thread.
juce::Result renderMidiFile (const RenderOptions& options, RenderReport& report);

// Every shipped groove as "Kit / Groove", one per line.
juce::String grooveList();

// Renders options.groove with its kit (or options.kit) through the plug-in's groove player,
// driven by a play head at options.grooveBpm, for options.grooveBars bars of the groove's meter
// plus the tail. Fails with a message for an unknown groove or kit or an unwritable output.
juce::Result renderGroove (const RenderOptions& options, RenderReport& report);

// Writes options.groove's MIDI file (at options.grooveBpm, or its own tempo) to options.exportMidiFile.
juce::Result exportGrooveMidi (const RenderOptions& options);

// What both renders start with: the processor prepared for `options`' rate and block size as a
// host prepares it, the codes its tracks play put in the report, and options.outputFile opened
// as a 24-bit stereo WAV file. Fails with a message when the file cannot be written.
juce::Result startRender (MultiOutSynth& synth, const RenderOptions& options, RenderReport& report,
                          std::unique_ptr<juce::AudioFormatWriter>& writer);
