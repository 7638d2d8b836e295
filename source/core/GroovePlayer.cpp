#include "GroovePlayer.h"

#include "MidiRewrite.h"

#include <cmath>
#include <limits>

GrooveTransport GrooveTransport::fromPosition (const juce::Optional<juce::AudioPlayHead::PositionInfo>& position) noexcept
{
    GrooveTransport t;

    if (! position.hasValue())
        return t;

    const auto ppq = position->getPpqPosition();
    const auto bpm = position->getBpm();

    if (! ppq.hasValue() || ! bpm.hasValue() || ! (*bpm > 0.0) || ! std::isfinite (*ppq))
        return t;

    t.hostTransport = true;
    t.playing = position->getIsPlaying();
    t.ppq = *ppq;
    t.bpm = *bpm;

    if (const auto bar = position->getPpqPositionOfLastBarStart(); bar.hasValue() && std::isfinite (*bar))
    {
        t.hasBarStart = true;
        t.barStartPpq = *bar;
    }

    if (const auto sig = position->getTimeSignature(); sig.hasValue() && sig->numerator > 0 && sig->denominator > 0)
    {
        t.numerator = sig->numerator;
        t.denominator = sig->denominator;
    }

    return t;
}

void GroovePlayer::setOwnTempo (double bpm) noexcept
{
    ownTempo.store (juce::jlimit (minTempo, maxTempo, std::isfinite (bpm) ? bpm : defaultOwnTempo), std::memory_order_relaxed);
}

void GroovePlayer::renderBlock (const GrooveTransport& transport, int numSamples, double sampleRate, const Keys& keys,
                                juce::MidiBuffer& out) noexcept
{
    followingHost.store (transport.hostTransport, std::memory_order_relaxed);
    const auto* chosenGroove = chosen.load (std::memory_order_relaxed);

    if (numSamples <= 0 || ! (sampleRate > 0.0))
        return;

    const auto wanted = playRequested.load (std::memory_order_relaxed) && chosenGroove != nullptr
                     && (transport.playing || ! transport.hostTransport);

    // A host that appears or goes away starts the groove afresh, as does play after stop.
    if (! wanted || (running && runningOnHost != transport.hostTransport))
        running = false;

    if (! running)
        ownPpq = 0.0;

    if (! wanted)
        return;

    // The block's place in musical time: the host's, or the player's own from its start.
    Timeline line {};

    if (transport.hostTransport)
    {
        const auto unit = 4.0 / juce::jmax (1, transport.denominator);
        line = { transport.ppq, juce::jlimit (1.0, 1000.0, transport.bpm), juce::jmax (1, transport.numerator) * unit,
                 transport.hasBarStart ? transport.barStartPpq : std::numeric_limits<double>::quiet_NaN() };
    }
    else
    {
        const auto& g = running && current != nullptr ? *current : *chosenGroove;
        line = { ownPpq, ownTempo.load (std::memory_order_relaxed), g.beatsPerBar(), std::numeric_limits<double>::quiet_NaN() };
    }

    const auto samplesPerBeat = sampleRate * 60.0 / line.bpm;
    const auto halfSample = 0.5 / samplesPerBeat;
    const auto p0 = line.ppq;
    const auto upper = p0 + (numSamples - 0.5) / samplesPerBeat;

    // The bar line at or before p0 (the host's, when it says), then the next one at or after it.
    auto lastBar = std::isfinite (line.lastBar) && line.lastBar <= p0 + halfSample
                     ? line.lastBar
                     : std::floor ((p0 + halfSample) / line.barLength) * line.barLength;

    // A host whose bar start lags far behind (or that gives none) costs no loop: whole bars at once.
    if (lastBar + line.barLength <= p0 + halfSample)
        lastBar += std::floor ((p0 + halfSample - lastBar) / line.barLength) * line.barLength;

    while (lastBar + line.barLength <= p0 + halfSample) // rounding of the line above
        lastBar += line.barLength;

    const auto nextBarFrom = [&] (double position) {
        auto bar = lastBar;

        if (bar < position - halfSample)
            bar += std::ceil ((position - halfSample - bar) / line.barLength) * line.barLength;

        return bar;
    };

    double lower = p0 - halfSample;

    if (! running)
    {
        running = true;
        runningOnHost = transport.hostTransport;
        current = chosenGroove;
        anchor = nextBarFrom (p0);
        silentUntil = anchor - halfSample;
    }
    else if (std::abs (p0 - expectedPpq) > 2.0 / samplesPerBeat)
    {
        // A jump (or a host loop): play on from the new position. The groove stays on its bar
        // grid when the new bar lines are still on it; otherwise its first bar is this bar.
        const auto barsFromAnchor = (lastBar - anchor) / line.barLength;

        if (std::abs (barsFromAnchor - std::round (barsFromAnchor)) > 1.0e-6)
            anchor = lastBar;

        silentUntil = -std::numeric_limits<double>::infinity();
    }
    else
    {
        lower = windowEnd; // where the previous block stopped, so no note is sent twice or lost
    }

    lower = juce::jmax (lower, silentUntil);

    // A newly chosen groove takes over at the next bar line; until then the old one plays on.
    if (chosenGroove != current && current != nullptr && p0 + halfSample >= silentUntil)
    {
        const auto switchAt = nextBarFrom (juce::jmax (lower, p0));

        if (switchAt < upper)
        {
            emit (*current, anchor, lower, switchAt - halfSample, p0, samplesPerBeat, numSamples, keys, out);
            current = chosenGroove;
            anchor = switchAt;
            lower = switchAt - halfSample;
        }
    }
    else if (chosenGroove != current)
    {
        current = chosenGroove;
    }

    emit (*current, anchor, lower, upper, p0, samplesPerBeat, numSamples, keys, out);

    windowEnd = juce::jmax (upper, lower);
    expectedPpq = p0 + numSamples / samplesPerBeat;

    if (! transport.hostTransport)
        ownPpq = expectedPpq;
}

void GroovePlayer::emit (const GrooveNotation::Groove& groove, double grooveAnchor, double from, double to, double p0,
                         double samplesPerBeat, int numSamples, const Keys& keys, juce::MidiBuffer& out) noexcept
{
    const auto length = groove.lengthInBeats();

    if (! (to > from) || groove.hits.empty() || ! (length > 0.0))
        return;

    // Notes at positions in [from, to): every pass of the groove that overlaps the window.
    for (auto pass = std::floor ((from - grooveAnchor) / length);; pass += 1.0)
    {
        const auto start = grooveAnchor + pass * length;

        if (start >= to)
            break;

        // Releases first: a hit let go on the sample where its track strikes again is let go
        // before that strike, never after it.
        for (const auto* list : { &groove.releases, &groove.hits })
        {
            for (const auto& hit : *list)
            {
                const auto at = start + hit.beat;

                if (at < from)
                    continue;

                if (at >= to)
                    break;

                const auto sample = juce::jlimit (0, numSamples - 1, (int) std::lround ((at - p0) * samplesPerBeat));
                const auto key = (juce::uint8) juce::jlimit (0, 127, keys[(size_t) hit.track]);
                const juce::uint8 bytes[] { (juce::uint8) (hit.velocity > 0 ? 0x99 : 0x89), key,
                                            (juce::uint8) juce::jlimit (0, 127, hit.velocity) };

                if (hasRoomFor (out, 3))
                    out.addEvent (bytes, 3, sample);
            }
        }
    }
}
