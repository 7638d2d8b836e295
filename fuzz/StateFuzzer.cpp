// Feeds arbitrary bytes to the processor as a saved session, then saves and renders, and puts
// the processor back to where it started. A crash, a sanitizer report or a broken invariant (a
// key no MIDI note reaches, a parameter outside its range, a saved session that does not read
// back) is a finding.
//
// One processor serves the whole run: building one per input would spend nearly all the time
// in construction. Between inputs it gets back its first session, so every input meets the
// same processor and a finding replays on its own.

#include "Main.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// The entry points libFuzzer calls.
extern "C" int LLVMFuzzerInitialize (int*, char***);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

namespace
{
struct Harness
{
    Harness()
    {
        // Messages (such as files a session did not find) would open windows.
        processor.showMessage = [] (const juce::String&) {};
        processor.prepareToPlay (48000.0, 64);
        processor.getStateInformation (initialState);
    }

    // Made before the processor and never destroyed with it: see harness().
    juce::ScopedJuceInitialiser_GUI juce;
    MultiOutSynth processor;
    juce::MemoryBlock initialState;
    juce::MemoryBlock saved;
    juce::AudioBuffer<float> buffer { 2, 64 };
    juce::MidiBuffer midi;
};

// Made once and never destroyed: the fuzzer ends the process with exit(), and tearing the
// framework down from static destructors there is not what is being tested.
Harness& harness()
{
    static auto* h = new Harness();
    return *h;
}

void check (bool condition)
{
    if (! condition)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // The processor's fixed diagnostic lines would fill the log; the fuzzer reports on stderr.
    if (std::freopen ("/dev/null", "w", stdout) == nullptr)
        return 0;

    harness();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& h = harness();
    auto& p = h.processor;

    // A session the processor takes replaces its parameter tree; a refused one leaves it.
    const auto treeBefore = p.valueTreeState.state;
    p.setStateInformation (data, (int) size);
    const auto accepted = p.valueTreeState.state != treeBefore;

    for (int t = 0; t < MultiOutSynth::numTracks; ++t)
        check (juce::isPositiveAndBelow (p.kitKey[t], 128) && juce::isPositiveAndBelow (p.trackKey[t].load(), 128));

    for (auto* param : p.getParameters())
        check ((param->getValue() >= 0.0f && param->getValue() <= 1.0f) || std::isnan (param->getValue()));

    // Whatever was restored saves as a session that reads back. (A refused input leaves the
    // first session, which needs no second look.)
    if (accepted)
    {
        p.getStateInformation (h.saved);
        check (SessionState::parseBlock (h.saved.getData(), (int) h.saved.getSize()) != nullptr);
    }

    h.midi.clear();
    h.midi.addEvent (juce::MidiMessage::noteOn (1, p.trackKey[0].load(), (juce::uint8) 100), 0);
    h.buffer.clear();
    p.processBlock (h.buffer, h.midi);

    // Back to the first session, with no hit sounding; an input that was refused changed
    // nothing else to undo. (Preparing the processor again would also clear the reverbs' tails,
    // but at a cost of several inputs; a tail changes samples, never what the code does.)
    for (auto& synth : p.trackSynth)
        synth.allNotesOff (0, false);

    if (accepted)
        p.setStateInformation (h.initialState.getData(), (int) h.initialState.getSize());

    return 0;
}
