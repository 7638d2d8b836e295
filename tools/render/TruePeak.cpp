#include "TruePeak.h"

#include <cmath>

TruePeakMeter::TruePeakMeter()
{
    // A windowed sinc that passes what lies below the original Nyquist frequency; each of its
    // four phases interpolates one of the points between two input samples.
    constexpr int length = factor * tapsPerPhase;
    const double centre = (length - 1) / 2.0;

    for (int n = 0; n < length; ++n)
    {
        const auto x = (n - centre) / factor;
        const auto sinc = std::abs (x) < 1.0e-12 ? 1.0 : std::sin (juce::MathConstants<double>::pi * x) / (juce::MathConstants<double>::pi * x);
        const auto window = 0.42 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * (n + 0.5) / length)
                          + 0.08 * std::cos (4.0 * juce::MathConstants<double>::pi * (n + 0.5) / length); // Blackman
        phases[(size_t) (n % factor)][(size_t) (n / factor)] = (float) (sinc * window);
    }

    // Each phase passes a constant unchanged.
    for (auto& phase : phases)
    {
        float sum = 0.0f;

        for (const auto tap : phase)
            sum += tap;

        for (auto& tap : phase)
            tap /= sum;
    }
}

void TruePeakMeter::process (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    for (int c = 0; c < juce::jmin (2, buffer.getNumChannels()); ++c)
    {
        auto& past = history[(size_t) c];
        const auto* x = buffer.getReadPointer (c);

        for (int i = 0; i < numSamples; ++i)
        {
            std::copy_backward (past.begin(), past.end() - 1, past.end());
            past[0] = x[i];
            largest = juce::jmax (largest, std::abs (x[i]));

            for (const auto& phase : phases)
            {
                float y = 0.0f;

                for (size_t k = 0; k < past.size(); ++k)
                    y += phase[k] * past[k];

                largest = juce::jmax (largest, std::abs (y));
            }
        }
    }
}
