#include "PluginParameters.h"

#include <cmath>

// clang-format off
#define VORNALTO_DEFINE_PARAMETER_STRINGS(key, id, name)               \
    const juce::String PluginParameters::key##_Id { id };               \
    const juce::String PluginParameters::key##_Name = juce::translate (name); \
    const juce::String PluginParameters::key##_Label {};
VORNALTO_PARAMETER_STRINGS (VORNALTO_DEFINE_PARAMETER_STRINGS)
#undef VORNALTO_DEFINE_PARAMETER_STRINGS
// clang-format on

namespace
{
// Host index ranges of the parameter families.
constexpr int levelIndex = 0, firstPitch = 1, firstPan = 9, highIndex = 17, notchIndex = 18,
              reverbIndex = 19, firstTrackFx = 20, hpfIndex = 24, lpfIndex = 25, revIndex = 26,
              firstVolume = 27, firstMute = 35;

bool inFamily (int index, int first, int count) { return index >= first && index < first + count; }

// The mirror field behind a parameter: exactly one of the three pointers is set.
struct Field
{
    std::atomic<float>* real = nullptr;
    std::atomic<int>* integer = nullptr;
    std::atomic<bool>* flag = nullptr;
};

Field fieldOf (PluginParameters& p, int index)
{
    constexpr int tracks = PluginParameters::numTracks;

    // clang-format off
    if (index == levelIndex)                            return { &p.masterVolume };
    if (inFamily (index, firstPitch, tracks))           return { nullptr, &p.pitch[index - firstPitch] };
    if (inFamily (index, firstPan, tracks))             return { &p.pan[index - firstPan] };
    if (index == highIndex)                             return { &p.hpfAmount };
    if (index == notchIndex)                            return { &p.lpfAmount };
    if (index == reverbIndex)                           return { &p.reverbAmount };
    if (inFamily (index, firstTrackFx, PluginParameters::numEffectTracks))
        return { nullptr, nullptr, &p.trackFxOn[index - firstTrackFx] };
    if (index == hpfIndex)                              return { nullptr, nullptr, &p.hpfOn };
    if (index == lpfIndex)                              return { nullptr, nullptr, &p.lpfOn };
    if (index == revIndex)                              return { nullptr, nullptr, &p.reverbOn };
    if (inFamily (index, firstVolume, tracks))          return { &p.volume[index - firstVolume] };
    jassert (inFamily (index, firstMute, tracks));
    return { nullptr, nullptr, &p.muteOn[index - firstMute] };
    // clang-format on
}
} // namespace

const std::array<const juce::String*, PluginParameters::numParameters>& PluginParameters::ids()
{
#define VORNALTO_PARAMETER_ID_ADDRESS(key, id, name) &key##_Id,
    static const std::array<const juce::String*, numParameters> all { VORNALTO_PARAMETER_STRINGS (VORNALTO_PARAMETER_ID_ADDRESS) };
#undef VORNALTO_PARAMETER_ID_ADDRESS
    return all;
}

//==============================================================================
PluginParameters::FloatListener::FloatListener (std::atomic<float>& t, float f) : target (t), factor (f) {}

// A host that sends a value that is not a number (NaN or infinite) is ignored: the field
// keeps its last good value, so the render never turns it into noise or undefined behaviour.
void PluginParameters::FloatListener::parameterChanged (const juce::String&, float newValue)
{
    if (std::isfinite (newValue))
        target.store (factor * newValue, std::memory_order_relaxed);
}

template <>
void PluginParameters::FieldListener<int>::parameterChanged (const juce::String&, float newValue)
{
    if (std::isfinite (newValue) && std::abs (newValue) < 1.0e9f)
        target.store (static_cast<int> (newValue), std::memory_order_relaxed);
}

template <>
void PluginParameters::FieldListener<bool>::parameterChanged (const juce::String&, float newValue)
{
    if (! std::isnan (newValue))
        target.store (newValue >= 0.5f, std::memory_order_relaxed);
}

//==============================================================================
PluginParameters::PluginParameters (juce::AudioProcessorValueTreeState& state) : valueTreeState (state)
{
    for (int t = 0; t < numTracks; ++t)
    {
        muteOn[t].store (false);
        volume[t].store (0.8f);
        pitch[t].store (0);
        pan[t].store (0.5f);
    }

    for (auto& on : trackFxOn)
        on.store (false);

    for (int i = 0; i < numParameters; ++i)
    {
        const auto field = fieldOf (*this, i);

        if (field.real != nullptr)
            listeners[(size_t) i] = std::make_unique<FloatListener> (*field.real, 1.0f);
        else if (field.integer != nullptr)
            listeners[(size_t) i] = std::make_unique<IntegerListener> (*field.integer);
        else
            listeners[(size_t) i] = std::make_unique<BoolListener> (*field.flag);
    }
}

PluginParameters::~PluginParameters()
{
    // The value-tree state outlives this block inside the processor; make sure it can never
    // call a listener that is about to be destroyed.
    for (int i = 0; i < numParameters; ++i)
        valueTreeState.removeParameterListener (*ids()[(size_t) i], listeners[(size_t) i].get());
}

float PluginParameters::mirroredValue (int index) const
{
    const auto field = fieldOf (const_cast<PluginParameters&> (*this), index);

    if (field.real != nullptr)
        return field.real->load (std::memory_order_relaxed);

    if (field.integer != nullptr)
        return static_cast<float> (field.integer->load (std::memory_order_relaxed));

    return field.flag->load (std::memory_order_relaxed) ? 1.0f : 0.0f;
}

PluginParameters::Description PluginParameters::describe (int index)
{
    constexpr int tracks = numTracks;

    // clang-format off
    if (index == levelIndex)                  return { { 0.0f, 1.5f, 0.0f }, false, TextStyle::decimal, false };
    if (inFamily (index, firstPitch, tracks)) return { { -6.0f, 6.0f, 1.0f }, index != firstPitch + 2, TextStyle::integer, false };
    if (inFamily (index, firstPan, tracks))   return { { 0.0f, 1.0f, 0.05f }, true, TextStyle::decimal, false };
    if (index == highIndex)                   return { { 50.0f, 22000.0f, 0.0f }, false, TextStyle::decimal, false };
    if (index == notchIndex)                  return { { 10.0f, 10000.0f, 0.0f }, false, TextStyle::decimal, false };
    if (index == reverbIndex)                 return { { 0.0f, 0.3f, 0.0f }, false, TextStyle::decimal, false };
    if (inFamily (index, firstVolume, tracks)) return { { 0.0f, 1.0f, 0.01f }, false, TextStyle::decimal, false };
    // clang-format on

    // The switches: track effects, the three global effects and the mutes.
    return { { 0.0f, 1.0f, 1.0f }, true, TextStyle::onOff, true };
}

void PluginParameters::createAllParameters()
{
    static const std::array<const juce::String*, numParameters> names {
#define VORNALTO_PARAMETER_NAME_ADDRESS(key, id, name) &key##_Name,
        VORNALTO_PARAMETER_STRINGS (VORNALTO_PARAMETER_NAME_ADDRESS)
#undef VORNALTO_PARAMETER_NAME_ADDRESS
    };
    static const std::array<const juce::String*, numParameters> labels {
#define VORNALTO_PARAMETER_LABEL_ADDRESS(key, id, name) &key##_Label,
        VORNALTO_PARAMETER_STRINGS (VORNALTO_PARAMETER_LABEL_ADDRESS)
#undef VORNALTO_PARAMETER_LABEL_ADDRESS
    };

    using Attributes = juce::AudioProcessorValueTreeStateParameterAttributes;

    for (int i = 0; i < numParameters; ++i)
    {
        const auto description = describe (i);
        auto attributes = Attributes().withLabel (*labels[(size_t) i]).withMeta (false).withAutomatable (true).withDiscrete (description.discrete).withBoolean (false).withCategory (juce::AudioProcessorParameter::genericParameter);

        switch (description.text)
        {
            case TextStyle::decimal:
                attributes = attributes.withStringFromValueFunction ([] (float v, int) { return juce::String (v); })
                                 .withValueFromStringFunction ([] (const juce::String& s) { return s.getFloatValue(); });
                break;
            case TextStyle::integer:
                attributes = attributes.withStringFromValueFunction ([] (float v, int) { return juce::String (static_cast<int> (v)); })
                                 .withValueFromStringFunction ([] (const juce::String& s) { return s.getFloatValue(); });
                break;
            case TextStyle::onOff:
                attributes = attributes.withStringFromValueFunction ([] (float v, int) { return juce::String (v < 0.5f ? "off" : "on"); })
                                 .withValueFromStringFunction ([] (const juce::String& s) { return s == "on" ? 1.0f : 0.0f; });
                break;
        }

        valueTreeState.createAndAddParameter (std::make_unique<juce::AudioProcessorValueTreeState::Parameter> (
            juce::ParameterID { *ids()[(size_t) i], 1 }, *names[(size_t) i], description.range, mirroredValue (i), attributes));

        valueTreeState.addParameterListener (*ids()[(size_t) i], listeners[(size_t) i].get());
    }
}

//==============================================================================
void PluginParameters::attach (int index, juce::Component& control)
{
    const auto& id = *ids()[(size_t) index];

    if (describe (index).isButton)
        buttonAttachments[(size_t) index] = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
            valueTreeState, id, dynamic_cast<juce::Button&> (control));
    else
        sliderAttachments[(size_t) index] = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
            valueTreeState, id, dynamic_cast<juce::Slider&> (control));
}

void PluginParameters::detachControls()
{
    for (auto& a : sliderAttachments)
        a.reset();

    for (auto& a : buttonAttachments)
        a.reset();
}

int PluginParameters::numAttachments() const
{
    int n = 0;

    for (int i = 0; i < numParameters; ++i)
        n += (sliderAttachments[(size_t) i] != nullptr) + (buttonAttachments[(size_t) i] != nullptr);

    return n;
}

TrackEngine::Snapshot PluginParameters::snapshot() const noexcept
{
    constexpr auto relaxed = std::memory_order_relaxed;
    TrackEngine::Snapshot s;

    for (int t = 0; t < numTracks; ++t)
    {
        s.volume[t] = volume[t].load (relaxed);
        s.pan[t] = pan[t].load (relaxed);
        s.pitch[t] = pitch[t].load (relaxed);
        s.muted[t] = muteOn[t].load (relaxed);
    }

    for (int k = 0; k < numEffectTracks; ++k)
        s.effectOn[k] = trackFxOn[k].load (relaxed);

    s.highPassOn = hpfOn.load (relaxed);
    s.lowPassOn = lpfOn.load (relaxed);
    s.reverbOn = reverbOn.load (relaxed);
    s.highPassHz = hpfAmount.load (relaxed);
    s.lowPassHz = lpfAmount.load (relaxed);
    s.reverbAmount = reverbAmount.load (relaxed);
    s.master = masterVolume.load (relaxed);
    return s;
}
