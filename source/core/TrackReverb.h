#pragma once

// The reverb of an effect track: the framework's reverb (the same eight parallel combs and
// four series all-passes per channel, the same tunings, gains and 10 ms smoothing, so the
// output is the same to the bit) computed a block at a time: each delay line runs over the
// whole block with its position wrapped by a comparison instead of a division per sample,
// which makes it several times cheaper on the audio thread.

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

class TrackReverb
{
public:
    TrackReverb();

    // Sizes the delay lines for a sample rate and clears them; allocates, so never on the
    // audio thread.
    void setSampleRate (double sampleRate);
    void setParameters (const juce::Reverb::Parameters& newParameters) noexcept;
    const juce::Reverb::Parameters& getParameters() const noexcept { return parameters; }
    void reset() noexcept;

    // Audio thread.
    void processStereo (float* left, float* right, int numSamples) noexcept;

private:
    static constexpr int numCombs = 8, numAllPasses = 4, chunk = 64;

    struct DelayLine
    {
        std::vector<float> buffer;
        int index = 0;
        float last = 0.0f; // the comb's damping filter

        void setSize (int size);
        void clear() noexcept;
        // Adds a damped feedback comb's output for each input sample to `out`.
        void comb (const float* input, const float* damp, const float* feedback, float* out, int n) noexcept;
        // Passes `samples` through an all-pass stage in place.
        void allPass (float* samples, int n) noexcept;
    };

    void processChunk (float* left, float* right, int n) noexcept;

    juce::Reverb::Parameters parameters;
    float gain = 0.015f;
    std::array<std::array<DelayLine, numCombs>, 2> combs;
    std::array<std::array<DelayLine, numAllPasses>, 2> allPasses;
    juce::SmoothedValue<float> damping, feedback, dryGain, wetGain1, wetGain2;
};
