#include "TrackEngine.h"

#include "LaneFilters.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
constexpr double effectQ[TrackEngine::numEffectTracks] { 1.0, 1.0, 0.7071067811865475, 1.0 };

// An effect track whose input is silent and whose output has stayed below this level (about
// -114 dB) for restAfterSeconds rests: its filters and reverb are cleared and do no work until
// a sound reaches them again. The reverb's rounding never lets its tail die away completely:
// it settles into a residue that circulates at about -118 dB for ever, which is what this lets go of.
constexpr float restLevel = 2.0e-6f;
// Longer than the reverb's longest comb and all-passes together (about 73 ms at any rate): every
// value its delay lines hold has passed the output in that time.
constexpr double restAfterSeconds = 0.1;

// True when every sample is zero (of either sign). The bits of all samples, signs left out,
// are gathered with one OR: a loop the compiler turns into a few vector instructions.
bool isSilent (const juce::AudioBuffer<float>& b, int length) noexcept
{
    std::uint32_t bits = 0;

    for (int ch = 0; ch < b.getNumChannels(); ++ch)
    {
        const auto* samples = b.getReadPointer (ch);

        for (int i = 0; i < length; ++i)
        {
            std::uint32_t u;
            std::memcpy (&u, samples + i, sizeof u);
            bits |= u << 1;
        }
    }

    return bits == 0;
}

float peakOf (const juce::AudioBuffer<float>& b, int length) noexcept
{
    float peak = 0.0f;

    for (int ch = 0; ch < b.getNumChannels(); ++ch)
    {
        const auto range = juce::FloatVectorOperations::findMinAndMax (b.getReadPointer (ch), length);
        peak = juce::jmax (peak, -range.getStart(), range.getEnd());
    }

    return peak;
}
} // namespace

TrackEngine::TrackEngine()
{
    for (int t = 0; t < numTracks; ++t)
    {
        lastPitch[t].store (0);
        busChannel[t].store (-1);
    }

    for (auto& synth : synths)
    {
        for (int v = 0; v < voicesPerTrack; ++v)
            synth.addVoice (new TrackVoice (synth));

        // Every event is handled at its own sample, so hits start exactly where they are played.
        synth.setMinimumRenderingSubdivisionSize (1, true);
    }

    reverbParams.dryLevel = 0.7f;
    reverbParams.roomSize = 0.8f;
    reverbParams.damping = 1.0f;

    // Room for a dense block of events, so the render never grows a buffer.
    trackMidi.ensureSize (reservedMidiBytes);
}

void TrackEngine::prepare (double sampleRate, int maxBlock)
{
    rate = sampleRate;

    for (auto& synth : synths)
        synth.setCurrentPlaybackSampleRate (sampleRate);

    // Every reverb is tuned for the host's rate, so reverb times are the same at any rate.
    fxReverb.setSampleRate (sampleRate);

    workBuffer.setSize (2, juce::jmax (1, maxBlock), false, false, false);
    workBuffer.clear();

    for (auto& effectBuffer : effectBuffers)
    {
        effectBuffer.setSize (2, workBuffer.getNumSamples(), false, false, false);
        effectBuffer.clear();
    }

    // Playback starts from silence: no hit, filter memory or reverb tail carries over from
    // before the host stopped or changed its settings.
    for (auto& synth : synths)
        synth.allNotesOff (0, false);

    // The takes are drawn afresh from a seed per track, so the same notes from the same state
    // play the same takes in every render.
    for (int t = 0; t < numTracks; ++t)
        synths[t].resetTakes ((std::uint32_t) t);

    for (auto& filter : fxFilter)
        filter.reset();

    fxReverb.reset();

    for (int k = 0; k < numEffectTracks; ++k)
    {
        quietSamples[k] = 0;
        asleep[k] = reverbCleared[k] = false;
    }

    sleepAfterSamples = juce::jmax (1, (int) std::ceil (restAfterSeconds * sampleRate));
    trackMidi.ensureSize (reservedMidiBytes);
    chokeFadeSamples = ChokeGroups::fadeSamples (sampleRate);
}

void TrackEngine::setRouting (const TrackBuses::Routing& routing, bool copies)
{
    for (int t = 0; t < numTracks; ++t)
        busChannel[t].store (routing.firstChannel[(size_t) t], std::memory_order_relaxed);

    busesAreCopies.store (copies, std::memory_order_relaxed);
}

void TrackEngine::render (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, const Snapshot& snapshot)
{
    const auto numSamples = buffer.getNumSamples();
    buffer.clear();

    // A block longer than the prepared size is rendered in sections of that size.
    const auto section = workBuffer.getNumSamples();

    if (buffer.getNumChannels() > 0 && section > 0)
        for (int start = 0; start < numSamples; start += section)
            renderSection (buffer, midi, snapshot, start, juce::jmin (section, numSamples - start));

    buffer.applyGain (snapshot.master);
}

void TrackEngine::renderSection (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, const Snapshot& s, int start, int length)
{
    // Every track sees the same rules for the section: a choke needs the other tracks' hits.
    // A track's key is the one its sound answers (the chosen key until a sound exists): while
    // a new instrument loads, the old sound keeps its own key, rewritten as any other hit.
    for (int t = 0; t < numTracks; ++t)
    {
        const auto soundKey = synths[t].soundKey();
        const auto& playing = s.playing[t];
        sectionRules[t] = { soundKey >= 0 ? soundKey : s.key[t], s.muted[t], s.volume[t], playing.curve, playing.minimum };
        sectionChoke[(size_t) t] = s.choke[t];
        synths[t].setPlaying (playing.bendRange, playing.pressureMute);
    }

    // The effect tracks are rendered first, each into its own buffer, so their effects can run
    // side by side; then every track is mixed in the order the mix has always been summed in.
    for (int k = 0; k < numEffectTracks; ++k)
        renderTrack (firstEffectTrack + k, midi, s, effectBuffers[k], start, length);

    applyEffects (s, length);

    for (int k = 0; k < numEffectTracks; ++k)
        panAndMix (firstEffectTrack + k, s.pan[firstEffectTrack + k], effectBuffers[k], buffer, start, length);

    for (const auto t : { 0, 1, 6, 7 })
    {
        renderTrack (t, midi, s, workBuffer, start, length);
        panAndMix (t, s.pan[t], workBuffer, buffer, start, length);
    }
}

void TrackEngine::renderTrack (int t, const juce::MidiBuffer& midi, const Snapshot& s, juce::AudioBuffer<float>& target, int start, int length)
{
    // The sound cannot change while its key is read and its notes are played.
    auto& synth = synths[t];
    const juce::ScopedLock playing (synth.renderLock());
    auto rule = sectionRules[t];

    if (const auto soundKey = synth.soundKey(); soundKey >= 0)
        rule.key = soundKey;

    // A changed pitch reaches the track at its next unmuted note-on: the sound's root note
    // follows lastPitch, which the notes of this section will read as they start.
    if (rewriteTrackMidi (midi, trackMidi, start, length, rule, synth.hostVelocities))
        lastPitch[t].store (s.pitch[t], std::memory_order_relaxed);

    // A choked track is rendered up to each hit that chokes it, where its sounding hits
    // start to fade; the hit itself starts after that, so it is not faded.
    int rendered = 0;

    ChokeGroups::forEachChokePoint (midi, start, length, t, sectionChoke, sectionRules, [&] (int at) {
        if (at > rendered)
            synth.renderNextBlock (target, trackMidi, rendered, at - rendered);

        rendered = at;
        synth.chokeSounding (chokeFadeSamples);
    });

    if (length > rendered)
        synth.renderNextBlock (target, trackMidi, rendered, length - rendered);
}

bool TrackEngine::rests (int k, bool silentInput, bool reverbOn) noexcept
{
    // A resting track's reverb holds a tail from before it rested when it was not cleared then
    // (it was switched off): switched on, that tail plays out as it would have.
    if (! silentInput || (asleep[k] && reverbOn && ! reverbCleared[k]))
    {
        quietSamples[k] = 0;

        // Its filters and reverb were cleared when it fell asleep and have rested on silence
        // since, which leaves them as they were: they carry on from there.
        if (std::exchange (asleep[k], false) && std::exchange (reverbCleared[k], false))
            fxReverb.resume (k);

        return false;
    }

    return asleep[k];
}

void TrackEngine::applyEffects (const Snapshot& s, int length)
{
    // Filters are designed for the rate the host runs at; cutoffs stay below Nyquist.
    const auto cutoff = [this] (float hz) { return juce::jlimit (1.0, rate * 0.499, (double) hz); };
    const auto highHz = cutoff (s.highPassHz);
    const auto lowHz = cutoff (s.lowPassHz);

    // The left and right filters at `index` (left) and index + 8 (right), designed only when
    // the rate or the cutoff has moved since their last design.
    const auto designedPair = [this] (FilterDesign& design, int index, double hz, double q, bool highPass) {
        if (! design.isFor (rate, hz))
        {
            const auto c = highPass ? juce::IIRCoefficients::makeHighPass (rate, hz, q)
                                    : juce::IIRCoefficients::makeLowPass (rate, hz, q);
            fxFilter[index].setCoefficients (c);
            fxFilter[8 + index].setCoefficients (c);
            design = { rate, hz };
        }

        return EffectFilter::StereoPair { &fxFilter[index], &fxFilter[8 + index] };
    };

    // High-pass then low-pass on both channels of every effect track whose switch is on and
    // that has something to work on.
    bool running[numEffectTracks] {}, silentInput[numEffectTracks] {};
    EffectFilter::StereoTrack filtered[numEffectTracks] {};
    int numFiltered = 0;
    LaneFilters laneFilters;

    for (int k = 0; k < numEffectTracks; ++k)
    {
        if (! s.effectOn[k])
            continue;

        const auto first = s.highPassOn ? designedPair (highPassDesign[k], 2 * k, highHz, effectQ[k], true) : EffectFilter::StereoPair {};
        const auto second = s.lowPassOn ? designedPair (lowPassDesign[k], 2 * k + 1, lowHz, effectQ[k], false) : EffectFilter::StereoPair {};

        silentInput[k] = isSilent (effectBuffers[k], length);

        if (rests (k, silentInput[k], s.reverbOn))
            continue;

        running[k] = true;
        filtered[numFiltered++] = { effectBuffers[k].getWritePointer (0), effectBuffers[k].getWritePointer (1), first, second };
        laneFilters.take (k, first.left, second.left); // in the reverbs' lanes: left at k, right at k + 4
        laneFilters.take (k + numEffectTracks, first.right, second.right);
    }

    // With the reverb on, the filters run inside the reverbs' loop over the samples, which
    // hides their chain of dependent operations behind the reverbs' work: the same arithmetic
    // in the same order as running them first on their own.
    const auto filtersInReverbs = s.reverbOn && laneFilters.numStages > 0;

    if (! filtersInReverbs)
        EffectFilter::processTracks (filtered, numFiltered, length);

    if (s.reverbOn)
    {
        reverbParams.wetLevel = s.reverbAmount;

        // The running tracks' reverbs run together; the others keep their tails for later.
        EffectReverbs::StereoPair reverbed[EffectReverbs::numReverbs] {};
        static_assert (EffectReverbs::numReverbs == numEffectTracks);

        for (int k = 0; k < numEffectTracks; ++k)
        {
            if (running[k])
            {
                fxReverb.setParameters (k, reverbParams);
                reverbed[k] = { effectBuffers[k].getWritePointer (0), effectBuffers[k].getWritePointer (1) };
            }
        }

        fxReverb.process (reverbed, length, filtersInReverbs ? &laneFilters : nullptr);

        if (filtersInReverbs)
            laneFilters.giveBack();
    }

    // A track that heard nothing this section and whose effects put out almost nothing for
    // long enough falls asleep, from silence.
    for (int k = 0; k < numEffectTracks; ++k)
    {
        if (! running[k])
            continue;

        if (! silentInput[k] || peakOf (effectBuffers[k], length) >= restLevel)
        {
            quietSamples[k] = 0;
            continue;
        }

        quietSamples[k] += length;

        if (quietSamples[k] >= sleepAfterSamples)
        {
            asleep[k] = true;

            for (const auto index : { 2 * k, 2 * k + 1, 8 + 2 * k, 8 + 2 * k + 1 })
                fxFilter[index].reset();

            // A reverb switched off keeps its tail for later, as it always has.
            if (s.reverbOn)
            {
                fxReverb.clear (k);
                reverbCleared[k] = true;
            }
        }
    }
}

void TrackEngine::panAndMix (int t, float pan, juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& buffer, int start, int length)
{
    // Linear pan law: the left channel at 1 - pan, the right at pan, added in one pass each.
    const auto bus = busChannel[t].load (std::memory_order_relaxed);

    // A track on its own bus leaves the main mix (unless the bus only carries a copy).
    if (bus > 0 && bus + 1 < buffer.getNumChannels())
    {
        buffer.addFrom (bus, start, source, 0, 0, length, 1.0f - pan);
        buffer.addFrom (bus + 1, start, source, 1, 0, length, pan);

        if (! busesAreCopies.load (std::memory_order_relaxed))
        {
            source.clear (0, length);
            return;
        }
    }

    const auto rightChannel = buffer.getNumChannels() >= 2 ? 1 : 0; // a mono output gets both sides
    buffer.addFrom (0, start, source, 0, 0, length, 1.0f - pan);
    buffer.addFrom (rightChannel, start, source, 1, 0, length, pan);
    source.clear (0, length);
}

double TrackEngine::tailSeconds (const Snapshot& s, bool soundsKnown) const
{
    double longest = 0.0;

    for (int t = 0; t < numTracks; ++t)
        longest = juce::jmax (longest, synths[t].longestHitSeconds() * std::exp2 (-s.pitch[t] / 12.0));

    // Recordings still on their way have no known length yet: the longest any hit can have.
    if (! soundsKnown)
        longest = DecodedSample::maxSeconds * std::exp2 (6.0 / 12.0);

    return longest + EffectReverbs::decaySeconds (reverbParams.roomSize);
}
