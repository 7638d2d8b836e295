#include "TrackBuses.h"

namespace TrackBuses
{
juce::String busName (int track) { return "Track " + juce::String (track + 1); }

bool isLayoutSupported (const juce::AudioProcessor::BusesLayout& layout)
{
    for (const auto& input : layout.inputBuses)
        if (! input.isDisabled())
            return false;

    if (layout.outputBuses.isEmpty() || layout.outputBuses.getReference (0) != juce::AudioChannelSet::stereo())
        return false;

    for (int b = 1; b < layout.outputBuses.size(); ++b)
    {
        const auto& bus = layout.outputBuses.getReference (b);

        if (! bus.isDisabled() && bus != juce::AudioChannelSet::stereo())
            return false;
    }

    return true;
}

Routing routingFor (const juce::AudioProcessor::BusesLayout& layout)
{
    Routing routing;
    int channel = 0;

    for (int b = 0; b < layout.outputBuses.size(); ++b)
    {
        const auto& bus = layout.outputBuses.getReference (b);
        const auto track = b - 1;

        if (juce::isPositiveAndBelow (track, numTracks) && bus.size() >= 2)
            routing.firstChannel[(size_t) track] = channel;

        channel += bus.size();
    }

    return routing;
}
} // namespace TrackBuses
