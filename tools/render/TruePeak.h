#pragma once

// The true peak of a stereo signal as loudness meters define it (ITU-R BS.1770): the largest
// magnitude of the signal upsampled four times, so that a peak falling between two samples,
// which a converter or a later resampling reproduces, counts too. Fed block by block.

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

class TruePeakMeter
{
public:
    TruePeakMeter();

    // Adds the first numSamples of each of the buffer's first two channels.
    void process (const juce::AudioBuffer<float>& buffer, int numSamples);

    // The largest magnitude seen so far, as a gain (1.0 is full scale).
    float peak() const noexcept { return largest; }

private:
    static constexpr int factor = 4;        // upsampling ratio
    static constexpr int tapsPerPhase = 12; // 48 taps in all, as the recommendation's filter

    std::array<std::array<float, tapsPerPhase>, factor> phases {};
    std::array<std::array<float, tapsPerPhase>, 2> history {}; // each channel's last inputs, newest first
    float largest = 0.0f;
};
