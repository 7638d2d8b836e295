#pragma once

// The shipped grooves: every embedded groove file parsed once, each groove known by its kit
// and name ("Batucada / Enredo"), and the standard MIDI file of a groove. The library is built
// on first use (the processor's constructor, on the message thread) and never changes, so the
// audio thread may read any groove it is handed.

#include "GrooveNotation.h"

#include <juce_core/juce_core.h>

#include <vector>

struct GrooveEntry
{
    juce::String kit;  // the factory kit the groove is written for
    juce::String name; // the groove's name within its kit
    const GrooveNotation::Groove* groove = nullptr;

    // "Kit / Groove", as lists, sessions and the renderer name it.
    juce::String fullName() const { return kit + " / " + name; }
    // "Kit - Groove.mid": the name of its MIDI file.
    juce::String fileName() const { return juce::File::createLegalFileName (kit + " - " + name + ".mid"); }
};

class GrooveLibrary
{
public:
    // The process's library; the first call parses the embedded files.
    static const GrooveLibrary& get();

    // In kit menu order, each kit's grooves in file order.
    const std::vector<GrooveEntry>& all() const noexcept { return entries; }
    // The groove named "Kit / Groove", or null.
    const GrooveEntry* find (const juce::String& fullName) const;
    // The grooves of a kit, in file order; empty for a name that is not a factory kit.
    std::vector<const GrooveEntry*> forKit (const juce::String& kit) const;
    // Embedded files that did not parse (the build checks them, so normally none).
    const juce::StringArray& problems() const noexcept { return fileProblems; }

    // The groove as a standard MIDI file on the default keys, at `bpm` (0: its own tempo). With a
    // human feel (`humanize` above 0) it holds the passes after which the feel repeats, placed
    // as the player places them, so the file looped from a cycle's first bar is the playback.
    static juce::MemoryBlock midiFile (const GrooveEntry& entry, double bpm = 0.0, double humanize = 0.0);
    // Writes midiFile (entry, bpm, humanize) to `file`, replacing it; fails with a message.
    static juce::Result writeMidiFile (const GrooveEntry& entry, const juce::File& file, double bpm = 0.0, double humanize = 0.0);

private:
    GrooveLibrary();
    std::vector<GrooveNotation::File> files;
    std::vector<GrooveEntry> entries;
    juce::StringArray fileProblems;
};
