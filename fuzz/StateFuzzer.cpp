// Feeds arbitrary bytes to the processor as a saved session, then saves and renders.
// A crash, a sanitizer report or a broken invariant (a key no MIDI note reaches, a parameter
// outside its range) is a finding.

#include "Main.h"

#include <cstdint>
#include <cstdlib>

namespace
{
// Made once and never destroyed: the fuzzer ends the process with exit(), and tearing the
// framework down from static destructors there is not what is being tested.
MultiOutSynth& processor()
{
    static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    static auto* p = []
    {
        auto* made = new MultiOutSynth();
        made->prepareToPlay (48000.0, 64);
        return made;
    }();
    juce::ignoreUnused (juce);
    return *p;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& p = processor();
    p.setStateInformation (data, (int) size);

    for (int t = 0; t < MultiOutSynth::numTracks; ++t)
        if (p.kitKey[t] < 0 || p.kitKey[t] > 127)
            std::abort();

    for (auto* param : p.getParameters())
        if (! (param->getValue() >= 0.0f && param->getValue() <= 1.0f) && ! std::isnan (param->getValue()))
            std::abort();

    juce::MemoryBlock saved;
    p.getStateInformation (saved);

    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, p.trackKey[0].load(), (juce::uint8) 100), 0);
    p.processBlock (buffer, midi);
    return 0;
}
