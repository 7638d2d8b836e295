#include "MidiRewrite.h"

namespace
{
constexpr int maxPlayableBytes = 8; // what a juce::MidiMessage holds without allocating

// A host may hand over broken events: a data byte with no status, a channel message cut
// short, or a data byte of 128 or more (a note "above 127"). Such an event means nothing any
// synthesiser could play, and reading it as a message would read bytes it does not have, so
// it is left out. System messages (status 0xf0 and up) are judged by their size alone.
bool isPlayable (const juce::uint8* data, int numBytes) noexcept
{
    if (numBytes <= 0 || numBytes > maxPlayableBytes || data[0] < 0x80)
        return false;

    if (data[0] >= 0xf0)
        return true;

    if (numBytes != juce::MidiMessage::getMessageLengthFromFirstByte (data[0]))
        return false;

    for (int i = 1; i < numBytes; ++i)
        if (data[i] >= 0x80)
            return false;

    return true;
}

bool isNoteOnWithVelocity (const juce::uint8* data, int numBytes) noexcept
{
    return numBytes >= 3 && (data[0] & 0xf0) == 0x90 && data[2] > 0;
}
} // namespace

bool rewriteTrackMidi (const juce::MidiBuffer& in, juce::MidiBuffer& out, int start, int length, const TrackNoteRule& rule) noexcept
{
    HostVelocities unused;
    return rewriteTrackMidi (in, out, start, length, rule, unused);
}

bool rewriteTrackMidi (const juce::MidiBuffer& in, juce::MidiBuffer& out, int start, int length, const TrackNoteRule& rule,
                       HostVelocities& velocities) noexcept
{
    out.clear();
    velocities.clear();
    bool unmutedNoteOn = false;

    for (const auto event : in)
    {
        if (event.samplePosition < start)
            continue;

        if (event.samplePosition >= start + length)
            break;

        if (! isPlayable (event.data, event.numBytes) || ! hasRoomFor (out, event.numBytes))
            continue;

        const auto position = event.samplePosition - start;

        if (isNoteOnWithVelocity (event.data, event.numBytes) && event.data[1] == rule.key)
        {
            const juce::uint8 noteOn[3] { event.data[0], event.data[1], rewrittenVelocity (event.data[2], rule) };
            out.addEvent (noteOn, 3, position);
            unmutedNoteOn = unmutedNoteOn || ! rule.muted;

            if (noteOn[2] > 0)
                velocities.add (curvedVelocity (event.data[2], rule));
        }
        else
        {
            out.addEvent (event.data, event.numBytes, position);

            if (isNoteOnWithVelocity (event.data, event.numBytes))
                velocities.add (event.data[2]);
        }
    }

    return unmutedNoteOn;
}

void copyPlayableMidi (const juce::MidiBuffer& in, juce::MidiBuffer& out, int numSamples) noexcept
{
    out.clear();
    const auto lastSample = juce::jmax (0, numSamples - 1);

    // The events come in time order, so clamping keeps them in order.
    for (const auto event : in)
        if (isPlayable (event.data, event.numBytes) && hasRoomFor (out, event.numBytes))
            out.addEvent (event.data, event.numBytes, juce::jlimit (0, lastSample, event.samplePosition));
}
