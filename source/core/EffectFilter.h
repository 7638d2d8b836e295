#pragma once

// One biquad of an effect track: the framework's IIRFilter arithmetic (same coefficients, same
// order of operations, same snapping of tiny states to zero after each call), so its output is
// bit-identical, without the framework's lock, and with passes that run many channels' filters
// side by side. A biquad's samples depend on each other, so one filter alone is bound by the
// latency of its additions; the channels of several tracks, one per vector lane, keep the
// processor busy instead. Real-time safe; not thread-safe (the audio thread owns it).

#include <juce_audio_basics/juce_audio_basics.h>

class EffectFilter
{
public:
    void setCoefficients (const juce::IIRCoefficients& newCoefficients) noexcept;
    void reset() noexcept { v1 = v2 = 0.0f; }

    // One channel; does nothing until coefficients are set, like the framework's filter.
    void processSamples (float* samples, int numSamples) noexcept;

    // Runs `first` on each channel, then `second` (either may be null) on its output, the left
    // and right filters of each pair on the left and right channel.
    struct StereoPair
    {
        EffectFilter* left;
        EffectFilter* right;
    };

    static void processStereo (StereoPair first, StereoPair second, float* left, float* right, int numSamples) noexcept;

    // processStereo for several tracks at once, with the same result. All tracks must use the
    // same stages (both pairs, or only one); otherwise they are run one by one.
    struct StereoTrack
    {
        float* left;
        float* right;
        StereoPair first, second;
    };

    static void processTracks (const StereoTrack* tracks, int numTracks, int numSamples) noexcept;

private:
    friend class LaneFilters;

    static void processLanes (const StereoTrack* tracks, int numTracks, int numSamples) noexcept;

    // The state a filter leaves behind after a call: tiny values (and NaN) become zero, on the
    // processors where the framework's filter does that.
    static float snapToZero (float x) noexcept
    {
#if JUCE_INTEL
        return (x < -1.0e-8f || x > 1.0e-8f) ? x : 0.0f;
#else
        return x;
#endif
    }

    struct Biquad;
    Biquad load() const noexcept;
    void keep (const Biquad&) noexcept;

    float c[5] {};
    float v1 = 0.0f, v2 = 0.0f;
    bool active = false;
};
