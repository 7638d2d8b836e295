#include "EffectReverbs.h"

#include "EightLanes.h"
#include "LaneFilterSteps.h"
#include "Transpose4.h"

#include <algorithm>
#include <cmath>

namespace
{
using namespace EightLanes;

// Delay lengths at 44100 Hz; the right channel's are longer by the stereo spread.
constexpr int combTunings[] { 1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617 };
constexpr int allPassTunings[] { 556, 441, 341, 225 };
constexpr int stereoSpread = 23;

bool isFrozen (float freezeMode) noexcept { return freezeMode >= 0.5f; }

// Adding and taking away 0.1 flushes a tiny value to zero exactly as the framework's reverb
// does (and rounds the rest the same way), on the processors where it does that.
EIGHT_LANES_INLINE Lanes undenormalise (Lanes x, [[maybe_unused]] Lanes tenth) noexcept
{
#if JUCE_INTEL
    return (x + tenth) - tenth;
#else
    return x;
#endif
}

//==============================================================================
constexpr int numCombs = EffectReverbs::numCombs;
constexpr int numLines = EffectReverbs::numLines;
constexpr int lanes = EffectReverbs::lanes;

// What the sample loops work on.
struct LaneWork
{
    float* lines;
    std::size_t lineStride;
    unsigned rows, position;
    const unsigned* delay;
    const unsigned* ahead;
    float (*combLast)[lanes];
    float (*samples)[lanes]; // in: the tracks' samples; out: the reverbs' output
    float (*inputs)[lanes];  // each sample's input to the combs
    float (*sums)[lanes];    // each sample's sum of the combs so far
    const float (*damp)[lanes];
    const float (*feedback)[lanes];
    const float (*dry)[lanes];
    const float (*wet1)[lanes];
    const float (*wet2)[lanes];
    const float* gain;    // one row
    const int* active;    // one row: nonzero where the reverb runs
    LaneFilters* filters; // run on the samples before the reverbs, or null
};

// Where lines [first, first + count) read and write from row `at` on, and how many samples
// from there (at most `left`) no read or write position of theirs wraps around: in that
// stretch every position moves on by one row per sample, so each is a pointer plus the sample.
template <int first, int count>
struct LineStretch
{
    float* readFrom[(std::size_t) count];
    float* writeTo[(std::size_t) count];
    float* writeAheadTo[(std::size_t) count];
    unsigned length;

    EIGHT_LANES_INLINE LineStretch (const LaneWork& w, unsigned at, unsigned left) noexcept : length (left)
    {
        const unsigned mask = w.rows - 1;

        for (int j = 0; j < count; ++j)
        {
            float* line = w.lines + (std::size_t) (first + j) * w.lineStride;
            const unsigned readRow = (at - w.delay[first + j]) & mask, aheadRow = (at + w.ahead[first + j]) & mask;
            length = std::min ({ length, w.rows - readRow, w.rows - aheadRow, w.rows - at });
            readFrom[j] = line + readRow * lanes;
            writeTo[j] = line + at * lanes;
            writeAheadTo[j] = line + aheadRow * lanes;
        }
    }
};

// Calls step (stretch, row, i) for each sample i of n, with lines [first, first + count) walked
// from the current position in stretches between their wrap-arounds.
template <int first, int count, typename Step>
EIGHT_LANES_INLINE void forEachSample (const LaneWork& w, int n, Step&& step) noexcept
{
    const unsigned mask = w.rows - 1;
    unsigned at = w.position;

    for (int i = 0; i < n;)
    {
        const LineStretch<first, count> stretch (w, at, (unsigned) (n - i));

        for (std::size_t row = 0; row < stretch.length * lanes; row += lanes, ++i)
            step (stretch, row, i);

        at = (at + stretch.length) & mask;
    }
}

// The framework's per-sample reverb for eight lanes, in passes over the samples: the combs in
// two groups of four, then the all-passes. Each line is read and written in the same order
// as sample by sample, and each sample's comb outputs are summed in the same order, so the
// result is the same to the bit; a pass keeps its few lines' pointers and state in registers.
// `gliding`: the levels come per sample (rows of damp etc.), otherwise from their first row.
// `everyReverb`: no lane is left out.

// Combs [first, first + 4): each sample's comb outputs added to its sum (started here for the
// first group, whose pass also runs the filters' `filterStages` on each sample, in place, and
// works out its input to the combs).
template <bool gliding, bool everyReverb, int first, int filterStages>
EIGHT_LANES_INLINE void runCombs (LaneWork& w, int n) noexcept
{
    constexpr int count = numCombs / 2;
    const Lanes tenth = splat (0.1f), one = splat (1.0f);
    const Lanes gain = load (w.gain);
    Lanes damp = load (w.damp[0]), feedback = load (w.feedback[0]);
    Lanes undamped = one - damp;
    [[maybe_unused]] const LaneMask on = loadMask (w.active);
    Lanes last[count];

    for (int j = 0; j < count; ++j)
        last[j] = load (w.combLast[first + j]);

    [[maybe_unused]] HeldLaneStage filterFirst, filterSecond;

    if constexpr (filterStages > 0)
        filterFirst = hold (w.filters->stages[0]);

    if constexpr (filterStages > 1)
        filterSecond = hold (w.filters->stages[1]);

    forEachSample<first, count> (w, n, [&] (const LineStretch<first, count>& stretch, std::size_t row, int i) EIGHT_LANES_INLINE_LAMBDA {
        if constexpr (gliding)
        {
            damp = load (w.damp[i]);
            undamped = one - damp;
            feedback = load (w.feedback[i]);
        }

        Lanes input, out;

        if constexpr (first == 0)
        {
            Lanes x = load (w.samples[i]);

            if constexpr (filterStages > 0)
            {
                x = step (filterFirst, x);

                if constexpr (filterStages > 1)
                    x = step (filterSecond, x);

                store (w.samples[i], x); // the dry signal is the filtered one
            }

            input = (x + swapSides (x)) * gain; // left + right, in each channel's lane
            store (w.inputs[i], input);
            out = splat (0.0f);
        }
        else
        {
            input = load (w.inputs[i]);
            out = load (w.sums[i]);
        }

        for (int j = 0; j < count; ++j)
        {
            const Lanes delayed = load (stretch.readFrom[j] + row);
            Lanes filtered = undenormalise (delayed * undamped + last[j] * damp, tenth);
            Lanes back = undenormalise (input + filtered * feedback, tenth);

            if constexpr (! everyReverb)
            {
                filtered = choose (on, filtered, last[j]);
                back = choose (on, back, delayed);
            }

            last[j] = filtered;
            storeLeft (stretch.writeTo[j] + row, back);
            storeRight (stretch.writeAheadTo[j] + row, back);
            out += delayed;
        }

        store (w.sums[i], out);
    });

    for (int j = 0; j < count; ++j)
        store (w.combLast[first + j], last[j]);

    if constexpr (filterStages > 0)
        keep (w.filters->stages[0], filterFirst);

    if constexpr (filterStages > 1)
        keep (w.filters->stages[1], filterSecond);
}

// The all-passes in series on each sample's comb sum, and the output mixed from it and the dry
// signal into the samples.
template <bool gliding, bool everyReverb>
EIGHT_LANES_INLINE void runAllPasses (LaneWork& w, int n) noexcept
{
    constexpr int count = numLines - numCombs;
    const Lanes tenth = splat (0.1f), half = splat (0.5f);
    Lanes dry = load (w.dry[0]), wet1 = load (w.wet1[0]), wet2 = load (w.wet2[0]);
    [[maybe_unused]] const LaneMask on = loadMask (w.active);

    forEachSample<numCombs, count> (w, n, [&] (const LineStretch<numCombs, count>& stretch, std::size_t row, int i) EIGHT_LANES_INLINE_LAMBDA {
        if constexpr (gliding)
        {
            dry = load (w.dry[i]);
            wet1 = load (w.wet1[i]);
            wet2 = load (w.wet2[i]);
        }

        Lanes out = load (w.sums[i]);

        for (int j = 0; j < count; ++j)
        {
            const Lanes delayed = load (stretch.readFrom[j] + row);
            Lanes back = undenormalise (out + delayed * half, tenth);

            if constexpr (! everyReverb)
                back = choose (on, back, delayed);

            storeLeft (stretch.writeTo[j] + row, back);
            storeRight (stretch.writeAheadTo[j] + row, back);
            out = delayed - out;
        }

        const Lanes x = load (w.samples[i]);
        store (w.samples[i], out * wet1 + swapSides (out) * wet2 + x * dry);
    });
}

template <bool gliding, bool everyReverb, int filterStages>
EIGHT_LANES_INLINE void runPasses (LaneWork& w, int n) noexcept
{
    runCombs<gliding, everyReverb, 0, filterStages> (w, n);
    runCombs<gliding, everyReverb, numCombs / 2, 0> (w, n);
    runAllPasses<gliding, everyReverb> (w, n);
    w.position = (w.position + (unsigned) n) & (w.rows - 1);
}

template <int filterStages>
EIGHT_LANES_INLINE void runWithFilters (LaneWork& w, int n, bool gliding, bool everyReverb) noexcept
{
    if (gliding)
        everyReverb ? runPasses<true, true, filterStages> (w, n) : runPasses<true, false, filterStages> (w, n);
    else
        everyReverb ? runPasses<false, true, filterStages> (w, n) : runPasses<false, false, filterStages> (w, n);
}

EIGHT_LANES_WIDE void runLanes (LaneWork& w, int n, bool gliding, bool everyReverb) noexcept
{
    const auto filterStages = w.filters != nullptr ? w.filters->numStages : 0;

    if (filterStages == 2)
        runWithFilters<2> (w, n, gliding, everyReverb);
    else if (filterStages == 1)
        runWithFilters<1> (w, n, gliding, everyReverb);
    else
        runWithFilters<0> (w, n, gliding, everyReverb);
}
} // namespace

//==============================================================================
EffectReverbs::EffectReverbs()
{
    for (int r = 0; r < numReverbs; ++r)
        setParameters (r, {});

    setSampleRate (44100.0);
}

double EffectReverbs::decaySeconds (float roomSize) noexcept
{
    const auto loopGain = juce::jlimit (0.0, 0.999, roomSize * 0.28 + 0.7);
    const auto longestLoop = (double) (*std::max_element (std::begin (combTunings), std::end (combTunings)) + stereoSpread);
    double allPasses = 0.0;

    for (const auto tuning : allPassTunings)
        allPasses += tuning + stereoSpread;

    return (std::log (0.001) / std::log (loopGain) * longestLoop + allPasses) / 44100.0;
}

void EffectReverbs::setParameters (int reverb, const juce::Reverb::Parameters& p) noexcept
{
    jassert (reverb >= 0 && reverb < numReverbs);
    auto& s = settings[reverb];
    const float wet = p.wetLevel * 3.0f;
    s.dryGain.setTargetValue (p.dryLevel * 2.0f);
    s.wetGain1.setTargetValue (0.5f * wet * (1.0f + p.width));
    s.wetGain2.setTargetValue (0.5f * wet * (1.0f - p.width));
    s.gain = isFrozen (p.freezeMode) ? 0.0f : 0.015f;

    if (isFrozen (p.freezeMode))
    {
        s.damping.setTargetValue (0.0f);
        s.feedback.setTargetValue (1.0f);
    }
    else
    {
        s.damping.setTargetValue (p.damping * 0.4f);
        s.feedback.setTargetValue (p.roomSize * 0.28f + 0.7f);
    }
}

void EffectReverbs::setSampleRate (double sampleRate)
{
    jassert (sampleRate > 0.0);
    const auto rate = (juce::int64) sampleRate;
    const auto samplesAt = [rate] (int tuning) { return (unsigned) juce::jmax ((juce::int64) 1, (rate * tuning) / 44100); };
    unsigned newDelay[numLines], newAhead[numLines], longest = 1;

    for (int j = 0; j < numLines; ++j)
    {
        const int tuning = j < numCombs ? combTunings[j] : allPassTunings[j - numCombs];
        const auto left = samplesAt (tuning), right = samplesAt (tuning + stereoSpread);
        newDelay[j] = left;
        newAhead[j] = right - left;
        longest = juce::jmax (longest, right);
    }

    // Longer than any delay, so a row's right half, written ahead, is never due before its left.
    const auto newRows = (unsigned) juce::nextPowerOfTwo ((int) longest + 1);

    // Lines a power of two apart would share cache sets, and every sample writes all of them at
    // the same row; a cache line of padding between them spreads them out.
    const auto newStride = (std::size_t) newRows * lanes + 16;

    // Allocated before anything changes, so a failed allocation leaves the old lines in use.
    std::vector<float> newLines ((std::size_t) numLines * newStride, 0.0f);
    std::vector<float> newTurning (longest, 0.0f);

    lines.swap (newLines);
    turning.swap (newTurning);
    std::copy (std::begin (newDelay), std::end (newDelay), delay);
    std::copy (std::begin (newAhead), std::end (newAhead), ahead);
    rows = newRows;
    lineStride = newStride;
    position = 0;
    std::fill (std::begin (satOut), std::end (satOut), 0);
    std::fill (&combLast[0][0], &combLast[0][0] + numCombs * lanes, 0.0f);

    constexpr double smoothSeconds = 0.01;

    for (auto& s : settings)
        for (auto* value : { &s.damping, &s.feedback, &s.dryGain, &s.wetGain1, &s.wetGain2 })
            value->reset (sampleRate, smoothSeconds);
}

void EffectReverbs::reset() noexcept
{
    std::fill (lines.begin(), lines.end(), 0.0f);
    std::fill (&combLast[0][0], &combLast[0][0] + numCombs * lanes, 0.0f);
    std::fill (std::begin (satOut), std::end (satOut), 0);
}

void EffectReverbs::clear (int reverb) noexcept
{
    jassert (reverb >= 0 && reverb < numReverbs);

    // Every line and the padding between them is whole rows of eight lanes.
    for (std::size_t row = 0; row + lanes <= lines.size(); row += lanes)
        lines[row + (std::size_t) reverb] = lines[row + (std::size_t) (reverb + numReverbs)] = 0.0f;

    for (auto& last : combLast)
        last[reverb] = last[reverb + numReverbs] = 0.0f;

    resume (reverb);
}

void EffectReverbs::resume (int reverb) noexcept
{
    jassert (reverb >= 0 && reverb < numReverbs);
    satOut[reverb] = 0;
    auto& s = settings[reverb];

    for (auto* value : { &s.damping, &s.feedback, &s.dryGain, &s.wetGain1, &s.wetGain2 })
        value->setCurrentAndTargetValue (value->getTargetValue());
}

// While a reverb sits out, each of its lanes reads the value due and writes it back to be due
// one delay later: after m samples a line of delay D holds the right values, due m (mod D)
// samples too late. This moves each value of its lines that far forward again.
void EffectReverbs::turnBack (int reverb) noexcept
{
    const unsigned mask = rows - 1;

    for (int j = 0; j < numLines; ++j)
    {
        float* line = lines.data() + (std::size_t) j * lineStride;

        for (int lane : { reverb, reverb + numReverbs })
        {
            // The value due k samples from now sits in row position - delay[j] + k, in both
            // halves (the right half is written ahead by the difference of the delays).
            const unsigned length = delay[j] + (lane < numReverbs ? 0 : ahead[j]);
            const auto late = (unsigned) (satOut[reverb] % length);

            if (late == 0)
                continue;

            const auto at = [&] (unsigned k) -> float& { return line[((position - delay[j] + k) & mask) * lanes + (unsigned) lane]; };

            for (unsigned k = 0; k < length; ++k)
                turning[k] = at (k);

            for (unsigned k = 0; k < late; ++k)
                at (k) = turning[length - late + k];

            for (unsigned k = late; k < length; ++k)
                at (k) = turning[k - late];
        }
    }

    satOut[reverb] = 0;
}

// The next n values of every running reverb's levels, in its two lanes of each row.
void EffectReverbs::fillLevels (const bool (&active)[numReverbs], int n) noexcept
{
    const auto fill = [n] (juce::SmoothedValue<float>& value, float (*levels)[lanes], int r) noexcept {
        for (int i = 0; i < n; ++i)
            levels[i][r] = levels[i][r + numReverbs] = value.getNextValue();
    };

    for (int r = 0; r < numReverbs; ++r)
    {
        auto& s = settings[r];

        // A left-out reverb's levels do not move; its lanes' results are not used.
        if (! active[r])
            continue;

        fill (s.damping, dampLevels, r);
        fill (s.feedback, feedbackLevels, r);
        fill (s.dryGain, dryLevels, r);
        fill (s.wetGain1, wet1Levels, r);
        fill (s.wetGain2, wet2Levels, r);
    }
}

void EffectReverbs::process (const StereoPair (&pairs)[numReverbs], int numSamples, LaneFilters* filtersBefore) noexcept
{
    bool active[numReverbs] {};
    int numActive = 0;
    alignas (32) int activeLanes[lanes] {};
    alignas (32) float gains[lanes] {};
    bool gliding = false;

    for (int r = 0; r < numReverbs; ++r)
    {
        auto& s = settings[r];
        active[r] = pairs[r].left != nullptr && pairs[r].right != nullptr;

        if (! active[r])
            continue;

        ++numActive;
        activeLanes[r] = activeLanes[r + numReverbs] = 1;
        gains[r] = gains[r + numReverbs] = s.gain;

        for (auto* value : { &s.damping, &s.feedback, &s.dryGain, &s.wetGain1, &s.wetGain2 })
            gliding = gliding || value->isSmoothing();
    }

    if (numActive == 0 || numSamples <= 0)
        return;

    for (int r = 0; r < numReverbs; ++r)
    {
        if (! active[r])
            satOut[r] += (std::uint64_t) numSamples;
        else if (satOut[r] != 0)
            turnBack (r);
    }

    // Settled levels are the same in every row, so only the first row is filled.
    if (! gliding)
    {
        for (int r = 0; r < numReverbs; ++r)
        {
            const auto& s = settings[r];

            for (int side : { r, r + numReverbs })
            {
                dampLevels[0][side] = s.damping.getTargetValue();
                feedbackLevels[0][side] = s.feedback.getTargetValue();
                dryLevels[0][side] = s.dryGain.getTargetValue();
                wet1Levels[0][side] = s.wetGain1.getTargetValue();
                wet2Levels[0][side] = s.wetGain2.getTargetValue();
            }
        }
    }

    LaneWork work { lines.data(), lineStride, rows, position, delay, ahead, combLast, samples, inputs, sums,
                    dampLevels, feedbackLevels, dryLevels, wet1Levels, wet2Levels, gains, activeLanes, filtersBefore };

    for (int start = 0; start < numSamples; start += chunkCapacity)
    {
        const int n = juce::jmin (chunkCapacity, numSamples - start);

        // A left-out reverb's lanes read silence and write into a discarded row.
        float* from[lanes];
        float* to[lanes];

        for (int r = 0; r < numReverbs; ++r)
        {
            from[r] = active[r] ? pairs[r].left + start : silence[r];
            from[r + numReverbs] = active[r] ? pairs[r].right + start : silence[r + numReverbs];
            to[r] = active[r] ? pairs[r].left + start : discarded[r];
            to[r + numReverbs] = active[r] ? pairs[r].right + start : discarded[r + numReverbs];
        }

        gatherRows (from, n, samples);

        if (gliding)
            fillLevels (active, n);

        runLanes (work, n, gliding, numActive == numReverbs);
        scatterRows (samples, n, to);
    }

    position = work.position;
}
