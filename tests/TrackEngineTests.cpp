// The render engine on its own: plain buffers, a noise hit on every track, no processor.

#include "core/TrackEngine.h"
#include "support/AllocationCounter.h"
#include "support/DecodedMono.h"
#include "support/SameAudio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 128;
constexpr int firstKey = 36; // track t answers firstKey + t

// A decaying burst of white noise, 0.3 s long, decoded as a custom file would be.
DecodedSample::Ptr noiseHit()
{
    juce::AudioBuffer<float> noise (1, (int) (0.3 * rate));
    juce::Random random (7);

    for (int i = 0; i < noise.getNumSamples(); ++i)
        noise.setSample (0, i, 0.5f * (random.nextFloat() * 2.0f - 1.0f) * std::exp (-(float) i / (0.05f * (float) rate)));

    return decodedMono (noise, rate);
}

// An engine prepared at 48 kHz whose eight tracks play the noise hit.
struct Engine
{
    explicit Engine (int maxBlock = block)
    {
        static const auto hit = noiseHit();
        engine.prepare (rate, maxBlock);

        for (int t = 0; t < TrackEngine::numTracks; ++t)
            engine.synths[t].replaceSound (new TrackSound (hit, firstKey + t, engine.lastPitch[t]));
    }

    TrackEngine engine;
};

// Every track at full volume, centred, unmuted, with no effects.
TrackEngine::Snapshot plain()
{
    TrackEngine::Snapshot s;

    for (int t = 0; t < TrackEngine::numTracks; ++t)
    {
        s.key[t] = firstKey + t;
        s.volume[t] = 1.0f;
        s.pan[t] = 0.5f;
    }

    return s;
}

struct Hit
{
    int sample, track;
};

// Renders `length` samples in blocks of `blockSize` into `channels` channels.
juce::AudioBuffer<float> render (TrackEngine& engine, const TrackEngine::Snapshot& s, const std::vector<Hit>& hits, int length,
                                 int channels = 2, int blockSize = block, std::size_t* allocations = nullptr)
{
    juce::AudioBuffer<float> out (channels, length), chunk (channels, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);

    for (int start = 0; start < length; start += blockSize)
    {
        const auto n = juce::jmin (blockSize, length - start);
        juce::AudioBuffer<float> view (chunk.getArrayOfWritePointers(), channels, n);
        midi.clear();

        for (const auto& h : hits)
            if (h.sample >= start && h.sample < start + n)
                midi.addEvent (juce::MidiMessage::noteOn (1, firstKey + h.track, (juce::uint8) 100), h.sample - start);

        {
            std::size_t unused = 0;
            AllocationCounter::Scope counting (allocations != nullptr ? *allocations : unused);
            engine.render (view, midi, s);
        }

        for (int c = 0; c < channels; ++c)
            out.copyFrom (c, start, view, c, 0, n);
    }

    return out;
}

// One channel of a buffer, copied.
juce::AudioBuffer<float> sideOf (const juce::AudioBuffer<float>& b, int channel)
{
    juce::AudioBuffer<float> side (1, b.getNumSamples());
    side.copyFrom (0, 0, b, channel, 0, b.getNumSamples());
    return side;
}

double energy (const juce::AudioBuffer<float>& b, int channel, int start = 0, int length = -1)
{
    if (length < 0)
        length = b.getNumSamples() - start;

    double sum = 0.0;

    for (int i = start; i < start + length; ++i)
        sum += (double) b.getSample (channel, i) * b.getSample (channel, i);

    return sum;
}

// The energy of the sample-to-sample differences: the part of a signal above a few kHz weighs most.
double brightness (const juce::AudioBuffer<float>& b, int channel)
{
    double sum = 0.0;

    for (int i = 1; i < b.getNumSamples(); ++i)
    {
        const double d = (double) b.getSample (channel, i) - b.getSample (channel, i - 1);
        sum += d * d;
    }

    return sum;
}
} // namespace

TEST (TrackEngine, EachTrackSoundsAtItsPanAndMutedTracksAreSilent)
{
    struct Case
    {
        int track;
        float pan;
        bool muted;
    };

    for (const auto c : { Case { 0, 0.5f, false }, Case { 2, 0.25f, false }, Case { 5, 1.0f, false }, Case { 7, 0.8f, false },
                          Case { 3, 0.5f, true } })
    {
        Engine e;
        auto s = plain();
        s.pan[c.track] = c.pan;
        s.muted[c.track] = c.muted;
        const auto out = render (e.engine, s, { { 64, c.track } }, (int) (0.4 * rate));
        const auto left = energy (out, 0), right = energy (out, 1);

        if (c.muted)
        {
            EXPECT_EQ (left + right, 0.0) << c.track;
            continue;
        }

        // Linear pan law on a mono hit: each side is the hit times its gain.
        EXPECT_GT (left + right, 1.0) << c.track;
        EXPECT_NEAR (std::sqrt (left / (left + right)), (1.0 - c.pan) / std::hypot (1.0 - c.pan, c.pan), 1.0e-4) << c.track;
        EXPECT_EQ (energy (out, 0, 0, 64) + energy (out, 1, 0, 64), 0.0) << c.track; // nothing before the hit
    }
}

TEST (TrackEngine, ATrackOnItsBusLeavesTheMainMixUnlessBusesAreCopies)
{
    for (const bool copies : { false, true })
    {
        Engine e;
        TrackBuses::Routing routing;
        routing.firstChannel[4] = 2; // track 5 on channels 2 and 3
        e.engine.setRouting (routing, copies);
        const auto out = render (e.engine, plain(), { { 10, 4 }, { 10, 0 } }, 4096, 4);
        Engine alone1, alone5;
        const auto track1 = render (alone1.engine, plain(), { { 10, 0 } }, 4096, 2);
        const auto track5 = render (alone5.engine, plain(), { { 10, 4 } }, 4096, 2);

        for (int c = 0; c < 2; ++c)
        {
            auto expected = sideOf (track1, c);

            if (copies)
                expected.addFrom (0, 0, track5, c, 0, expected.getNumSamples());

            EXPECT_TRUE (identical (sideOf (out, c), expected)) << copies << " main channel " << c;
            EXPECT_TRUE (identical (sideOf (out, 2 + c), sideOf (track5, c))) << copies << " bus channel " << c;
        }
    }
}

TEST (TrackEngine, AnEffectTrackFiltersAndOtherTracksStayDry)
{
    const auto length = (int) (0.3 * rate);

    // Track 3 is the first effect track, track 2 has none.
    for (const int track : { 2, 1 })
    {
        Engine dryEngine, wetEngine;
        auto wet = plain();
        wet.effectOn[0] = true;
        wet.lowPassOn = true;
        wet.lowPassHz = 1000.0f;
        const auto dry = render (dryEngine.engine, plain(), { { 0, track } }, length);
        const auto filtered = render (wetEngine.engine, wet, { { 0, track } }, length);

        if (track == 1)
        {
            EXPECT_TRUE (identical (dry, filtered));
            continue;
        }

        // White noise through a 1 kHz low-pass keeps a small part of its level and very
        // little of its high end.
        EXPECT_LT (energy (filtered, 0), 0.2 * energy (dry, 0));
        EXPECT_LT (brightness (filtered, 0), 0.01 * brightness (dry, 0));
        EXPECT_GT (energy (filtered, 0), 0.0);
    }
}

TEST (TrackEngine, EffectsRestOnSilenceAndWakeAsIfFresh)
{
    // Every effect on tracks 3 to 6; track 4 is hit, rings out through its reverb, and rests.
    auto s = plain();

    for (auto& on : s.effectOn)
        on = true;

    s.highPassOn = s.lowPassOn = s.reverbOn = true;
    s.highPassHz = 120.0f;
    s.lowPassHz = 6000.0f;
    s.reverbAmount = 0.3f;

    const auto lead = (int) (0.05 * rate); // the levels settle before the first hit
    const auto ring = (int) (10.0 * rate);
    std::size_t allocations = 0;
    Engine rested;
    render (rested.engine, s, { { lead, 3 } }, lead + ring, 2, block, &allocations);

    for (int k = 0; k < TrackEngine::numEffectTracks; ++k)
        EXPECT_TRUE (rested.engine.isEffectAsleep (k)) << k;

    // Resting, it puts out nothing at all.
    const auto silence = render (rested.engine, s, {}, (int) rate, 2, block, &allocations);
    EXPECT_EQ (silence.getMagnitude (0, silence.getNumSamples()), 0.0f);

    // Woken by a new hit, it plays that hit exactly as an engine that has heard nothing before.
    const auto again = render (rested.engine, s, { { 0, 3 } }, (int) rate, 2, block, &allocations);
    EXPECT_FALSE (rested.engine.isEffectAsleep (1));

    Engine fresh;
    render (fresh.engine, s, {}, lead);
    const auto expected = render (fresh.engine, s, { { 0, 3 } }, (int) rate);
    EXPECT_TRUE (identical (again, expected));
    EXPECT_GT (again.getMagnitude (0, 0, again.getNumSamples()), 0.01f);

    if (AllocationCounter::available)
    {
        EXPECT_EQ (allocations, 0u);
    }
}

TEST (TrackEngine, TheTailIsTheLongestHitAtItsPitchThenTheReverb)
{
    Engine e;
    auto s = plain();
    const auto reverb = EffectReverbs::decaySeconds (e.engine.reverbSettings().roomSize);
    EXPECT_NEAR (e.engine.tailSeconds (s, true), 0.3 + reverb, 1.0e-3);

    s.pitch[6] = -12; // an octave down rings twice as long
    EXPECT_NEAR (e.engine.tailSeconds (s, true), 0.6 + reverb, 1.0e-3);
    EXPECT_GE (e.engine.tailSeconds (s, false), DecodedSample::maxSeconds + reverb);
}
