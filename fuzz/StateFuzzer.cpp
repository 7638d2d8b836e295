// Feeds arbitrary bytes to the processor as a saved session, then saves and renders, and puts
// the processor back to where it started. A crash, a sanitizer report or a broken invariant (a
// key no MIDI note reaches, a parameter outside its range, a saved session that does not read
// back) is a finding.
// Between inputs the processor gets back its first session.

#include "ProcessorHarness.h"

#include <cstdint>

// The entry points libFuzzer calls.
extern "C" int LLVMFuzzerInitialize (int*, char***);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

namespace
{
using fuzzing::check;

struct Harness : fuzzing::ProcessorHarness
{
    Harness() { processor.getStateInformation (initialState); }

    juce::MemoryBlock initialState;
};

Harness& harness()
{
    static auto* h = new Harness(); // never destroyed, as ProcessorHarness::get() explains
    return *h;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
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

    h.checkKeysAndParameters();

    // Whatever was restored saves as a session that reads back. (A refused input leaves the
    // first session, which needs no second look.)
    if (accepted)
        h.checkSavedSessionReads();

    h.play (p.trackKey[0].load());

    // Back to the first session, with no hit sounding; an input that was refused changed
    // nothing else to undo. (Preparing the processor again would also clear the reverbs' tails,
    // but at a cost of several inputs; a tail changes samples, never what the code does.)
    h.silence();

    if (accepted)
        p.setStateInformation (h.initialState.getData(), (int) h.initialState.getSize());

    h.releasePooledNames();
    return 0;
}
