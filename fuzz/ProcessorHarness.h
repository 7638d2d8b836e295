#pragma once

// What the fuzz targets that drive the whole processor share: one processor for the whole run,
// prepared as a host prepares it, with every built-in instrument decoded once up front, and the
// checks and playing each input ends with.
//
// One processor serves the whole run: building one per input would spend nearly all the time
// in construction. Between inputs the targets put it back where it started, so every input
// meets the same processor and a finding replays on its own.

#include "Main.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace fuzzing
{
// A finding: libFuzzer reports an abort with the input that caused it.
inline void check (bool condition)
{
    if (! condition)
        std::abort();
}

struct ProcessorHarness
{
    static constexpr double rate = 48000.0;
    static constexpr int blockSize = 64;

    ProcessorHarness()
    {
        // Played as an offline render: every block waits for the sounds an input asked for,
        // so a finding replays the same way however fast the loader thread was.
        processor.setNonRealtime (true);
        processor.prepareToPlay (rate, blockSize);

        // Every built-in instrument held decoded at the rate the processor plays at, as in a
        // host whose instances have played them all: an input that changes a track's
        // instrument then costs a look-up, not a decoding, and the run spends its time on what
        // the input reaches. (The library lets go of what no one holds.)
        for (const auto& instrument : InstrumentCatalogue::instruments)
            warmLibrary.push_back (library->get (instrument.file, rate));
    }

    // Plays a full-velocity hit on `key` for one block; everything it gives must be a number.
    void play (int key)
    {
        midi.clear();
        midi.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 100), 0);
        buffer.clear();
        processor.processBlock (buffer, midi);

        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                check (std::isfinite (buffer.getSample (c, i)));
    }

    // The processor's every key a note reaches, and every parameter inside its range.
    void checkKeysAndParameters()
    {
        for (int t = 0; t < MultiOutSynth::numTracks; ++t)
            check (juce::isPositiveAndBelow (processor.kitKey[t], 128)
                   && juce::isPositiveAndBelow (processor.trackKey[t].load(), 128));

        for (auto* param : processor.getParameters())
            check ((param->getValue() >= 0.0f && param->getValue() <= 1.0f) || std::isnan (param->getValue()));
    }

    // What the processor saves now reads back as a session.
    void checkSavedSessionReads()
    {
        processor.getStateInformation (saved);
        check (SessionState::parseBlock (saved.getData(), (int) saved.getSize()) != nullptr);
    }

    // No hit left sounding into the next input, and no message for the user kept from this one.
    void silence()
    {
        for (auto& synth : processor.trackSynth)
            synth.allNotesOff (0, false);

        processor.notices.takeAll();
    }

    // Names an input gave the framework's string pool (element and attribute names, which it
    // keeps for good) are let go when the input is done: then each input frees what it
    // allocated, and libFuzzer does not run it again to look for a leak.
    static void releasePooledNames() { juce::StringPool::getGlobalPool().garbageCollect(); }

    // The processor's fixed diagnostic lines, from its construction on, would fill the log;
    // the fuzzer reports on stderr.
    struct QuietStandardOutput
    {
        QuietStandardOutput() { check (std::freopen ("/dev/null", "w", stdout) != nullptr); }
    } quiet;

    // Made before the processor and never destroyed with it: see get().
    juce::ScopedJuceInitialiser_GUI juce;
    juce::SharedResourcePointer<BuiltInLibrary> library;
    std::vector<LayeredSamples> warmLibrary;
    MultiOutSynth processor { TrackSounds::Loading::inBackground }; // as hosts get it
    juce::MemoryBlock saved;
    juce::AudioBuffer<float> buffer { 2, blockSize };
    juce::MidiBuffer midi;

    // Made once and never destroyed: the fuzzer ends the process with exit(), and tearing the
    // framework down from static destructors there is not what is being tested.
    static ProcessorHarness& get()
    {
        static auto* h = new ProcessorHarness();
        return *h;
    }
};
} // namespace fuzzing
