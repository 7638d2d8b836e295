#include "TrackReverb.h"

namespace
{
// Delay lengths at 44100 Hz; the right channel's are longer by the stereo spread.
constexpr int combTunings[] { 1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617 };
constexpr int allPassTunings[] { 556, 441, 341, 225 };
constexpr int stereoSpread = 23;

bool isFrozen (float freezeMode) noexcept { return freezeMode >= 0.5f; }
} // namespace

void TrackReverb::DelayLine::setSize (int size)
{
    size = juce::jmax (1, size);

    if ((int) buffer.size() != size)
    {
        buffer.assign ((size_t) size, 0.0f);
        index = 0;
    }

    clear();
}

void TrackReverb::DelayLine::clear() noexcept
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
    last = 0.0f;
}

void TrackReverb::DelayLine::comb (const float* input, const float* damp, const float* feedback, float* out, int n) noexcept
{
    float* const data = buffer.data();
    const int size = (int) buffer.size();

    for (int i = 0; i < n; ++i)
    {
        const float output = data[index];
        last = (output * (1.0f - damp[i])) + (last * damp[i]);
        JUCE_UNDENORMALISE (last);

        float temp = input[i] + (last * feedback[i]);
        JUCE_UNDENORMALISE (temp);
        data[index] = temp;

        if (++index == size)
            index = 0;

        out[i] += output;
    }
}

void TrackReverb::DelayLine::allPass (float* samples, int n) noexcept
{
    float* const data = buffer.data();
    const int size = (int) buffer.size();

    for (int i = 0; i < n; ++i)
    {
        const float buffered = data[index];
        float temp = samples[i] + (buffered * 0.5f);
        JUCE_UNDENORMALISE (temp);
        data[index] = temp;

        if (++index == size)
            index = 0;

        samples[i] = buffered - samples[i];
    }
}

//==============================================================================
TrackReverb::TrackReverb()
{
    setParameters ({});
    setSampleRate (44100.0);
}

void TrackReverb::setSampleRate (double sampleRate)
{
    jassert (sampleRate > 0.0);
    const auto rate = (int) sampleRate;

    for (int i = 0; i < numCombs; ++i)
    {
        combs[0][(size_t) i].setSize ((rate * combTunings[i]) / 44100);
        combs[1][(size_t) i].setSize ((rate * (combTunings[i] + stereoSpread)) / 44100);
    }

    for (int i = 0; i < numAllPasses; ++i)
    {
        allPasses[0][(size_t) i].setSize ((rate * allPassTunings[i]) / 44100);
        allPasses[1][(size_t) i].setSize ((rate * (allPassTunings[i] + stereoSpread)) / 44100);
    }

    constexpr double smoothSeconds = 0.01;

    for (auto* value : { &damping, &feedback, &dryGain, &wetGain1, &wetGain2 })
        value->reset (sampleRate, smoothSeconds);
}

void TrackReverb::setParameters (const juce::Reverb::Parameters& p) noexcept
{
    const float wet = p.wetLevel * 3.0f;
    dryGain.setTargetValue (p.dryLevel * 2.0f);
    wetGain1.setTargetValue (0.5f * wet * (1.0f + p.width));
    wetGain2.setTargetValue (0.5f * wet * (1.0f - p.width));
    gain = isFrozen (p.freezeMode) ? 0.0f : 0.015f;
    parameters = p;

    if (isFrozen (p.freezeMode))
    {
        damping.setTargetValue (0.0f);
        feedback.setTargetValue (1.0f);
    }
    else
    {
        damping.setTargetValue (p.damping * 0.4f);
        feedback.setTargetValue (p.roomSize * 0.28f + 0.7f);
    }
}

void TrackReverb::reset() noexcept
{
    for (auto& channel : combs)
        for (auto& line : channel)
            line.clear();

    for (auto& channel : allPasses)
        for (auto& line : channel)
            line.clear();
}

void TrackReverb::processStereo (float* left, float* right, int numSamples) noexcept
{
    for (int start = 0; start < numSamples; start += chunk)
        processChunk (left + start, right + start, juce::jmin (chunk, numSamples - start));
}

void TrackReverb::processChunk (float* left, float* right, int n) noexcept
{
    float input[chunk], damp[chunk], fb[chunk], outL[chunk], outR[chunk];

    for (int i = 0; i < n; ++i)
    {
        input[i] = (left[i] + right[i]) * gain;
        damp[i] = damping.getNextValue();
        fb[i] = feedback.getNextValue();
        outL[i] = 0.0f;
        outR[i] = 0.0f;
    }

    // The combs run in parallel (summed in the same order per sample), the all-passes in series.
    for (auto& line : combs[0])
        line.comb (input, damp, fb, outL, n);

    for (auto& line : combs[1])
        line.comb (input, damp, fb, outR, n);

    for (auto& line : allPasses[0])
        line.allPass (outL, n);

    for (auto& line : allPasses[1])
        line.allPass (outR, n);

    for (int i = 0; i < n; ++i)
    {
        const float dry = dryGain.getNextValue();
        const float wet1 = wetGain1.getNextValue();
        const float wet2 = wetGain2.getNextValue();
        const float l = left[i];
        const float r = right[i];
        left[i] = outL[i] * wet1 + outR[i] * wet2 + l * dry;
        right[i] = outR[i] * wet1 + outL[i] * wet2 + r * dry;
    }
}
