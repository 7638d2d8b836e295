// Loads the built VST3 and LV2 plug-ins the way a host does, through JUCE's own hosting
// classes (and bare hosts of our own where those lack a host feature), and checks what a host
// sees: the parameters, the single stereo output, MIDI input, that the instance renders and opens
// its editor, the names of the drums on the keys and when the host is told they changed, and
// that damaged saved states (also in the wrappers' own parts of them) are restored safely, in
// this process and in fresh ones with and without a display.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "support/SameAudio.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <dlfcn.h>

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <map>
#include <mutex>
#include <string>

namespace
{
struct Format
{
    const char* name;
    const char* path;
};

void PrintTo (const Format& f, std::ostream* os) { *os << f.name; }

class HostedPlugin : public testing::TestWithParam<Format>
{
protected:
    void SetUp() override
    {
        formats.addDefaultFormats();

        juce::AudioPluginFormat* format = nullptr;

        for (auto* f : formats.getFormats())
            if (f->getName() == GetParam().name)
                format = f;

        ASSERT_NE (format, nullptr) << "no hosting for " << GetParam().name;

        juce::OwnedArray<juce::PluginDescription> found;
        format->findAllTypesForFile (found, GetParam().path);
        ASSERT_EQ (found.size(), 1) << GetParam().path;
        description = *found[0];

        juce::String error;
        instance = formats.createPluginInstance (description, 48000.0, 512, error);
        ASSERT_NE (instance, nullptr) << error;
    }

    void TearDown() override { instance.reset(); }

    juce::AudioPluginFormatManager formats;
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

const char* const expectedIds[] {
    "level", "pitch1", "pitch2", "pitch3", "pitch4", "pitch5", "pitch6", "pitch7", "pitch8",
    "pan1", "pan2", "pan3", "pan4", "pan5", "pan6", "pan7", "pan8", "high", "notch", "reverb",
    "ef3", "ef4", "ef5", "ef6", "hpf", "lpf", "rev", "vol1", "vol2", "vol3", "vol4", "vol5",
    "vol6", "vol7", "vol8", "ismu1", "ismu2", "ismu3", "ismu4", "ismu5", "ismu6", "ismu7", "ismu8"
};

const char* const expectedNames[] {
    "Master Vol", "Pitch 1", "Pitch 2", "Pitch 3", "Pitch 4", "Pitch 5", "Pitch 6", "Pitch 7", "Pitch 8",
    "Pan 1", "Pan 2", "Pan 3", "Pan 4", "Pan 5", "Pan 6", "Pan 7", "Pan 8", "HP Filter Amt", "LP Filter Amt",
    "Reverb Amt", "T3Fx On", "T4Fx On", "T5Fx On", "T6Fx On", "HPF On", "LPF On", "Rev On",
    "vol 1", "vol 2", "vol 3", "vol 4", "vol 5", "vol 6", "vol 7", "vol 8",
    "Mute On1", "Mute On2", "Mute On3", "Mute On4", "Mute On5", "Mute On6", "Mute On7", "Mute On8"
};
} // namespace

TEST_P (HostedPlugin, DescribesAnInstrumentWithMidiInAndStereoOut)
{
    EXPECT_EQ (description.name, "Vornalto");
    EXPECT_TRUE (description.isInstrument);

    EXPECT_TRUE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
    EXPECT_EQ (instance->getBusCount (true), 0);
    EXPECT_EQ (instance->getTotalNumInputChannels(), 0);

    // The main stereo bus, on; then a stereo bus per track, off until the host asks for it.
    ASSERT_EQ (instance->getBusCount (false), 9);
    EXPECT_EQ (instance->getBus (false, 0)->getName(), "Output #1");
    EXPECT_EQ (instance->getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (instance->getBus (false, 0)->isEnabled());

    for (int b = 1; b < 9; ++b)
    {
        EXPECT_EQ (instance->getBus (false, b)->getName(), "Track " + juce::String (b));
        EXPECT_FALSE (instance->getBus (false, b)->isEnabled());
        EXPECT_EQ (instance->getBus (false, b)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    }

    EXPECT_EQ (instance->getTotalNumOutputChannels(), 2);

    // The tail: hits ring, and the reverb after them (LV2 has no way to say it).
    if (juce::String (GetParam().name) == "VST3")
        EXPECT_GT (instance->getTailLengthSeconds(), 3.0);

    // What the host sees, for the record.
    for (int b = 0; b < instance->getBusCount (false); ++b)
    {
        const auto* bus = instance->getBus (false, b);
        std::cout << GetParam().name << " output bus " << b << ": \"" << bus->getName() << "\" "
                  << bus->getDefaultLayout().getDescription() << ", " << (bus->isEnabled() ? "enabled" : "disabled")
                  << (bus->isEnabledByDefault() ? " (on by default)" : " (off by default)") << "\n";
    }
}

TEST_P (HostedPlugin, ExposesTheFortyThreeParametersInOrder)
{
    // The wrappers may add parameters of their own (VST3: bypass and the MIDI controller
    // stand-ins; LV2 hosting: bypass). VST3 keeps ours first and in order; LV2 names each by a
    // URI ending in its ID, and JUCE's LV2 host lists them sorted by that URI.
    const auto& params = instance->getParameters();
    const bool isLv2 = juce::String (GetParam().name) == "LV2";
    std::map<juce::String, juce::AudioProcessorParameter*> byId;

    for (auto* p : params)
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            byId[hosted->getParameterID().fromLastOccurrenceOf (":", false, false)] = p;

    for (int i = 0; i < 43; ++i)
    {
        auto* param = isLv2 ? byId[expectedIds[i]] : params[i];
        ASSERT_NE (param, nullptr) << expectedIds[i];
        EXPECT_EQ (param->getName (100), juce::String (expectedNames[i]));
        EXPECT_TRUE (param->isAutomatable());
    }

    auto* level = isLv2 ? byId["level"] : params[0];
    auto* vol1 = isLv2 ? byId["vol1"] : params[27];
    auto* pitch1 = isLv2 ? byId["pitch1"] : params[1];
    auto* hpf = isLv2 ? byId["hpf"] : params[24];
    EXPECT_NEAR (level->getDefaultValue(), 2.0f / 3.0f, 1.0e-4f);
    EXPECT_NEAR (vol1->getDefaultValue(), 0.8f, 1.0e-4f);
    EXPECT_EQ (pitch1->getNumSteps(), 13);
    EXPECT_EQ (hpf->getText (1.0f, 100), "on");
    EXPECT_EQ (hpf->getText (0.0f, 100), "off");
}

TEST_P (HostedPlugin, RendersBlocksWithMidiAndOpensItsEditor)
{
    instance->enableAllBuses();
    instance->setNonRealtime (true); // its sounds decode in the background; an offline block waits for them
    instance->prepareToPlay (48000.0, 512);
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 18);

    juce::AudioBuffer<float> buffer (instance->getTotalNumOutputChannels(), 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 100), 10);

    float loudest = 0.0f;

    for (int block = 0; block < 4; ++block)
    {
        instance->processBlock (buffer, midi);
        midi.clear();
        loudest = juce::jmax (loudest, buffer.getMagnitude (0, buffer.getNumSamples()));
    }

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (c, i)));

    // The hit is heard: the binary in the bundle carries its own sample library.
    EXPECT_GT (loudest, 0.01f);

    instance->releaseResources();
    ASSERT_TRUE (instance->hasEditor());

    // JUCE's LV2 host embeds the plug-in's X11 UI through a window of its own, which a
    // headless display does not give it; the editor itself is the same code in both formats.
    if (juce::String (GetParam().name) == "LV2")
        return;

    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 720);
    EXPECT_EQ (editor->getHeight(), 480);
    editor.reset();
}

namespace
{
// A short groove: every default key once, then two at the same sample and a late one.
juce::MidiBuffer grooveEvents (double rate)
{
    juce::MidiBuffer events;
    const int keys[] { 36, 38, 40, 41, 43, 45, 47, 48 };

    for (int i = 0; i < 8; ++i)
        events.addEvent (juce::MidiMessage::noteOn (1, keys[i], (juce::uint8) (60 + 8 * i)), (int) std::lround ((0.01 + 0.04 * i) * rate));

    events.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 110), (int) std::lround (0.37 * rate));
    events.addEvent (juce::MidiMessage::noteOn (1, 40, (juce::uint8) 90), (int) std::lround (0.37 * rate));
    return events;
}

// Renders offline, as a host bounces: the plug-in's sounds are all there from the first block.
juce::AudioBuffer<float> renderThrough (juce::AudioPluginInstance& plugin, double rate, int block, double seconds)
{
    plugin.setNonRealtime (true);
    plugin.setRateAndBufferSizeDetails (rate, block);
    plugin.prepareToPlay (rate, block);
    const auto total = (int) std::lround (seconds * rate);
    const auto events = grooveEvents (rate);
    juce::AudioBuffer<float> out (2, total), buffer (2, block);
    juce::MidiBuffer midi;

    for (int start = 0; start < total; start += block)
    {
        const auto n = juce::jmin (block, total - start);
        buffer.setSize (2, n, false, false, true);
        buffer.clear();
        midi.clear();
        midi.addEvents (events, start, n, -start);
        plugin.processBlock (buffer, midi);

        for (int c = 0; c < 2; ++c)
            out.copyFrom (c, start, buffer, c, 0, n);
    }

    plugin.releaseResources();
    return out;
}

// When the groove is first heard, in seconds.
double firstOnset (const juce::AudioBuffer<float>& audio, double rate)
{
    for (int i = 0; i < audio.getNumSamples(); ++i)
        if (audio.getSample (0, i) != 0.0f || audio.getSample (1, i) != 0.0f)
            return i / rate;

    return -1.0;
}
} // namespace

TEST_P (HostedPlugin, ASavedStateRendersTheSameInASecondInstance)
{
    // Change the instance from its defaults through its parameters, as a host would.
    auto& params = instance->getParameters();

    for (auto* param : params)
    {
        const auto name = param->getName (100);
        const auto value = name == "vol 1" ? 0.35f : name == "Pan 1"                   ? 0.1f
                                               : name == "Pitch 3"                     ? 0.75f
                                               : name == "T4Fx On" || name == "Rev On" ? 1.0f
                                               : name == "Reverb Amt"                  ? 0.5f
                                                                                       : -1.0f;

        if (value >= 0.0f)
            param->setValueNotifyingHost (value);
    }

    const auto first = renderThrough (*instance, 48000.0, 512, 1.0);
    juce::MemoryBlock state;
    instance->getStateInformation (state);

    juce::String error;
    auto second = formats.createPluginInstance (description, 48000.0, 512, error);
    ASSERT_NE (second, nullptr) << error;
    second->setStateInformation (state.getData(), (int) state.getSize());

    EXPECT_GT (first.getMagnitude (0, first.getNumSamples()), 0.01f);
    EXPECT_TRUE (identical (renderThrough (*second, 48000.0, 512, 1.0), first));

    // Hosts may learn restored values only as the plug-in processes; by now they have.
    for (int i = 0; i < params.size(); ++i)
        EXPECT_FLOAT_EQ (second->getParameters()[i]->getValue(), params[i]->getValue()) << params[i]->getName (100);
}

TEST_P (HostedPlugin, DamagedSessionsFromTheHostChangeNothing)
{
    // JUCE's VST3 host keeps the plug-in's own session inside its state, base64-encoded under
    // "IComponent". Found by fuzzing: given this way, the first session aborted the host and
    // the second froze it for more than 30 s.
    if (juce::String (GetParam().name) != "VST3")
        GTEST_SKIP() << "the sessions are handed over as a VST3 component state";

    const auto before = renderThrough (*instance, 48000.0, 512, 0.5);
    const auto fixtures = juce::File (VORNALTO_SOURCE_DIR).getChildFile ("tests/fixtures");

    const auto giveSession = [this] (const juce::MemoryBlock& session) {
        juce::XmlElement hostState ("VST3PluginState");
        hostState.createNewChildElement ("IComponent")->addTextElement (session.toBase64Encoding());
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (hostState, block);
        instance->setStateInformation (block.getData(), (int) block.getSize());
    };

    for (const auto* name : { "state-invalid-utf8-path.bin", "state-invalid-utf8-path-hang.bin" })
    {
        juce::MemoryBlock session;
        ASSERT_TRUE (fixtures.getChildFile (name).loadFileAsData (session)) << name;
        giveSession (session);
        EXPECT_TRUE (identical (renderThrough (*instance, 48000.0, 512, 0.5), before)) << name;
    }

    // The same way in, a good session does change the sound: the damaged ones were delivered.
    juce::MemoryBlock good;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML ("<Vornalto inst0=\"Caixa\" note0=\"36\" disKit=\"x\"/>"), good);
    giveSession (good);
    EXPECT_FALSE (identical (renderThrough (*instance, 48000.0, 512, 0.5), before));
}

namespace
{
// What the framework's VST3 wrapper appends to the plug-in's session when it saves: a zero word,
// a small tree of its own, the tree's size in 8 bytes and this name.
constexpr char privateDataName[] = "JUCEPrivateData";

juce::MemoryBlock privateTree()
{
    juce::ValueTree tree (privateDataName);
    tree.setProperty ("Bypass", false, nullptr);
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}

juce::MemoryBlock sessionBlock (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

// The state a JUCE host keeps for a VST3: the component's bytes, base64-encoded.
juce::MemoryBlock vst3HostState (const juce::MemoryBlock& componentState)
{
    juce::XmlElement hostState ("VST3PluginState");
    hostState.createNewChildElement ("IComponent")->addTextElement (componentState.toBase64Encoding());
    return sessionBlock (hostState);
}

// The value the JUCE LV2 wrapper stores for its state, inside the state text JUCE's LV2 host
// keeps: the text between the quotes after the property's name.
juce::Range<int> lv2StateValue (const juce::String& hostState)
{
    const auto property = hostState.indexOf ("StateString>");
    const auto open = property < 0 ? -1 : hostState.indexOfChar (property, '"');
    const auto close = open < 0 ? -1 : hostState.indexOfChar (open + 1, '"');
    return close < 0 ? juce::Range<int>() : juce::Range<int> (open + 1, close);
}
} // namespace

TEST_P (HostedPlugin, DamagedTrailersAfterTheSessionNeverReachPastTheState)
{
    if (juce::String (GetParam().name) != "VST3")
        GTEST_SKIP() << "the trailer is the VST3 wrapper's";

    juce::MemoryBlock defaults;
    instance->getStateInformation (defaults);
    const auto before = renderThrough (*instance, 48000.0, 512, 0.5);

    const auto session = sessionBlock (*juce::parseXML ("<Vornalto inst0=\"Caixa\" note0=\"36\" disKit=\"x\"/>"));
    const auto tree = privateTree();
    const auto give = [this] (const juce::MemoryBlock& componentState) {
        const auto state = vst3HostState (componentState);
        instance->setStateInformation (state.getData(), (int) state.getSize());
    };
    give (session);
    const auto restored = renderThrough (*instance, 48000.0, 512, 0.5);
    ASSERT_FALSE (identical (restored, before));

    // Trees whose counts the bytes after them cannot hold: 2^31 - 1 properties, children, bytes
    // of a value, items of a value (a count as the framework writes it: its length, then its
    // bytes from the lowest).
    const std::vector<int> most { 4, 0xff, 0xff, 0xff, 0x7f };
    const std::vector<int> property { 1, 1, 'X', 0 }; // one property, named "X"
    const auto join = [] (std::initializer_list<std::vector<int>> parts) {
        std::vector<int> all;

        for (const auto& part : parts)
            all.insert (all.end(), part.begin(), part.end());

        return all;
    };
    // The wrapper's tree, its name followed by these bytes.
    const auto fromBytes = [] (const std::vector<int>& bytes) {
        juce::MemoryOutputStream out;
        out.write (privateDataName, sizeof (privateDataName));

        for (const auto b : bytes)
            out.writeByte ((char) b);

        return out.getMemoryBlock();
    };

    constexpr auto ownSize = ~juce::uint64 (0) - 1; // the size field holds the tree's own size
    const struct
    {
        const char* name;
        bool withSession, withZeroWord;
        juce::MemoryBlock tree;
        bool withSizeField;
        juce::uint64 size;
        bool sessionRestores;
    } cases[] {
        { "size 0", true, true, {}, true, 0, true },
        { "exact size", true, true, tree, true, ownSize, true },
        { "size one too large", true, true, tree, true, tree.getSize() + 1, true },
        { "size with a damaged high word", true, true, tree, true, (juce::uint64 (1) << 32) + tree.getSize(), true },
        { "size 2^63", true, true, tree, true, juce::uint64 (1) << 63, true },
        { "size all ones", true, true, tree, true, ~juce::uint64 (0), true },
        { "trailer without tree", true, true, {}, true, tree.getSize(), false },
        { "size and name only", false, false, {}, true, 0, false },
        { "name only", false, false, {}, false, 0, false },
        { "tree of 2^31 - 1 properties", true, true, fromBytes (join ({ most })), true, ownSize, true },
        { "tree of 2^31 - 1 children", true, true, fromBytes (join ({ { 0 }, most })), true, ownSize, true },
        { "value of 2^31 - 1 bytes", true, true, fromBytes (join ({ property, most, { 8 } })), true, ownSize, true },
        { "value of 2^31 - 1 items", true, true, fromBytes (join ({ property, { 1, 2, 7 }, most })), true, ownSize, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::MemoryOutputStream bytes;

        if (c.withSession)
            bytes << session;

        if (c.withZeroWord)
            bytes.writeInt64 (0);

        bytes << c.tree;

        if (c.withSizeField)
            bytes.writeInt64 ((juce::int64) (c.size == ownSize ? c.tree.getSize() : c.size));

        bytes.write (privateDataName, sizeof (privateDataName) - 1);

        instance->setStateInformation (defaults.getData(), (int) defaults.getSize());
        give (bytes.getMemoryBlock());
        EXPECT_TRUE (identical (renderThrough (*instance, 48000.0, 512, 0.5), c.sessionRestores ? restored : before));

        // Whatever came before, a good session still restores.
        instance->setStateInformation (defaults.getData(), (int) defaults.getSize());
        give (session);
        EXPECT_TRUE (identical (renderThrough (*instance, 48000.0, 512, 0.5), restored));
    }
}

TEST_P (HostedPlugin, DamagedStateValuesNeverReachPastTheText)
{
    // The LV2 keeps its session as text: the number of bytes, a dot, then the bytes six bits to
    // a character. A number the characters cannot carry is refused before the plug-in sees it.
    if (juce::String (GetParam().name) != "LV2")
        GTEST_SKIP() << "the state value is the LV2 wrapper's";

    juce::MemoryBlock defaults;
    instance->getStateInformation (defaults);
    const auto hostState = defaults.toString();
    const auto value = lv2StateValue (hostState);
    ASSERT_FALSE (value.isEmpty());
    const auto before = renderThrough (*instance, 48000.0, 512, 0.5);

    const auto give = [&] (const juce::String& text) {
        const auto state = hostState.replaceSection (value.getStart(), value.getLength(), text);
        instance->setStateInformation (state.toRawUTF8(), (int) state.getNumBytesAsUTF8());
    };
    const auto encoded = sessionBlock (*juce::parseXML ("<Vornalto inst0=\"Caixa\" note0=\"36\" disKit=\"x\"/>")).toBase64Encoding();
    const auto digits = encoded.fromFirstOccurrenceOf (".", false, false);
    give (encoded);
    const auto restored = renderThrough (*instance, 48000.0, 512, 0.5);
    ASSERT_FALSE (identical (restored, before));

    const struct
    {
        const char* name;
        juce::String text;
    } cases[] {
        { "negative length", "-1." + digits },
        { "length of 2^31 - 1", "2147483647." + digits },
        { "length one byte more than the text holds", juce::String (digits.length() * 6 / 8 + 1) + "." + digits },
        { "no length", digits },
        { "length only", "12." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        instance->setStateInformation (defaults.getData(), (int) defaults.getSize());
        give (c.text);
        EXPECT_TRUE (identical (renderThrough (*instance, 48000.0, 512, 0.5), before));

        // Whatever came before, a good session still restores.
        give (encoded);
        EXPECT_TRUE (identical (renderThrough (*instance, 48000.0, 512, 0.5), restored));
    }
}

TEST_P (HostedPlugin, BlockSizesAndRatesChangeNothingButTheSampleGrid)
{
    // The instance is prepared again for every render: each starts from silence.
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        juce::String error;
        auto plugin = formats.createPluginInstance (description, rate, 512, error);
        ASSERT_NE (plugin, nullptr) << error;
        const auto whole = renderThrough (*plugin, rate, 4096, 0.5);

        for (const int block : { 1, 7, 64, 512 })
            EXPECT_TRUE (identical (renderThrough (*plugin, rate, block, 0.5), whole)) << rate << " Hz, block " << block;

        const auto heard = firstOnset (whole, rate);
        EXPECT_NEAR (heard, 0.01, 1.5 / rate) << rate;
    }
}

namespace
{
// Renders the groove through the instance's current layout: every channel of every enabled bus.
juce::AudioBuffer<float> renderAllBuses (juce::AudioPluginInstance& plugin, double rate, int block, double seconds)
{
    const auto channels = plugin.getTotalNumOutputChannels();
    plugin.setNonRealtime (true);
    plugin.setRateAndBufferSizeDetails (rate, block);
    plugin.prepareToPlay (rate, block);
    const auto total = (int) std::lround (seconds * rate);
    const auto events = grooveEvents (rate);
    juce::AudioBuffer<float> out (channels, total), buffer (channels, block);
    juce::MidiBuffer midi;

    for (int start = 0; start < total; start += block)
    {
        const auto n = juce::jmin (block, total - start);
        buffer.setSize (channels, n, false, false, true);
        buffer.clear();
        midi.clear();
        midi.addEvents (events, start, n, -start);
        plugin.processBlock (buffer, midi);

        for (int c = 0; c < channels; ++c)
            out.copyFrom (c, start, buffer, c, 0, n);
    }

    plugin.releaseResources();
    return out;
}
} // namespace

TEST_P (HostedPlugin, TakesTheBusLayoutsAHostAsksForAndRoutesEachTrack)
{
    const bool isLv2 = juce::String (GetParam().name) == "LV2";
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto mainOnly = renderThrough (*instance, 48000.0, 512, 0.5);
    ASSERT_GT (mainOnly.getMagnitude (0, mainOnly.getNumSamples()), 0.01f);

    // Layouts no host can have: a mono or missing main bus, a track bus that is not stereo.
    auto layout = instance->getBusesLayout();
    layout.getChannelSet (false, 0) = juce::AudioChannelSet::mono();
    EXPECT_FALSE (instance->checkBusesLayoutSupported (layout));
    layout = instance->getBusesLayout();
    layout.getChannelSet (false, 3) = juce::AudioChannelSet::mono();
    EXPECT_FALSE (instance->checkBusesLayoutSupported (layout));

    const std::vector<int> trackLayouts[] { {}, { 2, 5 }, { 1, 2, 3, 4, 5, 6, 7, 8 } };

    for (const auto& enabled : trackLayouts)
    {
        SCOPED_TRACE (enabled.size());
        layout = instance->getBusesLayout();

        for (int b = 1; b < 9; ++b)
            layout.getChannelSet (false, b) = std::find (enabled.begin(), enabled.end(), b) != enabled.end() ? stereo : juce::AudioChannelSet::disabled();

        ASSERT_TRUE (instance->setBusesLayout (layout));
        ASSERT_EQ (instance->getTotalNumOutputChannels(), 2 + 2 * (int) enabled.size());
        const auto out = renderAllBuses (*instance, 48000.0, 512, 0.5);

        // Every enabled track bus carries its track (the groove hits all eight).
        for (int i = 0; i < (int) enabled.size(); ++i)
            EXPECT_GT (out.getMagnitude (2 + 2 * i, 0, out.getNumSamples()) + out.getMagnitude (3 + 2 * i, 0, out.getNumSamples()), 0.001f)
                << "track " << enabled[(size_t) i];

        // VST3: a track on its bus leaves the main mix, so with all eight out the main bus is
        // silent. LV2: the host cannot tell the plug-in which ports it uses, so the buses carry
        // copies and the main mix stays whole.
        const bool mainUnchanged = std::memcmp (out.getReadPointer (0), mainOnly.getReadPointer (0), sizeof (float) * (size_t) out.getNumSamples()) == 0
                                && std::memcmp (out.getReadPointer (1), mainOnly.getReadPointer (1), sizeof (float) * (size_t) out.getNumSamples()) == 0;

        if (enabled.empty() || isLv2)
            EXPECT_TRUE (mainUnchanged);
        else
            EXPECT_FALSE (mainUnchanged);

        if (enabled.size() == 8 && ! isLv2)
            EXPECT_EQ (out.getMagnitude (0, 0, out.getNumSamples()) + out.getMagnitude (1, 0, out.getNumSamples()), 0.0f);
    }

    // Back to the main bus only, as a host that asks nothing has it.
    EXPECT_TRUE (instance->disableNonMainBuses());
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 2);
    EXPECT_TRUE (identical (renderThrough (*instance, 48000.0, 512, 0.5), mainOnly));
}

// A kit whose tracks share keys and leave others free, and the names a host should show for it.
const char* const namingSession = "<Vornalto inst0=\"Atabaq\" note0=\"60\" inst1=\"Caixa\" note1=\"60\" "
                                  "inst2=\"Conga2\" note2=\"62\" inst3=\"Surdo\" note3=\"40\" inst4=\"Surdo\" note4=\"40\" "
                                  "inst5=\"Surdo\" note5=\"40\" inst6=\"Surdo\" note6=\"40\" inst7=\"Surdo\" note7=\"40\" "
                                  "disKit=\"Named\"/>";
const std::map<int, juce::String> namingSessionNames { { 40, "Surdo" }, { 60, "Atabaque + Caixa" }, { 62, "Conga2" } };

TEST_P (HostedPlugin, AVst3HostReadsEachTrackKeysInstrumentAsItsPitchName)
{
    // The framework's VST3 host asks the plug-in's IUnitInfo for the pitch names of its one
    // program list (hasProgramPitchNames, getProgramPitchName).
    if (juce::String (GetParam().name) != "VST3")
        GTEST_SKIP() << "LV2 hosts read the names from the plug-in's MIDNAM document";

    // The default kit: its first track is the surdo on key 36.
    EXPECT_EQ (instance->getNameForMidiNoteNumber (36, 1).value_or ("none"), "Surdo");

    const auto hostState = vst3HostState (sessionBlock (*juce::parseXML (namingSession)));
    instance->setStateInformation (hostState.getData(), (int) hostState.getSize());

    for (int key = 0; key < 128; ++key)
    {
        const auto expected = namingSessionNames.count (key) != 0 ? namingSessionNames.at (key) : juce::String ("none");
        EXPECT_EQ (instance->getNameForMidiNoteNumber (key, 1).value_or ("none"), expected) << key;
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedPlugin,
                          testing::Values (Format { "VST3", VORNALTO_VST3_PATH }, Format { "LV2", VORNALTO_LV2_PATH }),
                          [] (const auto& info) { return std::string (info.param.name); });

namespace
{
juce::File fixture (const char* name) { return juce::File (VORNALTO_SOURCE_DIR).getChildFile ("tests/fixtures").getChildFile (name); }

// A host loading a project, in a process of its own: it makes an instance of the built plug-in,
// restores the session given (a VST3 component's bytes, or for the LV2 the plug-in's session
// stored as its state value), renders a little and writes the session the plug-in then saves.
// Prints how long the restore took.
int loadAndSave (const juce::String& formatName, const juce::String& statePath, const juce::File& saved)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();
    const bool isVst3 = formatName == "VST3";
    juce::OwnedArray<juce::PluginDescription> found;

    for (auto* f : formats.getFormats())
        if (f->getName() == formatName)
            f->findAllTypesForFile (found, isVst3 ? VORNALTO_VST3_PATH : VORNALTO_LV2_PATH);

    juce::String error;
    auto plugin = found.isEmpty() ? nullptr : formats.createPluginInstance (*found[0], 48000.0, 512, error);

    if (plugin == nullptr)
    {
        std::cerr << "cannot load " << formatName << ": " << error << "\n";
        return 3;
    }

    juce::MemoryBlock session;

    if (statePath != "-" && ! juce::File (statePath).loadFileAsData (session))
        return 4;

    const auto started = juce::Time::getMillisecondCounterHiRes();

    if (session.getSize() > 0)
    {
        if (isVst3)
        {
            const auto state = vst3HostState (session);
            plugin->setStateInformation (state.getData(), (int) state.getSize());
        }
        else
        {
            juce::MemoryBlock fresh;
            plugin->getStateInformation (fresh);
            const auto text = fresh.toString();
            const auto value = lv2StateValue (text);

            if (value.isEmpty())
                return 5;

            const auto state = text.replaceSection (value.getStart(), value.getLength(), session.toBase64Encoding());
            plugin->setStateInformation (state.toRawUTF8(), (int) state.getNumBytesAsUTF8());
        }
    }

    std::cout << "restored in " << juce::Time::getMillisecondCounterHiRes() - started << " ms\n";
    const auto audio = renderThrough (*plugin, 48000.0, 512, 0.25);

    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            if (! std::isfinite (audio.getSample (c, i)))
                return 6;

    juce::MemoryBlock hostState, saving;
    plugin->getStateInformation (hostState);

    if (isVst3)
    {
        const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());

        if (xml == nullptr || xml->getChildByName ("IComponent") == nullptr)
            return 7;

        saving.fromBase64Encoding (xml->getChildByName ("IComponent")->getAllSubText());
    }
    else
    {
        const auto text = hostState.toString();
        saving.fromBase64Encoding (text.substring (lv2StateValue (text).getStart(), lv2StateValue (text).getEnd()));
    }

    return saved.replaceWithData (saving.getData(), saving.getSize()) ? 0 : 8;
}

struct Route
{
    const char* host; // "render" for the command-line renderer, else the plug-in format
    bool display;
};

void PrintTo (const Route& r, std::ostream* os) { *os << r.host << (r.display ? " with a display" : " without a display"); }

class FindingsThroughHosts : public testing::TestWithParam<Route>
{
};
} // namespace

namespace
{
// One input where it arrives, in a fresh process, with the display there or not: a session (the
// XML one given as the block a session is saved as), a host's VST3 component state, or the
// user-kit file found at start-up. The process ends normally, the session the plug-in saves
// afterwards reads back, and nothing the input held is lost: the XML session's instruments,
// keys and custom files' paths come back in the save, and the user-kit file's bytes are still
// on disk.
void loadInAFreshProcess (const Route& route, const char* name)
{
    const juce::String host (route.host);
    const auto input = fixture (name);
    ASSERT_TRUE (input.existsAsFile());
    // A home of its own, inside the test program's (removed when the program ends).
    const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getNonexistentChildFile ("host", {}, false);
    ASSERT_TRUE (folder.createDirectory());
    const auto userKits = folder.getChildFile (".config/Vornalto/Vornalto.settings");
    auto state = input;
    std::unique_ptr<juce::XmlElement> given;

    if (input.hasFileExtension ("settings"))
    {
        ASSERT_TRUE (userKits.getParentDirectory().createDirectory());
        ASSERT_TRUE (input.copyFileTo (userKits));
        state = juce::File();
    }
    else if (input.hasFileExtension ("xml"))
    {
        given = juce::parseXML (input);
        ASSERT_NE (given, nullptr);
        const auto block = sessionBlock (*given);
        state = folder.getChildFile ("session.bin");
        ASSERT_TRUE (state.replaceWithData (block.getData(), block.getSize()));
    }

    const auto saved = folder.getChildFile ("saved.bin");
    juce::StringArray command { "/bin/sh", "-c", "timeout -k 2 20 \"$@\"; echo \"exit status $?\"", "sh", "env" };

    if (! route.display)
        command.addArray ({ "-u", "DISPLAY" });

    command.addArray ({ "HOME=" + folder.getFullPathName(), "XDG_CONFIG_HOME=" + folder.getFullPathName() + "/.config",
                        "XDG_DATA_HOME=" + folder.getFullPathName() + "/.local/share", "LV2_PATH=" });

    if (host == "render")
    {
        command.addArray ({ VORNALTO_RENDER_PATH, juce::String (VORNALTO_SOURCE_DIR) + "/resources/demo/samba.mid",
                            "-o", folder.getChildFile ("out.wav").getFullPathName(), "--tail", "0", "--save-state", saved.getFullPathName() });

        if (state != juce::File())
            command.addArray ({ "--state", state.getFullPathName() });
    }
    else
    {
        command.addArray ({ juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(), "--load", host,
                            state == juce::File() ? "-" : state.getFullPathName(), saved.getFullPathName() });
    }

    const auto started = juce::Time::getMillisecondCounterHiRes();
    juce::ChildProcess child;
    ASSERT_TRUE (child.start (command));
    const auto output = child.readAllProcessOutput();
    const auto took = juce::Time::getMillisecondCounterHiRes() - started;

    // The process's whole run, start-up to exit, for the record.
    std::cout << name << " through " << host << (route.display ? " with" : " without") << " a display: "
              << juce::roundToInt (took) << " ms, " << output.fromLastOccurrenceOf ("restored in", true, false).upToFirstOccurrenceOf ("\n", false, false) << "\n";
    // The renderer refuses, with a message and writing nothing, a state that is not a session;
    // a host's plug-in keeps what it has and goes on.
    if (host == "render" && output.contains ("is not a Vornalto session state"))
    {
        EXPECT_TRUE (output.trimEnd().endsWith ("exit status 1")) << output;
        EXPECT_FALSE (saved.exists());
        EXPECT_FALSE (folder.getChildFile ("out.wav").exists());
        return;
    }

    ASSERT_TRUE (output.trimEnd().endsWith ("exit status 0")) << output;

    juce::MemoryBlock savedSession;
    ASSERT_TRUE (saved.loadFileAsData (savedSession));
    const auto reread = juce::AudioProcessor::getXmlFromBinary (savedSession.getData(), (int) savedSession.getSize());
    ASSERT_NE (reread, nullptr);
    EXPECT_TRUE (reread->hasTagName ("Vornalto"));

    if (given != nullptr)
        for (int i = 0; i < given->getNumAttributes(); ++i)
        {
            const auto attribute = given->getAttributeName (i);

            if (attribute.startsWith ("inst") || attribute.startsWith ("note") || attribute.startsWith ("path") || attribute == "disKit")
                EXPECT_EQ (reread->getStringAttribute (attribute), given->getAttributeValue (i)) << attribute;
        }

    // A user-kit file that cannot be read is kept, where it was or set aside beside it.
    if (input.hasFileExtension ("settings"))
    {
        juce::MemoryBlock before, kept, setAside;
        ASSERT_TRUE (input.loadFileAsData (before));
        userKits.loadFileAsData (kept);
        userKits.withFileExtension ("settings.damaged").loadFileAsData (setAside);
        EXPECT_TRUE (kept == before || setAside == before);
    }
}
} // namespace

// Every input that once crashed or froze Vornalto, through the renderer and the two formats.
TEST_P (FindingsThroughHosts, DamagedInputsEndNormallyAndLoseNothing)
{
    if (GetParam().display && juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "no display to run with";

    for (const auto* name : { "settings-invalid-utf8-header.settings", "state-invalid-utf8-path-hang.bin", "state-invalid-utf8-path.bin",
                              "vst3-component-state-private-size-107.bin", "vst3-component-state-private-size-21.bin",
                              "vst3-component-state-private-tree-properties.bin" })
    {
        SCOPED_TRACE (name);
        loadInAFreshProcess (GetParam(), name);
    }
}

// A session whose custom file is not there restores everything else, and keeps the file's path
// for the next save.
TEST_P (FindingsThroughHosts, ASessionWhoseCustomFileIsMissingKeepsItsPath)
{
    if (GetParam().display && juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "no display to run with";

    loadInAFreshProcess (GetParam(), "session-missing-custom-file.xml");
}

INSTANTIATE_TEST_SUITE_P (Routes, FindingsThroughHosts,
                          testing::Values (Route { "render", false }, Route { "render", true }, Route { "VST3", false },
                                           Route { "VST3", true }, Route { "LV2", false }, Route { "LV2", true }),
                          [] (const auto& info) { return std::string (info.param.host) + (info.param.display ? "WithDisplay" : "WithoutDisplay"); });

//==============================================================================
// A bare LV2 host, as Ardour is to the plug-in's note names: it loads the plug-in's library,
// offers the update feature of the MIDNAM extension and reads the names through its interface.
namespace
{
extern "C"
{
typedef struct
{
    char* (*midnam) (LV2_Handle);
    char* (*model) (LV2_Handle);
    void (*free) (char*);
} MidnamInterface;

typedef struct
{
    void* handle;
    void (*update) (void*);
} MidnamUpdate;
}

class BareLv2Host
{
public:
    explicit BareLv2Host (const juce::File& bundle)
    {
        const auto library = bundle.findChildFiles (juce::File::findFiles, false, "*.so");

        if (library.size() != 1 || (handle = dlopen (library[0].getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL)) == nullptr)
            return;

        if (auto* entry = reinterpret_cast<LV2_Descriptor_Function> (dlsym (handle, "lv2_descriptor")))
            descriptor = entry (0);

        if (descriptor == nullptr)
            return;

        const LV2_Options_Option options[] { { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t),
                                               map (LV2_ATOM__Int), &maxBlock },
                                             { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };
        const LV2_Feature mapFeature { LV2_URID__map, &uridMap }, optionsFeature { LV2_OPTIONS__options, (void*) options },
            bounded { LV2_BUF_SIZE__boundedBlockLength, nullptr }, updateFeature { "http://ardour.org/lv2/midnam#update", &update };
        const LV2_Feature* features[] { &mapFeature, &optionsFeature, &bounded, &updateFeature, nullptr };

        instance = descriptor->instantiate (descriptor, 48000.0, bundle.getFullPathName().toRawUTF8(), features);
        names = static_cast<const MidnamInterface*> (descriptor->extension_data ("http://ardour.org/lv2/midnam#interface"));
        state = static_cast<const LV2_State_Interface*> (descriptor->extension_data (LV2_STATE__interface));
    }

    ~BareLv2Host()
    {
        if (instance != nullptr)
            descriptor->cleanup (instance);

        if (handle != nullptr)
            dlclose (handle);
    }

    bool isReady() const { return instance != nullptr && names != nullptr && state != nullptr; }

    juce::String text (char* (*get) (LV2_Handle)) const
    {
        auto* got = get (instance);
        const auto result = juce::String::fromUTF8 (got);
        names->free (got);
        return result;
    }

    juce::String midnam() const { return text (names->midnam); }
    juce::String model() const { return text (names->model); }

    // Restores a session as a host restores the plug-in's saved state.
    bool restore (const juce::MemoryBlock& session)
    {
        stateText = session.toBase64Encoding();
        return state->restore (instance, &BareLv2Host::retrieve, this, 0, nullptr) == LV2_STATE_SUCCESS;
    }

    // Every document the host read when the plug-in told it the names changed.
    std::vector<juce::String> documentsRead() const
    {
        const std::scoped_lock lock (readMutex);
        return read;
    }

private:
    LV2_URID map (const char* uri)
    {
        const auto [it, added] = urids.emplace (uri, (LV2_URID) urids.size() + 1);
        return it->second;
    }

    static LV2_URID mapUri (LV2_URID_Map_Handle self, const char* uri) { return static_cast<BareLv2Host*> (self)->map (uri); }

    static const void* retrieve (LV2_State_Handle self, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
    {
        auto& host = *static_cast<BareLv2Host*> (self);

        if (key != host.map ("urn:vornalto:vornalto:StateString"))
            return nullptr;

        *size = host.stateText.getNumBytesAsUTF8() + 1;
        *type = host.map (LV2_ATOM__String);
        *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        return host.stateText.toRawUTF8();
    }

    // Called on the plug-in's own thread: the host reads the document again at once.
    static void updated (void* self)
    {
        auto& host = *static_cast<BareLv2Host*> (self);
        const auto document = host.midnam();
        const std::scoped_lock lock (host.readMutex);
        host.read.push_back (document);
    }

    void* handle = nullptr;
    const LV2_Descriptor* descriptor = nullptr;
    LV2_Handle instance = nullptr;
    const MidnamInterface* names = nullptr;
    const LV2_State_Interface* state = nullptr;
    std::map<std::string, LV2_URID> urids;
    LV2_URID_Map uridMap { this, &BareLv2Host::mapUri };
    MidnamUpdate update { this, &BareLv2Host::updated };
    int32_t maxBlock = 512;
    juce::String stateText;
    mutable std::mutex readMutex;
    std::vector<juce::String> read;
};

// The names a MIDNAM document gives the keys, by key.
std::map<int, juce::String> midnamNotes (const juce::String& document)
{
    std::map<int, juce::String> notes;

    if (const auto xml = juce::parseXML (document))
        if (const auto* device = xml->getChildByName ("MasterDeviceNames"))
            if (const auto* list = device->getChildByName ("NoteNameList"))
                for (const auto* note : list->getChildWithTagNameIterator ("Note"))
                    notes[note->getIntAttribute ("Number")] = note->getStringAttribute ("Name");

    return notes;
}
} // namespace

TEST (Lv2NoteNames, TheHostReadsEachTrackKeysInstrumentAndIsToldWhenTheKitChanges)
{
    BareLv2Host host (juce::File (VORNALTO_LV2_PATH));
    ASSERT_TRUE (host.isReady());

    const auto model = host.model();
    EXPECT_TRUE (model.startsWith ("Vornalto")) << model;
    {
        BareLv2Host second (juce::File (VORNALTO_LV2_PATH));
        ASSERT_TRUE (second.isReady());
        EXPECT_NE (second.model(), model) << "two instances share a model name";
    }

    // The default kit, under the model the host is told.
    const auto first = host.midnam();
    EXPECT_EQ (juce::parseXML (first)->getChildByName ("MasterDeviceNames")->getChildElementAllSubText ("Model", {}), model);
    EXPECT_EQ (midnamNotes (first)[36], "Surdo");

    ASSERT_TRUE (host.restore (sessionBlock (*juce::parseXML (namingSession))));
    EXPECT_EQ (midnamNotes (host.midnam()), namingSessionNames);

    // The plug-in tells the host from its own thread, soon after the restore.
    const auto told = [&] {
        for (const auto& document : host.documentsRead())
            if (midnamNotes (document) == namingSessionNames)
                return true;

        return false;
    };

    for (int waited = 0; waited < 100 && ! told(); ++waited)
        juce::Thread::sleep (50);

    EXPECT_TRUE (told());
}

//==============================================================================
// A bare VST3 host, as Cubase, Bitwig or Reaper are to the plug-in's pitch names: it loads the
// plug-in's library, connects the component to its controller, gives the controller a
// component handler with IUnitHandler and, when told the program list changed, reads the names
// of all keys again through IUnitInfo.
namespace
{
using namespace Steinberg;

// A byte stream over a block of memory, as a host hands a saved state to the component.
class BlockStream final : public IBStream
{
public:
    explicit BlockStream (const juce::MemoryBlock& b) : block (b) {}

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (iid, FUnknown_iid) || FUnknownPrivate::iidEqual (iid, IBStream_iid))
        {
            *obj = this;
            return kResultOk;
        }

        *obj = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API read (void* buffer, int32 bytes, int32* bytesRead) override
    {
        const auto n = (int32) juce::jlimit<int64> (0, (int64) block.getSize() - position, bytes);
        block.copyTo (buffer, (int) position, (size_t) n);
        position += n;

        if (bytesRead != nullptr)
            *bytesRead = n;

        return kResultOk;
    }

    tresult PLUGIN_API write (void*, int32, int32*) override { return kNotImplemented; }

    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
    {
        const auto from = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? position
                                                                      : (int64) block.getSize();
        position = juce::jlimit<int64> (0, (int64) block.getSize(), from + pos);

        if (result != nullptr)
            *result = position;

        return kResultOk;
    }

    tresult PLUGIN_API tell (int64* pos) override
    {
        *pos = position;
        return kResultOk;
    }

private:
    juce::MemoryBlock block;
    int64 position = 0;
};

class BareVst3Host final : public Vst::IComponentHandler, public Vst::IUnitHandler
{
public:
    struct Told
    {
        Vst::ProgramListID list;
        int32 program;
        std::map<int, juce::String> names; // read at once, when told
    };

    explicit BareVst3Host (const juce::File& bundle)
    {
        const auto library = bundle.findChildFiles (juce::File::findFiles, true, "*.so");

        if (library.size() != 1 || (handle = dlopen (library[0].getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL)) == nullptr)
            return;

        const auto entry = reinterpret_cast<bool (*) (void*)> (dlsym (handle, "ModuleEntry"));
        const auto getFactory = reinterpret_cast<IPluginFactory* (*) ()> (dlsym (handle, "GetPluginFactory"));

        if (entry == nullptr || getFactory == nullptr || ! (entered = entry (handle)) || (factory = getFactory()) == nullptr)
            return;

        for (int32 i = 0; i < factory->countClasses() && component == nullptr; ++i)
            if (PClassInfo info; factory->getClassInfo (i, &info) == kResultOk && juce::String (info.category) == kVstAudioEffectClass)
                factory->createInstance (info.cid, Vst::IComponent_iid, (void**) &component);

        TUID controllerId;

        if (component == nullptr || component->initialize (nullptr) != kResultOk || component->getControllerClassId (controllerId) != kResultOk
            || factory->createInstance (controllerId, Vst::IEditController_iid, (void**) &controller) != kResultOk
            || controller->initialize (nullptr) != kResultOk)
            return;

        component->queryInterface (Vst::IConnectionPoint_iid, (void**) &componentPoint);
        controller->queryInterface (Vst::IConnectionPoint_iid, (void**) &controllerPoint);
        controller->queryInterface (Vst::IUnitInfo_iid, (void**) &units);

        if (componentPoint == nullptr || controllerPoint == nullptr || units == nullptr)
            return;

        componentPoint->connect (controllerPoint);
        controllerPoint->connect (componentPoint);
        controller->setComponentHandler (this);
    }

    ~BareVst3Host()
    {
        closeController();

        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }

        if (factory != nullptr)
            factory->release();

        if (entered)
            if (auto exit = reinterpret_cast<bool (*)()> (dlsym (handle, "ModuleExit")))
                exit();

        if (handle != nullptr)
            dlclose (handle);
    }

    bool isReady() const { return units != nullptr; }

    // The program list of the root unit: the one whose pitch names hosts show.
    Vst::ProgramListID rootProgramList() const
    {
        Vst::UnitInfo root {};
        return units->getUnitInfo (0, root) == kResultTrue ? root.programListId : Vst::kNoProgramListId;
    }

    std::map<int, juce::String> pitchNames (Vst::ProgramListID list) const
    {
        std::map<int, juce::String> names;

        for (int16 key = 0; key < 128; ++key)
            if (Vst::String128 name {}; units->getProgramPitchName (list, 0, key, name) == kResultTrue)
                names[key] = juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (name)));

        return names;
    }

    // Restores a session as a host restores the component's saved state.
    bool restore (const juce::MemoryBlock& state)
    {
        BlockStream stream (state);
        return component->setState (&stream) == kResultOk;
    }

    std::vector<Told> toldSoFar() const
    {
        const std::scoped_lock lock (toldMutex);
        return told;
    }

    // Disconnects and lets the controller go, as a host does when it closes the plug-in's
    // controller before its component.
    void closeController()
    {
        if (controller == nullptr)
            return;

        controllerPoint->disconnect (componentPoint);
        componentPoint->disconnect (controllerPoint);
        units->release();
        controllerPoint->release();
        componentPoint->release();
        controller->setComponentHandler (nullptr);
        controller->terminate();
        controller->release();
        controller = nullptr;
        units = nullptr;
        controllerPoint = componentPoint = nullptr;
    }

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (iid, FUnknown_iid) || FUnknownPrivate::iidEqual (iid, Vst::IComponentHandler_iid))
            *obj = static_cast<Vst::IComponentHandler*> (this);
        else if (FUnknownPrivate::iidEqual (iid, Vst::IUnitHandler_iid))
            *obj = static_cast<Vst::IUnitHandler*> (this);
        else
            *obj = nullptr;

        return *obj != nullptr ? kResultOk : kNoInterface;
    }

    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API beginEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API performEdit (Vst::ParamID, Vst::ParamValue) override { return kResultOk; }
    tresult PLUGIN_API endEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API restartComponent (int32) override { return kResultOk; }
    tresult PLUGIN_API notifyUnitSelection (Vst::UnitID) override { return kResultOk; }

    // Called on the plug-in's message thread.
    tresult PLUGIN_API notifyProgramListChange (Vst::ProgramListID list, int32 program) override
    {
        auto names = pitchNames (list);
        const std::scoped_lock lock (toldMutex);
        told.push_back ({ list, program, std::move (names) });
        return kResultOk;
    }

private:
    void* handle = nullptr;
    bool entered = false;
    IPluginFactory* factory = nullptr;
    Vst::IComponent* component = nullptr;
    Vst::IEditController* controller = nullptr;
    Vst::IConnectionPoint *componentPoint = nullptr, *controllerPoint = nullptr;
    Vst::IUnitInfo* units = nullptr;
    mutable std::mutex toldMutex;
    std::vector<Told> told;
};
} // namespace

TEST (Vst3PitchNames, TheHostIsToldWhenTheKitChangesAndReadsTheNewNames)
{
    BareVst3Host host (juce::File (VORNALTO_VST3_PATH));
    ASSERT_TRUE (host.isReady());

    const auto list = host.rootProgramList();
    ASSERT_NE (list, Vst::kNoProgramListId);
    EXPECT_EQ (host.pitchNames (list)[36], "Surdo");

    ASSERT_TRUE (host.restore (sessionBlock (*juce::parseXML (namingSession))));

    // The plug-in tells the host from its own message thread, soon after the restore.
    const auto toldNewNames = [&] {
        for (const auto& t : host.toldSoFar())
            if (t.list == list && t.program == Vst::kAllProgramInvalid && t.names == namingSessionNames)
                return true;

        return false;
    };

    for (int waited = 0; waited < 100 && ! toldNewNames(); ++waited)
        juce::Thread::sleep (50);

    EXPECT_TRUE (toldNewNames());

    // Once the host has closed the controller, a kit change reaches no one.
    host.closeController();
    const auto toldBefore = host.toldSoFar().size();
    const auto moved = juce::String (namingSession).replace ("note2=\"62\"", "note2=\"64\"");
    ASSERT_TRUE (host.restore (sessionBlock (*juce::parseXML (moved))));
    juce::Thread::sleep (300);
    EXPECT_EQ (host.toldSoFar().size(), toldBefore);
}

int main (int argc, char** argv)
{
    // A child process started by the tests above: one host loading one project.
    if (argc == 5 && juce::String (argv[1]) == "--load")
        return loadAndSave (argv[2], argv[3], juce::File (argv[4]));

    testing::InitGoogleTest (&argc, argv);
    const TestHome home; // the LV2 host also scans ~/.lv2, where an installed copy may live

    if (! home.isReady())
        return 2;

    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
