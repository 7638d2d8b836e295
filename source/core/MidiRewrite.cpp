#include "MidiRewrite.h"

namespace
{
constexpr int maxPlayableBytes = 8; // what a juce::MidiMessage holds without allocating

bool isNoteOnWithVelocity (const juce::uint8* data, int numBytes) noexcept
{
    return numBytes >= 3 && (data[0] & 0xf0) == 0x90 && data[2] > 0;
}
} // namespace

bool rewriteTrackMidi (const juce::MidiBuffer& in, juce::MidiBuffer& out, int start, int length, const TrackNoteRule& rule) noexcept
{
    out.clear();
    bool unmutedNoteOn = false;

    for (const auto event : in)
    {
        if (event.samplePosition < start)
            continue;

        if (event.samplePosition >= start + length)
            break;

        if (event.numBytes > maxPlayableBytes || ! hasRoomFor (out, event.numBytes))
            continue;

        const auto position = event.samplePosition - start;

        if (isNoteOnWithVelocity (event.data, event.numBytes) && event.data[1] == rule.key)
        {
            const juce::uint8 noteOn[3] { event.data[0], event.data[1], rewrittenVelocity (event.data[2], rule) };
            out.addEvent (noteOn, 3, position);
            unmutedNoteOn = unmutedNoteOn || ! rule.muted;
        }
        else
        {
            out.addEvent (event.data, event.numBytes, position);
        }
    }

    return unmutedNoteOn;
}

void copyPlayableMidi (const juce::MidiBuffer& in, juce::MidiBuffer& out) noexcept
{
    out.clear();

    for (const auto event : in)
        if (event.numBytes <= maxPlayableBytes && hasRoomFor (out, event.numBytes))
            out.addEvent (event.data, event.numBytes, event.samplePosition);
}
