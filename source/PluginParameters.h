#pragma once

// The processor's parameter block: the 43 host parameters, the mirror fields the audio code
// reads instead of looking parameters up, one listener per parameter that keeps its field
// current, and the attachments that bind an editor's controls to the parameters.

#include "core/TrackEngine.h"
#include "core/Tracks.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>

// One row per parameter in host order: the key of the static string members, the parameter
// ID (which hosts store with their sessions, so it never changes) and the display name.
// clang-format off
#define VORNALTO_PARAMETER_STRINGS(X)                                                           \
    X (level, "level", "Master Vol")                                                            \
    X (pit1, "pitch1", "Pitch 1") X (pit2, "pitch2", "Pitch 2")                                 \
    X (pit3, "pitch3", "Pitch 3") X (pit4, "pitch4", "Pitch 4")                                 \
    X (pit5, "pitch5", "Pitch 5") X (pit6, "pitch6", "Pitch 6")                                 \
    X (pit7, "pitch7", "Pitch 7") X (pit8, "pitch8", "Pitch 8")                                 \
    X (pann1, "pan1", "Pan 1") X (pann2, "pan2", "Pan 2") X (pann3, "pan3", "Pan 3") X (pann4, "pan4", "Pan 4") \
    X (pann5, "pan5", "Pan 5") X (pann6, "pan6", "Pan 6") X (pann7, "pan7", "Pan 7") X (pann8, "pan8", "Pan 8") \
    X (high, "high", "HP Filter Amt")                                                           \
    X (notch, "notch", "LP Filter Amt")                                                         \
    X (rev, "reverb", "Reverb Amt")                                                             \
    X (eff3, "ef3", "T3Fx On") X (eff4, "ef4", "T4Fx On")                                       \
    X (eff5, "ef5", "T5Fx On") X (eff6, "ef6", "T6Fx On")                                       \
    X (isHi, "hpf", "HPF On")                                                                   \
    X (isNo, "lpf", "LPF On")                                                                   \
    X (isRev, "rev", "Rev On")                                                                  \
    X (vol1, "vol1", "vol 1") X (vol2, "vol2", "vol 2") X (vol3, "vol3", "vol 3")               \
    X (vol4, "vol4", "vol 4") X (vol5, "vol5", "vol 5") X (vol6, "vol6", "vol 6")               \
    X (vol7, "vol7", "vol 7") X (vol8, "vol8", "vol 8")                                         \
    X (ismu1, "ismu1", "Mute On1") X (ismu2, "ismu2", "Mute On2") X (ismu3, "ismu3", "Mute On3") \
    X (ismu4, "ismu4", "Mute On4") X (ismu5, "ismu5", "Mute On5") X (ismu6, "ismu6", "Mute On6") \
    X (ismu7, "ismu7", "Mute On7") X (ismu8, "ismu8", "Mute On8")
// clang-format on

class PluginParameters
{
public:
    static constexpr int numParameters = 43;
    static constexpr int numTracks = Tracks::numTracks;
    static constexpr int numEffectTracks = 4; // tracks 3 to 6

#define VORNALTO_DECLARE_PARAMETER_STRINGS(key, id, name) \
 static const juce::String key##_Id, key##_Name, key##_Label;
    VORNALTO_PARAMETER_STRINGS (VORNALTO_DECLARE_PARAMETER_STRINGS)
#undef VORNALTO_DECLARE_PARAMETER_STRINGS

    // The parameter IDs in host order.
    static const std::array<const juce::String*, numParameters>& ids();

    // Keeps a float field equal to factor × the parameter's value.
    class FloatListener : public juce::AudioProcessorValueTreeState::Listener
    {
    public:
        FloatListener (std::atomic<float>& target, float factor);
        void parameterChanged (const juce::String& parameterID, float newValue) override;

    private:
        std::atomic<float>& target;
        float factor;
    };

    // Keeps an int field equal to the parameter's value truncated toward zero (IntegerListener),
    // or a bool field true while the parameter's value is 0.5 or more (BoolListener).
    template <typename Field>
    class FieldListener : public juce::AudioProcessorValueTreeState::Listener
    {
    public:
        explicit FieldListener (std::atomic<Field>& t) : target (t) {}
        void parameterChanged (const juce::String& parameterID, float newValue) override;

    private:
        std::atomic<Field>& target;
    };
    using IntegerListener = FieldListener<int>;
    using BoolListener = FieldListener<bool>;

    explicit PluginParameters (juce::AudioProcessorValueTreeState& state);
    ~PluginParameters();

    // Creates the 43 parameters in host order and adds each one's listener. Called once, by
    // the processor's constructor, before the value-tree state is given its tree.
    void createAllParameters();

    // Binds an editor's controls to the parameters, in host order; drops any earlier binding
    // first, so a control is never bound twice. Message thread.
    void attachControls (juce::Slider& level,
                         juce::Slider& pitch1, juce::Slider& pitch2, juce::Slider& pitch3, juce::Slider& pitch4,
                         juce::Slider& pitch5, juce::Slider& pitch6, juce::Slider& pitch7, juce::Slider& pitch8,
                         juce::Slider& pan1, juce::Slider& pan2, juce::Slider& pan3, juce::Slider& pan4,
                         juce::Slider& pan5, juce::Slider& pan6, juce::Slider& pan7, juce::Slider& pan8,
                         juce::Slider& high, juce::Slider& notch, juce::Slider& reverb,
                         juce::TextButton& ef3, juce::TextButton& ef4, juce::TextButton& ef5, juce::TextButton& ef6,
                         juce::TextButton& hpf, juce::TextButton& lpf, juce::TextButton& rev,
                         juce::Slider& vol1, juce::Slider& vol2, juce::Slider& vol3, juce::Slider& vol4,
                         juce::Slider& vol5, juce::Slider& vol6, juce::Slider& vol7, juce::Slider& vol8,
                         juce::TextButton& ismu1, juce::TextButton& ismu2, juce::TextButton& ismu3, juce::TextButton& ismu4,
                         juce::TextButton& ismu5, juce::TextButton& ismu6, juce::TextButton& ismu7, juce::TextButton& ismu8)
    {
        detachControls();

        juce::Component* const controls[numParameters] {
            &level, &pitch1, &pitch2, &pitch3, &pitch4, &pitch5, &pitch6, &pitch7, &pitch8,
            &pan1, &pan2, &pan3, &pan4, &pan5, &pan6, &pan7, &pan8, &high, &notch, &reverb,
            &ef3, &ef4, &ef5, &ef6, &hpf, &lpf, &rev,
            &vol1, &vol2, &vol3, &vol4, &vol5, &vol6, &vol7, &vol8,
            &ismu1, &ismu2, &ismu3, &ismu4, &ismu5, &ismu6, &ismu7, &ismu8
        };

        for (int i = 0; i < numParameters; ++i)
            attach (i, *controls[i]);
    }

    // Destroys every attachment that exists. Message thread.
    void detachControls();

    int numAttachments() const;

    // Mirror fields: written by the listeners (on whatever thread changes a parameter) and by
    // the editor, read by the audio thread. Relaxed atomics: each field stands alone.
    std::atomic<bool> muteOn[numTracks];
    std::atomic<float> volume[numTracks];
    std::atomic<bool> hpfOn { false };
    std::atomic<bool> lpfOn { false };
    std::atomic<bool> reverbOn { false };
    std::atomic<float> masterVolume { 1.0f };
    std::atomic<int> pitch[numTracks];
    std::atomic<float> pan[numTracks];
    std::atomic<float> hpfAmount { 50.0f };
    std::atomic<float> lpfAmount { 10.0f };
    std::atomic<float> reverbAmount { 0.0f };
    std::atomic<bool> trackFxOn[numEffectTracks];

    // The mirror fields' values for one block of the render (the track settings that are not
    // parameters, key, choke and playing style, are left as they are). Audio thread.
    TrackEngine::Snapshot snapshot() const noexcept;

private:
    // How a parameter's value is shown as text and read back from text.
    enum class TextStyle
    {
        decimal,
        integer,
        onOff
    };

    struct Description
    {
        juce::NormalisableRange<float> range;
        bool discrete;
        TextStyle text;
        bool isButton; // bound to a toggle button rather than a slider
    };

    static Description describe (int hostIndex);
    float mirroredValue (int hostIndex) const;
    void attach (int hostIndex, juce::Component& control);

    juce::AudioProcessorValueTreeState& valueTreeState;

    // One slot per parameter in host order; each holds the attachment of its control's kind.
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, numParameters> sliderAttachments;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>, numParameters> buttonAttachments;

    // One listener per parameter in host order: 20 float, 8 integer and 15 bool listeners.
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::Listener>, numParameters> listeners;

    JUCE_DECLARE_NON_COPYABLE (PluginParameters)
};

template <>
void PluginParameters::FieldListener<int>::parameterChanged (const juce::String&, float newValue);
template <>
void PluginParameters::FieldListener<bool>::parameterChanged (const juce::String&, float newValue);
