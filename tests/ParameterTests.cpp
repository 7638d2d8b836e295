// The parameter catalogue as a host sees it, and the mirror fields kept equal to it.

#include "Main.h"

#include <gtest/gtest.h>

namespace
{
struct Row
{
    const char* id;
    const char* name;
    float start, end, step, defaultValue;
    int numSteps;
    bool discrete;
};

// Every parameter in host order, written out from what a host must see.
const Row catalogue[] = {
    { "level", "Master Vol", 0, 1.5f, 0, 1.0f, 0x7fffffff, false },
    { "pitch1", "Pitch 1", -6, 6, 1, 0, 13, true },
    { "pitch2", "Pitch 2", -6, 6, 1, 0, 13, true },
    { "pitch3", "Pitch 3", -6, 6, 1, 0, 13, false },
    { "pitch4", "Pitch 4", -6, 6, 1, 0, 13, true },
    { "pitch5", "Pitch 5", -6, 6, 1, 0, 13, true },
    { "pitch6", "Pitch 6", -6, 6, 1, 0, 13, true },
    { "pitch7", "Pitch 7", -6, 6, 1, 0, 13, true },
    { "pitch8", "Pitch 8", -6, 6, 1, 0, 13, true },
    { "pan1", "Pan 1", 0, 1, 0.05f, 0.5f, 21, true },
    { "pan2", "Pan 2", 0, 1, 0.05f, 0.5f, 21, true },
    { "pan3", "Pan 3", 0, 1, 0.05f, 0.5f, 21, true },
    { "pan4", "Pan 4", 0, 1, 0.05f, 0.5f, 21, true },
    { "pan5", "Pan 5", 0, 1, 0.05f, 0.5f, 21, true },
    { "pan6", "Pan 6", 0, 1, 0.05f, 0.5f, 21, true },
    { "pan7", "Pan 7", 0, 1, 0.05f, 0.5f, 21, true },
    { "pan8", "Pan 8", 0, 1, 0.05f, 0.5f, 21, true },
    { "high", "HP Filter Amt", 50, 22000, 0, 50, 0x7fffffff, false },
    { "notch", "LP Filter Amt", 10, 10000, 0, 10, 0x7fffffff, false },
    { "reverb", "Reverb Amt", 0, 0.3f, 0, 0, 0x7fffffff, false },
    { "ef3", "T3Fx On", 0, 1, 1, 0, 2, true },
    { "ef4", "T4Fx On", 0, 1, 1, 0, 2, true },
    { "ef5", "T5Fx On", 0, 1, 1, 0, 2, true },
    { "ef6", "T6Fx On", 0, 1, 1, 0, 2, true },
    { "hpf", "HPF On", 0, 1, 1, 0, 2, true },
    { "lpf", "LPF On", 0, 1, 1, 0, 2, true },
    { "rev", "Rev On", 0, 1, 1, 0, 2, true },
    { "vol1", "vol 1", 0, 1, 0.01f, 0.8f, 101, false },
    { "vol2", "vol 2", 0, 1, 0.01f, 0.8f, 101, false },
    { "vol3", "vol 3", 0, 1, 0.01f, 0.8f, 101, false },
    { "vol4", "vol 4", 0, 1, 0.01f, 0.8f, 101, false },
    { "vol5", "vol 5", 0, 1, 0.01f, 0.8f, 101, false },
    { "vol6", "vol 6", 0, 1, 0.01f, 0.8f, 101, false },
    { "vol7", "vol 7", 0, 1, 0.01f, 0.8f, 101, false },
    { "vol8", "vol 8", 0, 1, 0.01f, 0.8f, 101, false },
    { "ismu1", "Mute On1", 0, 1, 1, 0, 2, true },
    { "ismu2", "Mute On2", 0, 1, 1, 0, 2, true },
    { "ismu3", "Mute On3", 0, 1, 1, 0, 2, true },
    { "ismu4", "Mute On4", 0, 1, 1, 0, 2, true },
    { "ismu5", "Mute On5", 0, 1, 1, 0, 2, true },
    { "ismu6", "Mute On6", 0, 1, 1, 0, 2, true },
    { "ismu7", "Mute On7", 0, 1, 1, 0, 2, true },
    { "ismu8", "Mute On8", 0, 1, 1, 0, 2, true },
};

juce::RangedAudioParameter& parameter (MultiOutSynth& p, const char* id)
{
    auto* param = p.valueTreeState.getParameter (id);
    EXPECT_NE (param, nullptr) << id;
    return *param;
}

void setReal (MultiOutSynth& p, const char* id, float value)
{
    auto& param = parameter (p, id);
    param.setValueNotifyingHost (param.convertTo0to1 (value));
}
} // namespace

TEST (ParameterCatalogue, HostSeesEveryParameterInOrderWithItsRangeDefaultAndFlags)
{
    MultiOutSynth p;
    const auto& params = p.getParameters();
    ASSERT_EQ (params.size(), (int) std::size (catalogue));

    for (int i = 0; i < params.size(); ++i)
    {
        const auto& row = catalogue[i];
        SCOPED_TRACE (row.id);
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (ranged, nullptr);

        EXPECT_EQ (ranged->getParameterID(), row.id);
        EXPECT_EQ (ranged->getVersionHint(), 1);
        EXPECT_EQ (ranged->getName (100), row.name);
        EXPECT_EQ (ranged->getLabel(), "");
        const auto& range = ranged->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.start);
        EXPECT_FLOAT_EQ (range.end, row.end);
        EXPECT_FLOAT_EQ (range.interval, row.step);
        EXPECT_FLOAT_EQ (range.skew, 1.0f);
        EXPECT_NEAR (ranged->convertFrom0to1 (ranged->getDefaultValue()), row.defaultValue, 1.0e-5f);
        EXPECT_NEAR (ranged->getValue(), ranged->getDefaultValue(), 1.0e-6f);
        EXPECT_EQ (ranged->getNumSteps(), row.numSteps);
        EXPECT_EQ (ranged->isDiscrete(), row.discrete);
        EXPECT_FALSE (ranged->isBoolean());
        EXPECT_FALSE (ranged->isMetaParameter());
        EXPECT_TRUE (ranged->isAutomatable());
        EXPECT_EQ (ranged->getCategory(), juce::AudioProcessorParameter::genericParameter);
        EXPECT_EQ (ranged, p.valueTreeState.getParameter (row.id));
    }

    EXPECT_EQ (p.getParameterTree().getSubgroups (false).size(), 0);
    EXPECT_NEAR (parameter (p, "level").getDefaultValue(), 2.0f / 3.0f, 1.0e-4f);
}

TEST (ParameterCatalogue, StaticStringsNameTheParameters)
{
    EXPECT_EQ (PluginParameters::pit1_Id, "pitch1");
    EXPECT_EQ (PluginParameters::pann1_Id, "pan1");
    EXPECT_EQ (PluginParameters::rev_Id, "reverb");
    EXPECT_EQ (PluginParameters::eff3_Id, "ef3");
    EXPECT_EQ (PluginParameters::isHi_Id, "hpf");
    EXPECT_EQ (PluginParameters::isNo_Id, "lpf");
    EXPECT_EQ (PluginParameters::isRev_Id, "rev");
    EXPECT_EQ (PluginParameters::ismu8_Name, "Mute On8");
    EXPECT_EQ (PluginParameters::level_Label, "");
}

TEST (ParameterCatalogue, ValuesShowAsTheHostDisplaysThem)
{
    struct Case
    {
        const char* id;
        float value;
        const char* text;
    };
    const Case cases[] = {
        { "pitch5", -3, "-3" },
        { "pitch1", 6, "6" },
        { "level", 0.75f, "0.75" },
        { "level", 1.0f, "1" },
        { "notch", 10000, "10000" },
        { "high", 22000, "22000" },
        { "high", 1234.5677f, "1234.57" },
        { "vol1", 0.8f, "0.8" },
        { "pan1", 0.05f, "0.05" },
        { "reverb", 0.3f, "0.3" },
        { "hpf", 0, "off" },
        { "hpf", 1, "on" },
        { "ismu3", 1, "on" },
        { "ef6", 0, "off" },
    };

    MultiOutSynth p;

    for (const auto& c : cases)
    {
        auto& param = parameter (p, c.id);
        EXPECT_EQ (param.getText (param.convertTo0to1 (c.value), 100), c.text) << c.id << " " << c.value;
    }
}

TEST (ParameterCatalogue, TypedTextBecomesAClampedSnappedValue)
{
    struct Case
    {
        const char* id;
        const char* text;
        float value;
    };
    const Case cases[] = {
        { "hpf", "on", 1 },
        { "hpf", "On", 0 },
        { "rev", "ON", 0 },
        { "ismu1", "1", 0 },
        { "high", "abc", 50 },
        { "pitch2", "9", 6 },
        { "pitch3", "-2.4", -2 },
        { "level", "0.75", 0.75f },
        { "pan2", "0.33", 0.35f },
        { "notch", "12000", 10000 },
        { "vol4", "0.5x", 0.5f },
    };

    MultiOutSynth p;

    for (const auto& c : cases)
    {
        auto& param = parameter (p, c.id);
        EXPECT_NEAR (param.convertFrom0to1 (param.getValueForText (c.text)), c.value, 1.0e-4f) << c.id << " '" << c.text << "'";
    }
}

TEST (ParameterBindings, MirrorFieldsStartAtTheDefaults)
{
    MultiOutSynth p;
    const auto& m = p.params;

    EXPECT_EQ (m.masterVolume.load(), 1.0f);
    EXPECT_EQ (m.hpfAmount.load(), 50.0f);
    EXPECT_EQ (m.lpfAmount.load(), 10.0f);
    EXPECT_EQ (m.reverbAmount.load(), 0.0f);
    EXPECT_FALSE (m.hpfOn.load() || m.lpfOn.load() || m.reverbOn.load());

    for (int t = 0; t < 8; ++t)
    {
        EXPECT_EQ (m.volume[t].load(), 0.8f);
        EXPECT_EQ (m.pan[t].load(), 0.5f);
        EXPECT_EQ (m.pitch[t].load(), 0);
        EXPECT_FALSE (m.muteOn[t].load());
    }

    for (const auto& on : m.trackFxOn)
        EXPECT_FALSE (on.load());
}

TEST (ParameterBindings, EveryParameterChangeReachesItsOwnMirrorField)
{
    MultiOutSynth p;
    auto& m = p.params;

    setReal (p, "vol3", 0.25f);
    setReal (p, "level", 1.5f);
    setReal (p, "pitch5", -4);
    setReal (p, "pan8", 0.2f);
    setReal (p, "high", 1000);
    setReal (p, "notch", 2000);
    setReal (p, "reverb", 0.1f);
    setReal (p, "ef4", 1);
    setReal (p, "lpf", 1);
    setReal (p, "ismu2", 1);

    EXPECT_FLOAT_EQ (m.volume[2].load(), 0.25f);
    EXPECT_FLOAT_EQ (m.volume[1].load(), 0.8f);
    EXPECT_FLOAT_EQ (m.masterVolume.load(), 1.5f);
    EXPECT_EQ (m.pitch[4].load(), -4);
    EXPECT_NEAR (m.pan[7].load(), 0.2f, 1.0e-6f);
    EXPECT_NEAR (m.hpfAmount.load(), 1000.0f, 0.01f);
    EXPECT_NEAR (m.lpfAmount.load(), 2000.0f, 0.01f);
    EXPECT_NEAR (m.reverbAmount.load(), 0.1f, 1.0e-6f);
    EXPECT_TRUE (m.trackFxOn[1].load());
    EXPECT_FALSE (m.trackFxOn[0].load());
    EXPECT_TRUE (m.lpfOn.load());
    EXPECT_FALSE (m.hpfOn.load());
    EXPECT_TRUE (m.muteOn[1].load());
    EXPECT_FALSE (m.muteOn[0].load());
}

TEST (ParameterBindings, ListenersConvertTheRealValue)
{
    std::atomic<float> f { 0 };
    std::atomic<int> i { 0 };
    std::atomic<bool> b { false };

    PluginParameters::FloatListener (f, 2.0f).parameterChanged ("x", 0.3f);
    EXPECT_FLOAT_EQ (f.load(), 0.6f);

    PluginParameters::IntegerListener integer (i);
    integer.parameterChanged ("x", -2.7f);
    EXPECT_EQ (i.load(), -2);
    integer.parameterChanged ("x", 5.9f);
    EXPECT_EQ (i.load(), 5);

    PluginParameters::BoolListener flag (b);
    flag.parameterChanged ("x", 0.5f);
    EXPECT_TRUE (b.load());
    flag.parameterChanged ("x", 0.49f);
    EXPECT_FALSE (b.load());
}

TEST (ParameterBindings, ValuesThatAreNotNumbersNeverReachTheMirrors)
{
    MultiOutSynth p;
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    for (auto* param : p.getParameters())
        for (const float bad : { nan, inf, -inf })
            param->setValueNotifyingHost (bad);

    auto& m = p.params;
    EXPECT_TRUE (std::isfinite (m.masterVolume.load()));
    EXPECT_TRUE (std::isfinite (m.hpfAmount.load()) && std::isfinite (m.lpfAmount.load()) && std::isfinite (m.reverbAmount.load()));

    for (int t = 0; t < 8; ++t)
    {
        EXPECT_TRUE (std::isfinite (m.volume[t].load()) && std::isfinite (m.pan[t].load()));
        EXPECT_LE (std::abs (m.pitch[t].load()), 6);
    }

    // The direct listeners too: a NaN keeps the last good value.
    std::atomic<float> f { 0.4f };
    std::atomic<int> i { 3 };
    PluginParameters::FloatListener (f, 1.0f).parameterChanged ("x", nan);
    PluginParameters::IntegerListener (i).parameterChanged ("x", nan);
    EXPECT_FLOAT_EQ (f.load(), 0.4f);
    EXPECT_EQ (i.load(), 3);
}

TEST (ParameterBindings, RestoredStateReachesTheMirrorsBeforeRestoreReturns)
{
    juce::MemoryBlock state;
    {
        MultiOutSynth source;
        setReal (source, "ismu2", 1);
        setReal (source, "vol7", 0.33f);
        source.getStateInformation (state);
    }

    MultiOutSynth restored;
    restored.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_TRUE (restored.params.muteOn[1].load());
    EXPECT_NEAR (restored.params.volume[6].load(), 0.33f, 1.0e-6f);
}

TEST (ParameterBindings, AttachingTwiceLeavesOneAttachmentPerControl)
{
    MultiOutSynth p;
    auto& m = p.params;
    juce::Slider s[28];
    juce::TextButton b[15];

    m.detachControls();
    EXPECT_EQ (m.numAttachments(), 0);

    for (int round = 0; round < 2; ++round)
    {
        m.attachControls (s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], s[8],
                          s[9], s[10], s[11], s[12], s[13], s[14], s[15], s[16], s[17], s[18], s[19],
                          b[0], b[1], b[2], b[3], b[4], b[5], b[6],
                          s[20], s[21], s[22], s[23], s[24], s[25], s[26], s[27],
                          b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14]);
        EXPECT_EQ (m.numAttachments(), 43);
    }

    // The controls follow their parameters: ranges, values and texts.
    EXPECT_DOUBLE_EQ (s[0].getMaximum(), 1.5);
    EXPECT_DOUBLE_EQ (s[1].getMinimum(), -6.0);
    EXPECT_NEAR (s[20].getValue(), 0.8, 1.0e-6);
    EXPECT_EQ (s[18].getTextFromValue (10000.0), "10000");

    setReal (p, "ismu4", 1);
    EXPECT_TRUE (b[10].getToggleState());
    b[7].setToggleState (true, juce::sendNotificationSync); // mute of track 1 from its button
    EXPECT_TRUE (m.muteOn[0].load());
    s[27].setValue (0.4, juce::sendNotificationSync); // volume of track 8 from its fader
    EXPECT_NEAR (m.volume[7].load(), 0.4f, 1.0e-6f);

    m.detachControls();
    m.detachControls();
    EXPECT_EQ (m.numAttachments(), 0);
}
