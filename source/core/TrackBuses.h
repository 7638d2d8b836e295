#pragma once

// The plug-in's outputs: the main stereo bus "Output #1", enabled by default, and one optional
// stereo bus per track ("Track 1" … "Track 8"). A track whose bus the host enables sounds there,
// after its pan and effects, instead of in the main mix. Which layouts are allowed and where
// each track goes are worked out here from the layout alone; the processor applies the result
// (message thread, when the host changes the layout, never while audio runs).

#include "Tracks.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace TrackBuses
{
using Tracks::numTracks;

// "Track 1" … "Track 8" for tracks 0 to 7.
juce::String busName (int track);

// The name of the main bus, which comes first and is enabled; the track buses follow it,
// disabled until a host asks for them.
inline constexpr const char* mainBusName = "Output #1";

// The main bus and the eight track buses, as the processor is made with them (Properties is the
// processor's BusesProperties, which only a processor may name).
template <typename Properties>
Properties outputs()
{
    auto properties = Properties().withOutput (mainBusName, juce::AudioChannelSet::stereo(), true);

    for (int t = 0; t < numTracks; ++t)
        properties = properties.withOutput (busName (t), juce::AudioChannelSet::stereo(), false);

    return properties;
}

// A host may add output buses up to the main one plus one per track, and remove them down to
// the main one; never an input.
inline bool canAddBus (bool isInput, int numOutputBuses) noexcept { return ! isInput && numOutputBuses < 1 + numTracks; }
inline bool canRemoveBus (bool isInput, int numOutputBuses) noexcept { return ! isInput && numOutputBuses > 1; }

// No inputs; the main bus stereo; every other output bus stereo or disabled.
bool isLayoutSupported (const juce::AudioProcessor::BusesLayout& layout);

struct Routing
{
    // The first (left) channel of each track's bus in the processing buffer, or -1 when the
    // track plays into the main mix only.
    std::array<int, numTracks> firstChannel { -1, -1, -1, -1, -1, -1, -1, -1 };
};

// Where each track goes under a layout: to its own bus when that bus exists and is enabled.
Routing routingFor (const juce::AudioProcessor::BusesLayout& layout);
} // namespace TrackBuses
