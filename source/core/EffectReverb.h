#pragma once

// The effect tracks' reverb: the framework's Freeverb-style reverb (eight parallel combs and
// four series all-passes per channel, the same tunings, smoothing and parameters), computed a
// chunk at a time so it is fast enough for four instances on the audio thread.
//
// Output is bit-identical to juce::Reverb::processStereo. The speed comes from three facts:
// within a chunk no shorter than the shortest delay line, every delay line only reads values
// written in earlier chunks, so reads and writes become straight copies; the sixteen comb
// filters' one-pole recurrences are independent, so they run side by side in vector registers
// instead of one long chain of dependent additions per sample; and several reverbs' recurrences
// are independent too, so processTracks interleaves them in eight-lane registers where the
// processor has them (AVX2, chosen at run time; the straight loops get AVX2 copies as well).
//
// setSampleRate allocates (message thread / prepareToPlay); everything else is real-time safe.

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

class EffectReverb
{
public:
    EffectReverb();

    void setParameters (const juce::Reverb::Parameters& newParameters) noexcept;
    const juce::Reverb::Parameters& getParameters() const noexcept { return parameters; }

    // Sizes the delay lines for the rate (as the framework does: whole samples of the 44.1 kHz
    // tunings) and clears them.
    void setSampleRate (double sampleRate);

    // Clears the delay lines; parameters and smoothing are kept.
    void reset() noexcept;

    void processStereo (float* left, float* right, int numSamples) noexcept;

    // processStereo for several reverbs at once, each on its own stereo pair, with the same
    // results. Their comb recurrences are interleaved, so on processors with wide vector
    // registers the recurrences of different reverbs overlap instead of waiting on each other.
    struct StereoTrack
    {
        EffectReverb* reverb;
        float* left;
        float* right;
    };

    static void processTracks (const StereoTrack* tracks, int numTracks, int numSamples) noexcept;

private:
    static constexpr int numCombs = 8;
    static constexpr int numAllPasses = 4;
    static constexpr int numLanes = 2 * numCombs; // both channels' combs side by side
    static constexpr int chunkCapacity = 128;

    struct DelayLine
    {
        std::vector<float> data;
        int index = 0;

        void setSize (int size);
        int size() const noexcept { return (int) data.size(); }
        void read (float* out, int n) const noexcept;
        void write (const float* in, int n) noexcept;
        void allPass (float* samples, int n) noexcept;
    };

    static constexpr int maxTogether = 4; // reverbs whose recurrences run interleaved

    // A chunk in three steps, so several reverbs can run the middle one together: the input,
    // the combs' outputs and their sums; the combs' recurrences; the delay lines' writes, the
    // all-passes and the mix.
    void beginChunk (const float* left, const float* right, int n) noexcept;
    void runCombs (int n) noexcept;
    void endChunk (float* left, float* right, int n) noexcept;

    static void processGroup (const StereoTrack* tracks, int numTracks, int numSamples) noexcept;
    static void runCombsTogether (EffectReverb* const* reverbs, int count, int n) noexcept;

    juce::Reverb::Parameters parameters;
    float gain = 0.0f;
    int maxChunk = 1;

    DelayLine combs[numLanes];              // left channel's 8, then the right channel's 8
    DelayLine allPasses[2][numAllPasses];
    alignas (64) float combLast[numLanes] {};

    juce::SmoothedValue<float> damping, feedback, dryGain, wetGain1, wetGain2;

    // Per-chunk scratch, kept here so the audio thread never touches the heap or a large stack.
    // The combs' values exist twice: one row per comb (copied to and from the delay lines,
    // summed per sample) and one row per sample (the sixteen lanes of the recurrence).
    alignas (64) float laneMajor[numLanes][chunkCapacity] {};
    alignas (64) float sampleMajor[chunkCapacity][numLanes] {};
    alignas (64) float input[chunkCapacity] {};
    alignas (64) float damp[chunkCapacity] {};
    alignas (64) float feedbackLevel[chunkCapacity] {};
    alignas (64) float outLeft[chunkCapacity] {};
    alignas (64) float outRight[chunkCapacity] {};
    alignas (64) float dryLevels[chunkCapacity] {};
    alignas (64) float wet1Levels[chunkCapacity] {};
    alignas (64) float wet2Levels[chunkCapacity] {};
};
