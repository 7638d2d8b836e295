#include "GroovePlayer.h"

#include "GrooveHumanize.h"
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
    tempoSet.store (true, std::memory_order_relaxed);
}

double GroovePlayer::ownTempoFor (const GrooveNotation::Groove* groove) const noexcept
{
    if (! tempoSet.load (std::memory_order_relaxed) && groove != nullptr && groove->tempo > 0.0)
        return juce::jlimit (minTempo, maxTempo, groove->tempo);

    return ownTempo.load (std::memory_order_relaxed);
}

double GroovePlayer::getOwnTempo() const noexcept
{
    const auto* playing = sounding.load (std::memory_order_relaxed);
    return ownTempoFor (playing != nullptr ? playing : chosen.load (std::memory_order_relaxed));
}

void GroovePlayer::setHumanize (double amount) noexcept
{
    humanize.store (std::isfinite (amount) ? juce::jlimit (0.0, 1.0, amount) : 0.0, std::memory_order_relaxed);
}

namespace
{
long long floorMod (long long a, long long b) noexcept { return ((a % b) + b) % b; }

// The side a clave groove's first bar is on: 0 for the three side (3-2), 1 for the two side.
int claveOffset (const GrooveNotation::Groove& g) noexcept { return g.clave == "2-3" ? 1 : 0; }
} // namespace

double GroovePlayer::loopLength (const GrooveNotation::Groove& g) noexcept
{
    return g.lengthInBeats() * (g.hasTwoBarClave() && g.bars == 1 ? 2.0 : 1.0);
}

long long GroovePlayer::barIndexAt (double position) const noexcept
{
    return barOriginIndex + (long long) std::llround ((position - barOrigin) / barLength);
}

double GroovePlayer::barLineOf (long long index) const noexcept
{
    return barOrigin + (double) (index - barOriginIndex) * barLength;
}

long long GroovePlayer::align (const GrooveNotation::Groove& g, long long index, bool forward) const noexcept
{
    // The clave counts in the groove's own bars: it is kept where those are the count's bars.
    const auto claveHere = g.hasTwoBarClave() && std::abs (g.beatsPerBar() - barLength) < 1.0e-9;

    if (claveHere && claveParity >= 0)
        return floorMod (index + claveOffset (g), 2) == claveParity ? index : index + (forward ? 1 : -1);

    // A cycle of whole bars of the count starts on a multiple of its length; one that is not
    // whole bars only on a bar line.
    const auto bars = loopLength (g) / barLength;
    auto cycle = std::abs (bars - std::round (bars)) < 1.0e-9 ? juce::jmax (1LL, (long long) std::llround (bars)) : 1LL;

    if (claveHere && cycle % 2 != 0)
        cycle *= 2;

    const auto past = floorMod (index, cycle);
    return past == 0 ? index : (forward ? index + cycle - past : index - past);
}

void GroovePlayer::settleClave (const GrooveNotation::Groove& g, long long index) noexcept
{
    if (g.hasTwoBarClave() && claveParity < 0 && std::abs (g.beatsPerBar() - barLength) < 1.0e-9)
        claveParity = (int) floorMod (index + claveOffset (g), 2);
}

long long GroovePlayer::entryIndex (const GrooveNotation::Groove& g, double switchAt) const noexcept
{
    const auto index = barIndexAt (switchAt);

    // A clave groove that comes first starts the song's clave where it comes in.
    if (g.hasTwoBarClave() && claveParity < 0)
        return index;

    return align (g, index, false);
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
    {
        ownPpq = 0.0;
        barOrigin = 0.0;
        barOriginIndex = 0;
        claveParity = -1;
    }

    if (! wanted)
    {
        sounding.store (nullptr, std::memory_order_relaxed);
        return;
    }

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
        line = { ownPpq, ownTempoFor (&g), g.beatsPerBar(), std::numeric_limits<double>::quiet_NaN() };
    }

    barLength = line.barLength;
    // Not const: without a host a groove that takes over mid-block brings its tempo from there on.
    auto samplesPerBeat = sampleRate * 60.0 / line.bpm;
    auto halfSample = 0.5 / samplesPerBeat;
    auto p0 = line.ppq;
    auto upper = p0 + (numSamples - 0.5) / samplesPerBeat;

    // The bar line at or before p0 (the host's, when it says), then the next one at or after it.
    auto lastBar = std::isfinite (line.lastBar) && line.lastBar <= p0 + halfSample
                     ? line.lastBar
                     : barOrigin + std::floor ((p0 + halfSample - barOrigin) / line.barLength) * line.barLength;

    // A host whose bar start lags far behind (or that gives none) costs no loop: whole bars at once.
    if (lastBar + line.barLength <= p0 + halfSample)
        lastBar += std::floor ((p0 + halfSample - lastBar) / line.barLength) * line.barLength;

    while (lastBar + line.barLength <= p0 + halfSample) // rounding of the line above
        lastBar += line.barLength;

    // A host's bar count starts where its quarter notes do; the count is laid on its bar lines.
    if (transport.hostTransport)
    {
        barOriginIndex = (long long) std::llround (lastBar / line.barLength);
        barOrigin = lastBar;
    }

    const auto nextBarFrom = [&] (double position) {
        auto bar = lastBar;

        if (bar < position - halfSample)
            bar += std::ceil ((position - halfSample - bar) / line.barLength) * line.barLength;

        return bar;
    };

    double lower = p0 - halfSample;

    if (! running)
    {
        // Play: the groove's first bar where the song's count puts it, from the next bar line on.
        running = true;
        runningOnHost = transport.hostTransport;
        current = chosenGroove;
        const auto index = align (*current, barIndexAt (nextBarFrom (p0)), true);
        settleClave (*current, index);
        anchor = barLineOf (index);
        silentUntil = anchor - halfSample;
        pendingGroove = nullptr;
    }
    else if (std::abs (p0 - expectedPpq) > 2.0 / samplesPerBeat)
    {
        // A jump (or a host loop): play on from the new position, on the groove's grid of the count.
        anchor = barLineOf (align (*current, barIndexAt (lastBar), false));
        silentUntil = -std::numeric_limits<double>::infinity();
        pendingGroove = nullptr; // a switch waiting is worked out again from here
    }
    else
    {
        lower = windowEnd; // where the previous block stopped, so no note is sent twice or lost
    }

    lower = juce::jmax (lower, silentUntil);

    // A newly chosen groove takes over at the end of the playing cycle (or, at once, at the next
    // bar line); until then the old one plays on.
    if (chosenGroove != current && current != nullptr && p0 + halfSample >= silentUntil)
    {
        // The Standalone counts on in the new groove's meter from the switch.
        const auto newMeter = ! transport.hostTransport && std::abs (chosenGroove->beatsPerBar() - barLength) > 1.0e-9;

        // The switch is worked out once per choice (and again after a jump), so a groove that
        // waits past the playing cycle's end for its own side is not put off again.
        if (pendingGroove != chosenGroove)
        {
            const auto length = loopLength (*current);
            const auto from = juce::jmax (lower, p0);
            pendingAt = switchAtOnce.load (std::memory_order_relaxed) || ! (length > 0.0)
                          ? nextBarFrom (from)
                          : anchor + std::ceil ((from - halfSample - anchor) / length) * length;

            // Where the new groove's grid puts its pass around the switch: a one-bar clave groove
            // would come in on its resting bar there, so it waits for its own side instead.
            if (const auto entry = barLineOf (entryIndex (*chosenGroove, pendingAt));
                ! newMeter && pendingAt - entry > chosenGroove->lengthInBeats() - halfSample)
                pendingAt = entry + loopLength (*chosenGroove);

            pendingGroove = chosenGroove;
        }

        const auto switchAt = pendingAt;

        if (switchAt < upper)
        {
            emit (*current, anchor, lower, switchAt - halfSample, p0, samplesPerBeat, numSamples, keys, out);

            if (newMeter)
            {
                barOriginIndex = 0; // a new count in the new meter, from the groove's first bar
                barOrigin = switchAt;
                barLength = chosenGroove->beatsPerBar();
                claveParity = -1;
            }

            current = chosenGroove;
            const auto index = entryIndex (*current, switchAt);
            settleClave (*current, index);
            anchor = barLineOf (index);
            lower = juce::jmax (lower, switchAt - halfSample);

            // Without a host the new groove plays at its own tempo from the switch's sample on:
            // the rest of the block maps positions to samples at that tempo.
            if (const auto bpm = ownTempoFor (current); ! transport.hostTransport && std::abs (bpm - line.bpm) > 1.0e-9)
            {
                const auto switchSample = (switchAt - p0) * samplesPerBeat;
                samplesPerBeat = sampleRate * 60.0 / bpm;
                halfSample = 0.5 / samplesPerBeat;
                p0 = switchAt - switchSample / samplesPerBeat;
                upper = p0 + (numSamples - 0.5) / samplesPerBeat;
            }

            pendingGroove = nullptr;
        }
    }
    else
    {
        current = chosenGroove;
        pendingGroove = nullptr;
    }

    emit (*current, anchor, lower, upper, p0, samplesPerBeat, numSamples, keys, out);

    sounding.store (current, std::memory_order_relaxed);
    windowEnd = juce::jmax (upper, lower);
    expectedPpq = p0 + numSamples / samplesPerBeat;

    if (! transport.hostTransport)
        ownPpq = expectedPpq;
}

void GroovePlayer::emit (const GrooveNotation::Groove& groove, double grooveAnchor, double from, double to, double p0,
                         double samplesPerBeat, int numSamples, const Keys& keys, juce::MidiBuffer& out) noexcept
{
    const auto length = loopLength (groove);

    if (! (to > from) || groove.hits.empty() || ! (length > 0.0))
        return;

    const auto amount = humanize.load (std::memory_order_relaxed);

    const auto send = [&] (double at, int track, int velocity) {
        if (at < from || at >= to)
            return;

        const auto sample = juce::jlimit (0, numSamples - 1, (int) std::lround ((at - p0) * samplesPerBeat));
        const auto key = (juce::uint8) juce::jlimit (0, 127, keys[(size_t) track]);
        const juce::uint8 bytes[] { (juce::uint8) (velocity > 0 ? 0x99 : 0x89), key, (juce::uint8) juce::jlimit (0, 127, velocity) };

        if (hasRoomFor (out, 3))
            out.addEvent (bytes, 3, sample);
    };

    // Note-offs first: a hit let go on the sample where its track strikes again is let go before
    // that strike, never after it (events on one sample keep the order they were added in). A
    // note-off may fall in the pass after its hit's, so the pass before the window counts too.
    const auto firstPass = std::floor ((from - grooveAnchor) / length) - 1.0;

    for (const auto noteOns : { false, true })
    {
        for (auto pass = firstPass;; pass += 1.0)
        {
            const auto start = grooveAnchor + pass * length;

            if (start >= to)
                break;

            // The count of passes from the song's start: the human feel of pass n is the same
            // here as in the groove's MIDI file.
            const auto number = (long long) std::floor ((start - barLineOf (0)) / length + 1.0e-6);

            for (size_t i = 0; i < groove.hits.size(); ++i)
            {
                const auto placed = GrooveHumanize::place (groove, i, number, amount);

                if (noteOns)
                    send (start + placed.on, groove.hits[i].track, placed.velocity);
                else
                    send (start + placed.off, groove.hits[i].track, 0);
            }
        }
    }
}
