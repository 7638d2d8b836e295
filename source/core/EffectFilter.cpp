#include "EffectFilter.h"

// One biquad step in the framework's order of operations.
struct EffectFilter::Biquad
{
    float c0, c1, c2, c3, c4, v1, v2;

    inline float step (float in) noexcept
    {
        const float out = c0 * in + v1;
        v1 = c1 * in - c3 * out + v2;
        v2 = c2 * in - c4 * out;
        return out;
    }
};

namespace
{
// The state a filter leaves behind after a call: tiny values (and NaN) become zero.
inline float snapToZero (float x) noexcept
{
    return (x < -1.0e-8f || x > 1.0e-8f) ? x : 0.0f;
}
} // namespace

EffectFilter::Biquad EffectFilter::load() const noexcept
{
    return { c[0], c[1], c[2], c[3], c[4], v1, v2 };
}

void EffectFilter::keep (const Biquad& b) noexcept
{
    v1 = snapToZero (b.v1);
    v2 = snapToZero (b.v2);
}

void EffectFilter::setCoefficients (const juce::IIRCoefficients& newCoefficients) noexcept
{
    std::copy (std::begin (newCoefficients.coefficients), std::end (newCoefficients.coefficients), c);
    active = true;
}

void EffectFilter::processSamples (float* samples, int numSamples) noexcept
{
    if (! active)
        return;

    auto b = load();

    for (int i = 0; i < numSamples; ++i)
        samples[i] = b.step (samples[i]);

    keep (b);
}

void EffectFilter::processStereo (StereoPair first, StereoPair second, float* left, float* right, int numSamples) noexcept
{
    const auto usable = [] (StereoPair p) { return p.left != nullptr && p.right != nullptr && p.left->active && p.right->active; };

    if (usable (first) && usable (second))
    {
        auto fl = first.left->load(), fr = first.right->load();
        auto sl = second.left->load(), sr = second.right->load();

        for (int i = 0; i < numSamples; ++i)
        {
            left[i] = sl.step (fl.step (left[i]));
            right[i] = sr.step (fr.step (right[i]));
        }

        first.left->keep (fl);
        first.right->keep (fr);
        second.left->keep (sl);
        second.right->keep (sr);
        return;
    }

    for (auto p : { first, second })
    {
        if (usable (p))
        {
            auto l = p.left->load(), r = p.right->load();

            for (int i = 0; i < numSamples; ++i)
            {
                left[i] = l.step (left[i]);
                right[i] = r.step (right[i]);
            }

            p.left->keep (l);
            p.right->keep (r);
        }
        else
        {
            // A missing side or a filter without coefficients: each present one alone.
            if (p.left != nullptr)  p.left->processSamples (left, numSamples);
            if (p.right != nullptr) p.right->processSamples (right, numSamples);
        }
    }
}
