#pragma once

// The effect tracks' four reverbs: the framework's Freeverb-style reverb (eight parallel combs
// and four series all-passes per channel, the same tunings, smoothing and parameters), all four
// computed together, sample by sample, in eight-lane vectors: one lane per reverb and channel.
//
// Output is bit-identical to four juce::Reverb objects, each given its own stereo pair through
// processStereo. The speed comes from the layout. Every delay line of the same tuning holds
// the eight lanes side by side, one row of eight per sample, and all lines move on one shared
// position, so each comb or all-pass reads and writes whole rows: no copies into scratch and
// no turning rows around per comb. The right channel's line is longer by the stereo spread; its
// half of a row is written that many rows ahead, so both halves of the row read now are due now.
// A reverb left out of a call keeps its state exactly: its lanes write back what they read,
// which keeps every value but turns each line by the samples it sat out, so before it runs
// again each of its lines is turned back, and it carries on as if no time had passed, as a
// framework reverb that was not called does. Turning back is a one-off copy of that reverb's
// delay values (about 28 000 at 48 kHz, in proportion to the rate) in the call where it returns.
//
// setSampleRate allocates (message thread / prepareToPlay); everything else is real-time safe.
// Not thread-safe: the audio thread owns it.

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <vector>

class LaneFilters;

class EffectReverbs
{
public:
    static constexpr int numReverbs = 4;

    EffectReverbs();

    void setParameters (int reverb, const juce::Reverb::Parameters& newParameters) noexcept;

    // Sizes the delay lines for the rate (as the framework does: whole samples of the 44.1 kHz
    // tunings) and clears them; applies to all four reverbs.
    void setSampleRate (double sampleRate);

    // Clears every delay line and filter memory; parameters and smoothing are kept.
    void reset() noexcept;

    // Clears one reverb's delay lines and filter memory, and brings its levels to where they
    // are gliding to: it starts again as a new reverb with the same settings would.
    void clear (int reverb) noexcept;
    // For a reverb cleared and then left out of every call since: its lines hold nothing, so
    // the time it sat out needs no turning back; its levels are brought to their targets.
    void resume (int reverb) noexcept;

    // Runs reverb r on pairs[r] in place, as juce::Reverb::processStereo would; a reverb whose
    // pair is missing (null) is left out and keeps its state for the next call. A pair's two
    // channels must be distinct buffers. With `filtersBefore`, each pair first goes through
    // its filters there (reverb r's left channel in lane r, its right in lane r + numReverbs),
    // as LaneFilters would run them on their own; giving the filters their state back is the
    // caller's.
    struct StereoPair
    {
        float* left = nullptr;
        float* right = nullptr;
    };

    void process (const StereoPair (&pairs)[numReverbs], int numSamples, LaneFilters* filtersBefore = nullptr) noexcept;

    // How long a reverb of this room size rings after its input stops, until it has fallen
    // 60 dB: its longest comb's loop repeated until the loop gain has taken 60 dB off, plus
    // the all-passes' delays. The same at every rate (the tunings scale with it).
    static double decaySeconds (float roomSize) noexcept;

    static constexpr int numCombs = 8;
    static constexpr int numAllPasses = 4;
    static constexpr int numLines = numCombs + numAllPasses;
    static constexpr int lanes = 2 * numReverbs; // the four left channels, then the four right ones

private:
    static constexpr int chunkCapacity = 128; // samples per pass through the scratch rows

    struct Settings
    {
        float gain = 0.0f;
        juce::SmoothedValue<float> damping, feedback, dryGain, wetGain1, wetGain2;
    };

    void fillLevels (const bool (&active)[numReverbs], int n) noexcept;
    void turnBack (int reverb) noexcept;

    Settings settings[numReverbs];

    // The delay lines: line j's rows start at j * lineStride; a row is the eight lanes' values
    // of one sample. Lines are `rows` long (a power of two above the longest delay) and read
    // `delay[j]` rows back; the right half of a row is written `ahead[j]` rows ahead.
    std::vector<float> lines;
    std::size_t lineStride = 0;
    unsigned rows = 1, position = 0;
    unsigned delay[numLines] {}, ahead[numLines] {};
    alignas (32) float combLast[numCombs][lanes] {};
    std::uint64_t satOut[numReverbs] {}; // samples each reverb has sat out since it last ran
    std::vector<float> turning;          // one line's values of one lane, while turning it back

    // Per-chunk scratch, kept here so the audio thread never touches the heap or a large stack:
    // the tracks' samples as one row of lanes per sample (in, and out again), and the levels
    // of each sample while any of them glides.
    alignas (32) float samples[chunkCapacity][lanes] {};
    alignas (32) float inputs[chunkCapacity][lanes] {}; // what the combs hear
    alignas (32) float sums[chunkCapacity][lanes] {};   // the combs' output
    alignas (32) float dampLevels[chunkCapacity][lanes] {};
    alignas (32) float feedbackLevels[chunkCapacity][lanes] {};
    alignas (32) float dryLevels[chunkCapacity][lanes] {};
    alignas (32) float wet1Levels[chunkCapacity][lanes] {};
    alignas (32) float wet2Levels[chunkCapacity][lanes] {};
    alignas (32) float silence[lanes][chunkCapacity] {};   // what a left-out reverb's lanes read
    alignas (32) float discarded[lanes][chunkCapacity] {}; // where their output goes
};
