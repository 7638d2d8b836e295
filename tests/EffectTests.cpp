// The effect tracks' filters and reverb are faster versions of the framework's: they must give
// exactly the framework's output, sample for sample, whatever the rate, block sizes, settings
// changes and signal (bursts, silence, tails too small to matter).

#include "core/EffectFilter.h"
#include "core/EffectReverbs.h"
#include "core/LaneFilters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace
{
// A test signal block: loud noise, quiet noise, near-silence or silence, chosen by `kind`.
void fillBlock (std::vector<float>& l, std::vector<float>& r, int n, int kind, std::mt19937& rng)
{
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    // The level depends on kind: 0 gives loud noise at 0.9, 1 quiet noise at 0.01, 2 near-silence
    // at 1e-12, and any other value silence. Callers pass a value modulo 4, so every block is one
    // of these four; for example (b + r) % 4 with b = 5 and r = 2 gives 3, a silent block.
    const float level = kind == 0 ? 0.9f : kind == 1 ? 0.01f
                                     : kind == 2     ? 1.0e-12f
                                                     : 0.0f;
    // Vectors are reused from block to block, so they are resized to the current block length;
    // sameBits also compares sizes.
    l.resize ((size_t) n);
    r.resize ((size_t) n);

    // Left and right take turns drawing from one generator. Each call therefore moves the shared
    // sequence by 2n draws, and later blocks depend on which tracks drew before them.
    for (int i = 0; i < n; ++i)
    {
        l[(size_t) i] = noise (rng) * level;
        r[(size_t) i] = noise (rng) * level;
    }
}

bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
{
    // memcmp compares bit patterns, which is stricter than ==: +0 and -0 differ, and NaNs with
    // equal bits match.
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}

// Blocks cycle through these sizes by b % 10. They mix single samples, odd lengths and sizes on
// either side of 128; for example, block 13 uses 128.
constexpr int blockSizes[] { 1, 7, 64, 128, 129, 300, 1024, 4096, 33, 512 };
} // namespace

TEST (Effects, ReverbsMatchTheFrameworksReverbEachSampleForSample)
{
    // Four reverbs with their own settings and signals; which of them run changes from block to
    // block, and one left out for a while must carry on from where it stopped.
    constexpr int count = EffectReverbs::numReverbs;

    // 196 Hz makes the shortest delay one sample.
    for (const double rate : { 196.0, 8000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        // Adds the rate to any failure message from this loop.
        SCOPED_TRACE (rate);
        // The seed is fixed for each rate, so every rate sees the same signal sequence and a
        // failure can be reproduced.
        std::mt19937 rng (7);
        juce::Reverb reference[count];
        EffectReverbs ours;
        juce::Reverb::Parameters settings[count];
        std::vector<float> refL[count], refR[count], ourL[count], ourR[count];

        for (int r = 0; r < count; ++r)
        {
            // Each reverb gets its own room, damping and dry level. Reverb 0 takes the edge
            // damping of 1.0; reverb 2 gets room 0.65, damping 0.4 and dry 0.5.
            settings[r].roomSize = 0.35f + 0.15f * (float) r;
            settings[r].damping = r == 0 ? 1.0f : 0.2f * (float) r;
            settings[r].dryLevel = 0.7f - 0.1f * (float) r;
            reference[r].setSampleRate (rate);
        }

        ours.setSampleRate (rate);

        for (int b = 0; b < 60; ++b)
        {
            const int n = blockSizes[(size_t) b % std::size (blockSizes)];
            // A zeroed pair means the reverb sits out this block; only pairs filled below are
            // processed and checked.
            EffectReverbs::StereoPair pairs[count] {};

            // Both sides are reset at the same block, before processing, so the tails are cleared
            // at the same point.
            if (b == 45)
            {
                for (auto& reverb : reference)
                    reverb.reset();

                ours.reset();
            }

            for (int r = 0; r < count; ++r)
            {
                // Settings change now and then (the wet level in most blocks, as the processor does).
                settings[r].wetLevel = 0.3f * (float) ((b + r) % 7) / 6.0f;
                // The width set at block 20 stays in settings for all later blocks.
                if (b == 20) settings[r].width = 0.4f;
                // Freeze is on for blocks 30 to 35 for every reverb but reverb 2, so a frozen tail
                // and an unfrozen one run side by side.
                settings[r].freezeMode = (b >= 30 && b < 36 && r != 2) ? 1.0f : 0.0f;
                // The room and damping change in the block after freeze ends.
                if (b == 36)
                {
                    settings[r].roomSize = 0.2f;
                    settings[r].damping = 0.3f;
                }

                // Settings reach every reverb, running or not.
                reference[r].setParameters (settings[r]);
                // Parameters are set before deciding whether the reverb runs, so a reverb that
                // sits out still receives every change.
                ours.setParameters (r, settings[r]);

                // Reverb 1 sits out blocks 10 to 17, reverb 3 every third block, and in block
                // 14 none runs.
                const bool runs = ! (r == 1 && b >= 10 && b < 18) && ! (r == 3 && b % 3 == 0) && b != 14;

                // A skipped reverb draws no noise and keeps a null pair.
                if (! runs)
                    continue;

                // The signal kind rotates with the block and the reverb, so each reverb meets
                // bursts followed by silence or near-silence, and tails must decay identically.
                fillBlock (refL[r], refR[r], n, (b + r) % 4, rng);
                // Both sides start from bit-identical copies; the reference then works in place.
                ourL[r] = refL[r];
                ourR[r] = refR[r];
                reference[r].processStereo (refL[r].data(), refR[r].data(), n);
                pairs[r] = { ourL[r].data(), ourR[r].data() };
            }

            // One call runs every reverb whose pair is set.
            ours.process (pairs, n);

            for (int r = 0; r < count; ++r)
            {
                // Buffers of reverbs that sat out still hold an older block, so only the reverbs
                // that ran are compared.
                if (pairs[r].left != nullptr)
                {
                    ASSERT_TRUE (sameBits (refL[r], ourL[r]) && sameBits (refR[r], ourR[r])) << "reverb " << r << ", block " << b << " of " << n;
                }
            }
        }
    }
}

TEST (Effects, FiltersMatchTheFrameworksFilterSampleForSample)
{
    constexpr double rate = 48000.0;
    std::mt19937 rng (11);
    juce::IIRFilter refHighL, refHighR, refLowL, refLowR;
    EffectFilter highL, highR, lowL, lowR;
    std::vector<float> refL, refR, ourL, ourR;

    for (int b = 0; b < 80; ++b)
    {
        // Every combination of the two stages, with cutoffs and Q moving between blocks.
        const bool high = (b % 4) & 1;
        // b % 4 works as two bits: 0 runs no stage, 1 high-pass only, 2 low-pass only, 3 both.
        const bool low = (b % 4) & 2;
        const double q = b % 3 == 0 ? 0.7071067811865475 : 1.0;
        // High-pass cutoffs run from 40 to 280 Hz and low-pass from 800 to 9800 Hz; block 10 gives
        // 70 Hz and 9800 Hz.
        const auto hp = juce::IIRCoefficients::makeHighPass (rate, 40.0 + 30.0 * (b % 9), q);
        const auto lp = juce::IIRCoefficients::makeLowPass (rate, 800.0 + 900.0 * (b % 11), q);
        EffectFilter::StereoPair first {}, second {};

        // Coefficients change only when a stage is on. A stage that is off keeps its history on
        // both sides until it runs again.
        if (high)
        {
            refHighL.setCoefficients (hp);
            refHighR.setCoefficients (hp);
            highL.setCoefficients (hp);
            highR.setCoefficients (hp);
            first = { &highL, &highR };
        }

        if (low)
        {
            refLowL.setCoefficients (lp);
            refLowR.setCoefficients (lp);
            lowL.setCoefficients (lp);
            lowR.setCoefficients (lp);
            second = { &lowL, &lowR };
        }

        // Resetting at block 50 on both sides checks that the cleared state matches too.
        if (b == 50)
            for (auto* f : { &refHighL, &refHighR, &refLowL, &refLowR })
                f->reset();

        if (b == 50)
            for (auto* f : { &highL, &highR, &lowL, &lowR })
                f->reset();

        const int n = blockSizes[(size_t) b % std::size (blockSizes)];
        // The signal kind changes every four blocks, so each level meets all four stage
        // combinations.
        fillBlock (refL, refR, n, (b / 4) % 4, rng);
        ourL = refL;
        ourR = refR;

        // The reference runs the high-pass before the low-pass, the order processStereo must
        // follow.
        if (high)
        {
            refHighL.processSamples (refL.data(), n);
            refHighR.processSamples (refR.data(), n);
        }

        if (low)
        {
            refLowL.processSamples (refL.data(), n);
            refLowR.processSamples (refR.data(), n);
        }

        EffectFilter::processStereo (first, second, ourL.data(), ourR.data(), n);

        ASSERT_TRUE (sameBits (refL, ourL) && sameBits (refR, ourR)) << "block " << b << " of " << n;
    }

    // One channel at a time gives the same, and a filter never given coefficients passes
    // the signal through, as the framework's does.
    juce::IIRFilter refSingle, refUnset;
    EffectFilter single, unset;
    // No Q is given, so the framework's default is used.
    const auto lp = juce::IIRCoefficients::makeLowPass (rate, 2000.0);
    refSingle.setCoefficients (lp);
    single.setCoefficients (lp);
    fillBlock (refL, refR, 300, 0, rng);
    ourL = refL;
    refSingle.processSamples (refL.data(), 300);
    single.processSamples (ourL.data(), 300);
    EXPECT_TRUE (sameBits (refL, ourL));

    // Neither of these filters gets coefficients. refR is never processed, so the right channel
    // must come out unchanged.
    EffectFilter unsetRight;
    fillBlock (refL, refR, 300, 0, rng);
    ourL = refL;
    ourR = refR;
    refUnset.processSamples (refL.data(), 300);
    // An empty second stage is skipped.
    EffectFilter::processStereo ({ &unset, &unsetRight }, {}, ourL.data(), ourR.data(), 300);
    EXPECT_TRUE (sameBits (refL, ourL));
    EXPECT_TRUE (sameBits (refR, ourR));
}

TEST (Effects, SeveralTracksFilteredTogetherMatchTheFrameworksFilters)
{
    // One to four stereo tracks, each with its own Q and history, in every stage combination.
    constexpr double rate = 44100.0;
    // Track 2 alone uses the Butterworth Q, so tracks sharing a call have different coefficients.
    constexpr double qs[] { 1.0, 1.0, 0.7071067811865475, 1.0 };
    std::mt19937 rng (5);
    juce::IIRFilter reference[4][4]; // per track: high left, high right, low left, low right
    EffectFilter ours[4][4];
    std::vector<float> refL[4], refR[4], ourL[4], ourR[4];

    for (int b = 0; b < 120; ++b)
    {
        // Between one and four tracks run. Tracks left out keep their filter history for later
        // blocks.
        const int numTracks = 1 + b % 4;
        // (b / 4) % 3 gives 0 for both stages, 1 for low-pass only and 2 for high-pass only, never
        // neither; block 5 gives 1.
        const bool high = ((b / 4) % 3) != 1;
        const bool low = ((b / 4) % 3) != 2;
        const int n = blockSizes[(size_t) b % std::size (blockSizes)];
        // Zeroed tracks leave the stages of a track empty unless they are set below.
        EffectFilter::StereoTrack tracks[4] {};

        for (int k = 0; k < numTracks; ++k)
        {
            const auto hp = juce::IIRCoefficients::makeHighPass (rate, 60.0 + 25.0 * (b % 7), qs[k]);
            const auto lp = juce::IIRCoefficients::makeLowPass (rate, 1200.0 + 700.0 * (b % 5), qs[k]);
            fillBlock (refL[k], refR[k], n, (b + k) % 4, rng);
            ourL[k] = refL[k];
            ourR[k] = refR[k];
            tracks[k].left = ourL[k].data();
            tracks[k].right = ourR[k].data();

            if (high)
            {
                for (int f : { 0, 1 })
                {
                    reference[k][f].setCoefficients (hp);
                    ours[k][f].setCoefficients (hp);
                }

                // The reference filters each track at once, high-pass before low-pass;
                // processTracks must give the same for all tracks together.
                reference[k][0].processSamples (refL[k].data(), n);
                reference[k][1].processSamples (refR[k].data(), n);
                tracks[k].first = { &ours[k][0], &ours[k][1] };
            }

            if (low)
            {
                for (int f : { 2, 3 })
                {
                    reference[k][f].setCoefficients (lp);
                    ours[k][f].setCoefficients (lp);
                }

                reference[k][2].processSamples (refL[k].data(), n);
                reference[k][3].processSamples (refR[k].data(), n);
                tracks[k].second = { &ours[k][2], &ours[k][3] };
            }
        }

        EffectFilter::processTracks (tracks, numTracks, n);

        for (int k = 0; k < numTracks; ++k)
            ASSERT_TRUE (sameBits (refL[k], ourL[k]) && sameBits (refR[k], ourR[k])) << "block " << b << ", track " << k << " of " << numTracks;
    }
}

TEST (Effects, FiltersRunInsideTheReverbsGiveWhatFiltersThenReverbsGive)
{
    // Which reverbs run, which filter stages are on, the settings and the block sizes change
    // from block to block; filters run alone first and then reverbs are the reference.
    constexpr int count = EffectReverbs::numReverbs;

    // 196 Hz is included for its one-sample delay, and the cutoffs below are clamped under
    // Nyquist.
    for (const double rate : { 196.0, 44100.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        std::mt19937 rng (11);
        // The reference is the same reverb class, which the first test matches against the
        // framework, fed by filters run beforehand.
        EffectReverbs referenceReverbs, ourReverbs;
        // Separate filter sets on each side keep their histories apart, so each side's state
        // evolves only from its own processing.
        EffectFilter referenceFilters[count][4], ourFilters[count][4]; // high left, high right, low left, low right
        std::vector<float> refL[count], refR[count], ourL[count], ourR[count];
        referenceReverbs.setSampleRate (rate);
        ourReverbs.setSampleRate (rate);

        for (int b = 0; b < 60; ++b)
        {
            const int n = blockSizes[(size_t) b % std::size (blockSizes)];
            // (b / 3) % 3 picks both stages, low-pass only or high-pass only.
            const bool high = (b / 3) % 3 != 1, low = (b / 3) % 3 != 2;
            juce::Reverb::Parameters settings;
            // The wet level steps through 0, 0.075, 0.15, 0.225 and 0.3 with b % 5.
            settings.wetLevel = 0.3f * (float) (b % 5) / 4.0f;
            settings.roomSize = b < 30 ? 0.8f : 0.5f;
            EffectFilter::StereoTrack tracks[count] {};
            EffectReverbs::StereoPair referencePairs[count] {}, ourPairs[count] {};
            LaneFilters lanes;
            int numTracks = 0;

            for (int r = 0; r < count; ++r)
            {
                // The clamps keep cutoffs below 0.4 and 0.45 of the rate. At 196 Hz a high-pass of
                // up to 150 Hz is cut to 78.4 Hz and a low-pass to 88.2 Hz.
                const auto hp = juce::IIRCoefficients::makeHighPass (rate, juce::jmin (rate * 0.4, 60.0 + 30.0 * (b % 4)), 1.0);
                const auto lp = juce::IIRCoefficients::makeLowPass (rate, juce::jmin (rate * 0.45, 2000.0 + 900.0 * (b % 3)), 0.7);

                // Coefficients are refreshed for every reverb, including ones about to sit out.
                for (int f = 0; f < 4; ++f)
                {
                    referenceFilters[r][f].setCoefficients (f < 2 ? hp : lp);
                    ourFilters[r][f].setCoefficients (f < 2 ? hp : lp);
                }

                referenceReverbs.setParameters (r, settings);
                ourReverbs.setParameters (r, settings);

                // Reverb 2 sits out blocks 10 to 19, reverb 0 every fourth block.
                if ((r == 2 && b >= 10 && b < 20) || (r == 0 && b % 4 == 0))
                    continue;

                fillBlock (refL[r], refR[r], n, (b + r) % 4, rng);
                ourL[r] = refL[r];
                ourR[r] = refR[r];
                // Makes a pair from two adjacent filters: index 0 gives the high-pass left and
                // right, index 2 the low-pass.
                const auto stage = [&] (EffectFilter (&f)[4], int first) { return EffectFilter::StereoPair { &f[first], &f[first + 1] }; };
                // Tracks are packed densely up to numTracks, so a track's index need not match its
                // reverb's; an empty pair turns a stage off.
                tracks[numTracks++] = { refL[r].data(), refR[r].data(), high ? stage (referenceFilters[r], 0) : EffectFilter::StereoPair {},
                                        low ? stage (referenceFilters[r], 2) : EffectFilter::StereoPair {} };
                // The left channel's stages are passed under index r and the right's under r +
                // count, with null for a stage that is off.
                lanes.take (r, high ? &ourFilters[r][0] : nullptr, low ? &ourFilters[r][2] : nullptr);
                lanes.take (r + count, high ? &ourFilters[r][1] : nullptr, low ? &ourFilters[r][3] : nullptr);
                referencePairs[r] = { refL[r].data(), refR[r].data() };
                ourPairs[r] = { ourL[r].data(), ourR[r].data() };
            }

            // The reference filters every track first and then runs the reverbs over the filtered
            // buffers.
            EffectFilter::processTracks (tracks, numTracks, n);
            referenceReverbs.process (referencePairs, n);
            // Our side takes unfiltered buffers and the lanes, so filtering happens inside the
            // reverb pass.
            ourReverbs.process (ourPairs, n, &lanes);
            // Called after each block's process, pairing with that block's take calls before the
            // lanes object goes out of scope.
            lanes.giveBack();

            for (int r = 0; r < count; ++r)
            {
                // Pairs stay null for reverbs that sat out, so only reverbs that ran are compared.
                if (ourPairs[r].left != nullptr)
                {
                    ASSERT_TRUE (sameBits (refL[r], ourL[r]) && sameBits (refR[r], ourR[r])) << "reverb " << r << ", block " << b << " of " << n;
                }
            }
        }
    }
}
