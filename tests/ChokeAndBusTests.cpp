// Choke groups (which hits fade when another comes, how fast, what they default to and how
// sessions and user kits keep them) and the per-track output buses (which layouts a host may
// ask for, where each track sounds, the master level on every bus).

#include "Main.h"
#include "core/ChokeGroups.h"
#include "core/FactoryKits.h"
#include "core/Menus.h"
#include "core/TrackBuses.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <iostream>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 256;

struct Hit
{
    int sample;
    int note;
};

// Renders `length` samples in blocks, into a buffer with as many channels as the layout has.
juce::AudioBuffer<float> render (MultiOutSynth& p, const std::vector<Hit>& hits, int length, std::size_t* allocations = nullptr)
{
    const auto channels = juce::jmax (2, p.getTotalNumOutputChannels());
    juce::AudioBuffer<float> out (channels, length), buffer (channels, block);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);

    for (int start = 0; start < length; start += block)
    {
        const auto n = juce::jmin (block, length - start);
        buffer.setSize (channels, n, false, false, true);
        midi.clear();

        for (const auto& h : hits)
            if (h.sample >= start && h.sample < start + n)
                midi.addEvent (juce::MidiMessage::noteOn (1, h.note, (juce::uint8) 100), h.sample - start);

        if (allocations != nullptr)
        {
            AllocationCounter::Scope counting (*allocations);
            p.processBlock (buffer, midi);
        }
        else
        {
            p.processBlock (buffer, midi);
        }

        for (int c = 0; c < channels; ++c)
            out.copyFrom (c, start, buffer, c, 0, n);
    }

    return out;
}

// A processor at 48 kHz with the "Bossa Nova" kit: HiHat on track 3 (key 40), OpenH on track 4 (key 41).
std::unique_ptr<MultiOutSynth> bossaNova()
{
    UserKitStore::settingsOptions().getDefaultFile().deleteFile();
    auto p = std::make_unique<MultiOutSynth>();
    EXPECT_TRUE (p->applyFactoryKit (9));
    EXPECT_EQ (p->trackCode[2], "HiHat");
    EXPECT_EQ (p->trackCode[3], "OpenH");
    p->prepareToPlay (rate, block);
    return p;
}

float maxAbs (const juce::AudioBuffer<float>& b, int from, int to)
{
    float m = 0.0f;

    for (int c = 0; c < 2; ++c)
        for (int i = from; i < to; ++i)
            m = juce::jmax (m, std::abs (b.getSample (c, i)));

    return m;
}

float maxStep (const juce::AudioBuffer<float>& b, int from, int to)
{
    float m = 0.0f;

    for (int c = 0; c < 2; ++c)
        for (int i = juce::jmax (1, from); i < to; ++i)
            m = juce::jmax (m, std::abs (b.getSample (c, i) - b.getSample (c, i - 1)));

    return m;
}

juce::AudioBuffer<float> difference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    juce::AudioBuffer<float> d (2, a.getNumSamples());

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            d.setSample (c, i, a.getSample (c, i) - b.getSample (c, i));

    return d;
}

bool sameSamples (const juce::AudioBuffer<float>& a, int aChannel, const juce::AudioBuffer<float>& b, int bChannel, int from, int to)
{
    return std::memcmp (a.getReadPointer (aChannel, from), b.getReadPointer (bChannel, from), sizeof (float) * (size_t) (to - from)) == 0;
}

// The choked hit, `ringing`, is what the render with both hits holds beyond the render of the
// choking hit alone. Before the choke it is untouched; over the fade it stays under a straight
// fall to silence and changes by no more than its own steps plus one fade step; after the fade
// (within 30 ms) it is gone, sample for sample.
void expectFadedAt (const juce::AudioBuffer<float>& both, const juce::AudioBuffer<float>& chokerAlone,
                    const juce::AudioBuffer<float>& ringingAlone, int chokeAt, int fade)
{
    ASSERT_LE (fade, (int) std::lround (0.030 * rate));
    ASSERT_GE (fade, (int) std::lround (0.010 * rate));

    const auto ringing = difference (both, chokerAlone);
    const auto end = both.getNumSamples();

    EXPECT_GT (maxAbs (ringingAlone, chokeAt, chokeAt + fade), 0.01f) << "the choked hit must still ring when the choke comes";

    for (int c = 0; c < 2; ++c)
        EXPECT_TRUE (sameSamples (both, c, chokerAlone, c, chokeAt + fade, end)) << "still sounding after the fade";

    for (int c = 0; c < 2; ++c)
        for (int i = chokeAt; i < chokeAt + fade; ++i)
        {
            const auto envelope = 1.0f - (float) (i - chokeAt) / (float) fade;
            ASSERT_LE (std::abs (ringing.getSample (c, i)), std::abs (ringingAlone.getSample (c, i)) * envelope + 1.0e-5f) << i;
        }

    const auto allowedStep = maxStep (ringingAlone, chokeAt, chokeAt + fade) + maxAbs (ringingAlone, chokeAt, chokeAt + fade) / (float) fade;
    EXPECT_LE (maxStep (ringing, chokeAt, chokeAt + fade + 1), allowedStep + 1.0e-5f);

    int lastHeard = chokeAt;

    for (int i = chokeAt; i < end; ++i)
        if (std::abs (ringing.getSample (0, i)) > 0.0f || std::abs (ringing.getSample (1, i)) > 0.0f)
            lastHeard = i;

    std::cout << "choked hit: silent " << (lastHeard + 1 - chokeAt) * 1000.0 / rate << " ms after the choke; largest step "
              << maxStep (ringing, chokeAt, chokeAt + fade + 1) << " (the hit's own largest step there "
              << maxStep (ringingAlone, chokeAt, chokeAt + fade) << ", its peak " << maxAbs (ringingAlone, chokeAt, chokeAt + fade) << ")\n";
}
} // namespace

//==============================================================================
TEST (ChokeGroups, DefaultsPairTheClosedAndOpenHiHatsOfOneKit)
{
    const auto group1 = ChokeGroups::firstGroup;
    const struct
    {
        ChokeGroups::Codes codes;
        ChokeGroups::Settings expected;
    } cases[] {
        { { "Surdo", "Bdrum", "Tamb", "PanL", "PanHi", "Shaker", "Cuica1", "Cuica2" }, {} },
        { { "Bdrum", "SDSam", "HiHat", "OpenH", "Shaker", "Clave", "Casc", "Tamb" }, { 0, 0, group1, group1, 0, 0, 0, 0 } },
        { { "HHh", "HHb", "HHixe", "OpenH", "HiHat", "Crash", "Hat", "OpenH" }, { group1, group1, group1, group1, group1, 0, 0, group1 } },
        { { "BDIxexa", "HHixe", "AgoIxe", "Atabaq", "Conga1", "Conga2", "Shaker", "Claps" }, {} }, // no open hat
        { { "OpenH", "Crash", "Hat", "Surdo", "", "", "", "" }, {} },                              // no closed hat
    };

    for (const auto& c : cases)
        EXPECT_EQ (ChokeGroups::defaults (c.codes), c.expected) << c.codes[0] << ", " << c.codes[2];

    // Changing instruments: a track that got a new instrument, or still had its default,
    // follows the new kit's defaults; a setting the user chose on an unchanged track stays.
    const ChokeGroups::Codes before { "Bdrum", "SDSam", "HiHat", "Crash", "Shaker", "Clave", "Casc", "Tamb" };
    auto after = before;
    after[3] = "OpenH";
    const ChokeGroups::Settings chosen { ChokeGroups::self, 0, 0, 0, group1 + 2, 0, 0, 0 };
    EXPECT_EQ (ChokeGroups::followDefaults (chosen, before, after),
               (ChokeGroups::Settings { ChokeGroups::self, 0, group1, group1, group1 + 2, 0, 0, 0 }));

    for (const auto& [text, value] : std::vector<std::pair<const char*, int>> { { "0", 0 }, { "1", 1 }, { "5", 5 }, { "6", -1 }, { "-1", -1 }, { "", -1 }, { "x", -1 }, { "2.5", -1 } })
        EXPECT_EQ (ChokeGroups::parse (text), value) << text;
}

TEST (ChokeGroups, AClosedHatFadesTheRingingOpenHatWithinTheFade)
{
    auto p = bossaNova();
    const auto length = (int) rate; // one second
    const auto chokeAt = 9000;      // the open hat rings on well beyond this
    const auto fade = ChokeGroups::fadeSamples (rate);

    EXPECT_EQ (p->trackChoke[2].load(), ChokeGroups::firstGroup);
    EXPECT_EQ (p->trackChoke[3].load(), ChokeGroups::firstGroup);

    std::size_t allocations = 0;
    const auto both = render (*p, { { 100, 41 }, { chokeAt, 40 } }, length, &allocations);
    p->prepareToPlay (rate, block);
    const auto closedAlone = render (*p, { { chokeAt, 40 } }, length);
    p->prepareToPlay (rate, block);
    const auto openAlone = render (*p, { { 100, 41 } }, length);

    expectFadedAt (both, closedAlone, openAlone, chokeAt, fade);

    if (AllocationCounter::available)
    {
        EXPECT_EQ (allocations, 0u);
    }

    // The choking hit itself is not faded: after the open hat's fade the mix is the closed hat alone
    // (checked above), and an open hat choked by nothing rings on.
    p->trackChoke[3].store (ChokeGroups::off);
    p->prepareToPlay (rate, block);
    const auto unchoked = render (*p, { { 100, 41 }, { chokeAt, 40 } }, length);
    EXPECT_GT (maxAbs (difference (unchoked, closedAlone), chokeAt + fade, chokeAt + 2 * fade), 0.01f);
}

TEST (ChokeGroups, SelfFadesTheTracksEarlierHitAndGroupsLeaveOtherTracksAlone)
{
    auto p = bossaNova();
    const auto length = 30000;
    const auto second = 7000;
    const auto fade = ChokeGroups::fadeSamples (rate);

    // Track 4 (OpenH) on Self: its second hit fades the first.
    p->setChokeSettings ({ 0, 0, 0, ChokeGroups::self, 0, 0, 0, 0 });
    const auto twice = render (*p, { { 0, 41 }, { second, 41 } }, length);
    p->prepareToPlay (rate, block);
    // A hit first, rung out to silence: the track's round-robin takes then give the hit below
    // the same take as the second hit of `twice`.
    render (*p, { { 0, 41 } }, 3 * (int) rate);
    const auto secondAlone = render (*p, { { second, 41 } }, length);
    p->prepareToPlay (rate, block);
    const auto firstAlone = render (*p, { { 0, 41 } }, length);
    expectFadedAt (twice, secondAlone, firstAlone, second, fade);

    // A hit of a track in another group, or off, or the track's own hit in a group, fades nothing.
    const auto group1 = ChokeGroups::firstGroup;

    for (const auto& settings : { ChokeGroups::Settings { 0, 0, group1 + 1, group1, 0, 0, 0, 0 },
                                  ChokeGroups::Settings { 0, 0, 0, group1, 0, 0, 0, 0 } })
    {
        p->setChokeSettings (settings);
        p->prepareToPlay (rate, block);
        const auto mixed = render (*p, { { 0, 41 }, { second, 40 }, { second + 3000, 41 } }, length);
        p->prepareToPlay (rate, block);
        const auto without = render (*p, { { second, 40 }, { second + 3000, 41 } }, length);
        EXPECT_GT (maxAbs (difference (mixed, without), second + 2 * fade, second + 3000), 0.01f);
    }
}

TEST (ChokeGroups, TheInstrumentMenuSetsATracksChoke)
{
    UserKitStore::settingsOptions().getDefaultFile().deleteFile();
    MultiOutSynth p;

    juce::PopupMenu::Item* choke = nullptr;

    for (juce::PopupMenu::MenuItemIterator it (p.instrumentMenu); it.next();)
        choke = &it.getItem();

    ASSERT_NE (choke, nullptr);
    EXPECT_EQ (choke->text, "Choke");
    ASSERT_NE (choke->subMenu, nullptr);

    juce::StringArray names;
    std::vector<int> ids;

    for (juce::PopupMenu::MenuItemIterator it (*choke->subMenu); it.next();)
    {
        names.add (it.getItem().text);
        ids.push_back (it.getItem().itemID);
    }

    EXPECT_EQ (names, juce::StringArray ({ "Off", "Self", "Group 1", "Group 2", "Group 3", "Group 4" }));
    EXPECT_EQ (ids, (std::vector<int> { 1001, 1002, 1003, 1004, 1005, 1006 }));

    // Track 6 chooses Group 3; its menu then shows that setting ticked, and its instrument stays.
    p.showMenu = [] (juce::PopupMenu&) { return ChokeGroups::menuIdFor (ChokeGroups::firstGroup + 2); };
    p.openButtonClicked (6);
    EXPECT_EQ (p.trackChoke[5].load(), ChokeGroups::firstGroup + 2);
    EXPECT_EQ (p.trackCode[5], "Shaker");

    std::vector<bool> ticked;
    p.showMenu = [&] (juce::PopupMenu& menu) {
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            if (ChokeGroups::settingForMenuId (it.getItem().itemID) >= 0)
                ticked.push_back (it.getItem().isTicked);

        return 0;
    };
    p.openButtonClicked (6);
    EXPECT_EQ (ticked, (std::vector<bool> { false, false, false, false, true, false }));
}

TEST (ChokeGroups, SessionsAndUserKitsKeepTheSettingsAndOlderOnesGetTheDefaults)
{
    UserKitStore::settingsOptions().getDefaultFile().deleteFile();

    // A session saved before chokes existed: the "Bossa Nova" instruments, no choke attributes.
    const auto fixture = juce::File (VORNALTO_SOURCE_DIR).getChildFile ("tests/fixtures/session-before-choke.bin");
    juce::MemoryBlock old;
    ASSERT_TRUE (fixture.loadFileAsData (old));
    ASSERT_FALSE (old.toString().contains ("choke"));

    {
        MultiOutSynth p;
        p.setChokeSettings ({ 1, 1, 1, 1, 1, 1, 1, 1 });
        p.setStateInformation (old.getData(), (int) old.getSize());
        EXPECT_EQ (p.trackCode[3], "OpenH");
        EXPECT_EQ (p.chokeSettings(), (ChokeGroups::Settings { 0, 0, 2, 2, 0, 0, 0, 0 }));

        // Saved and restored: the settings come back as they were, attributes after the old ones.
        p.setChokeSettings ({ 1, 0, 3, 3, 5, 0, 0, 1 });
        juce::MemoryBlock state;
        p.getStateInformation (state);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
        ASSERT_NE (xml, nullptr);
        juce::StringArray names;

        for (int i = 0; i < xml->getNumAttributes(); ++i)
            names.add (xml->getAttributeName (i));

        EXPECT_EQ (names.indexOf ("inst0"), 0);
        EXPECT_GT (names.indexOf ("choke0"), names.indexOf ("disKit"));
        EXPECT_EQ (names.indexOf ("choke7"), names.indexOf ("choke0") + 7);

        MultiOutSynth q;
        q.setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_EQ (q.chokeSettings(), (ChokeGroups::Settings { 1, 0, 3, 3, 5, 0, 0, 1 }));
    }

    // A settings file written before chokes existed: its kit gets its instruments' defaults.
    const auto settingsFile = UserKitStore::settingsOptions().getDefaultFile();
    settingsFile.getParentDirectory().createDirectory();
    ASSERT_TRUE (juce::File (VORNALTO_SOURCE_DIR).getChildFile ("tests/fixtures/settings-before-choke.settings").copyFileTo (settingsFile));

    {
        MultiOutSynth p;
        p.showMenu = [] (juce::PopupMenu&) { return 1; };
        p.getKits();
        EXPECT_EQ (p.kitNameLabel->getText(), "Old Bossa");
        EXPECT_EQ (p.trackCode[2], "HiHat");
        EXPECT_EQ (p.kitKey[2], 42);
        EXPECT_EQ (p.chokeSettings(), (ChokeGroups::Settings { 0, 0, 2, 2, 0, 0, 0, 0 }));

        // A kit saved now keeps its settings, and the old kit's keys are untouched.
        p.setChokeSettings ({ 0, 1, 4, 2, 0, 0, 5, 0 });
        p.kitNameEditor->setText ("New", false);
        p.savingKits();
    }

    {
        MultiOutSynth p;
        p.showMenu = [] (juce::PopupMenu&) { return 2; };
        p.getKits();
        EXPECT_EQ (p.kitNameLabel->getText(), "New");
        EXPECT_EQ (p.chokeSettings(), (ChokeGroups::Settings { 0, 1, 4, 2, 0, 0, 5, 0 }));

        p.showMenu = [] (juce::PopupMenu&) { return 1; };
        p.getKits();
        EXPECT_EQ (p.kitKey[2], 42);
        EXPECT_EQ (p.chokeSettings(), (ChokeGroups::Settings { 0, 0, 2, 2, 0, 0, 0, 0 }));
    }
}

//==============================================================================
TEST (TrackBuses, TheMainBusComesFirstAndTheTrackBusesWaitForTheHost)
{
    UserKitStore::settingsOptions().getDefaultFile().deleteFile();
    MultiOutSynth p;

    ASSERT_EQ (p.getBusCount (false), 9);
    EXPECT_EQ (p.getBusCount (true), 0);
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output #1");
    EXPECT_TRUE (p.getBus (false, 0)->isEnabled());
    EXPECT_EQ (p.getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());

    for (int b = 1; b < 9; ++b)
    {
        EXPECT_EQ (p.getBus (false, b)->getName(), "Track " + juce::String (b));
        EXPECT_FALSE (p.getBus (false, b)->isEnabled());
        EXPECT_FALSE (p.getBus (false, b)->isEnabledByDefault());
        EXPECT_EQ (p.getBus (false, b)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    }

    EXPECT_EQ (p.getTotalNumOutputChannels(), 2);

    // What a host may ask for, and what it may not.
    const auto stereo = juce::AudioChannelSet::stereo(), mono = juce::AudioChannelSet::mono(), none = juce::AudioChannelSet::disabled();
    const auto layout = [&] (juce::AudioChannelSet main, std::initializer_list<int> enabled, juce::AudioChannelSet trackSet) {
        juce::AudioProcessor::BusesLayout l;
        l.outputBuses.add (main);

        for (int t = 1; t <= 8; ++t)
            l.outputBuses.add (std::find (enabled.begin(), enabled.end(), t) != enabled.end() ? trackSet : none);

        return l;
    };

    EXPECT_TRUE (p.checkBusesLayoutSupported (layout (stereo, {}, stereo)));
    EXPECT_TRUE (p.checkBusesLayoutSupported (layout (stereo, { 2, 5 }, stereo)));
    EXPECT_TRUE (p.checkBusesLayoutSupported (layout (stereo, { 1, 2, 3, 4, 5, 6, 7, 8 }, stereo)));
    EXPECT_FALSE (p.checkBusesLayoutSupported (layout (mono, {}, stereo)));
    EXPECT_FALSE (p.checkBusesLayoutSupported (layout (none, { 1 }, stereo)));
    EXPECT_FALSE (p.checkBusesLayoutSupported (layout (stereo, { 3 }, mono)));
    EXPECT_FALSE (p.checkBusesLayoutSupported (layout (stereo, { 3 }, juce::AudioChannelSet::create5point1())));

    auto withInput = layout (stereo, {}, stereo);
    withInput.inputBuses.add (stereo);
    EXPECT_FALSE (TrackBuses::isLayoutSupported (withInput));

    const auto routing = TrackBuses::routingFor (layout (stereo, { 2, 5 }, stereo));
    EXPECT_EQ (routing.firstChannel, (std::array<int, 8> { -1, 2, -1, -1, 4, -1, -1, -1 }));

    // A player that knows only channel counts (the Standalone app) gets the main bus: it asks
    // for a device's eight outputs on the main bus, is refused, and sets up two.
    ASSERT_TRUE (p.setBusesLayout (layout (stereo, { 1, 8 }, stereo)));
    EXPECT_FALSE (p.checkBusesLayoutSupported (layout (juce::AudioChannelSet::discreteChannels (8), {}, stereo)));
    p.setPlayConfigDetails (0, 2, rate, block);
    EXPECT_EQ (p.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (p.getBusesLayout(), layout (stereo, {}, stereo));
}

TEST (TrackBuses, AnEnabledBusTakesItsTrackOutOfTheMainMixAtTheMasterLevel)
{
    const std::vector<Hit> groove { { 10, 36 }, { 500, 38 }, { 1000, 40 }, { 1500, 41 }, { 2000, 43 }, { 2500, 45 }, { 3000, 47 }, { 3500, 48 } };
    const int length = 24000;
    const std::initializer_list<int> trackLayouts[] { {}, { 2, 5 }, { 1, 2, 3, 4, 5, 6, 7, 8 } };

    // Today's output: every track in the main mix (pans differ, track 4 runs through effects).
    UserKitStore::settingsOptions().getDefaultFile().deleteFile();
    MultiOutSynth reference;
    reference.prepareToPlay (rate, block);
    const auto mainOnly = render (reference, groove, length);

    for (const auto& enabled : trackLayouts)
    {
        MultiOutSynth p;
        auto layout = p.getBusesLayout();

        for (const auto t : enabled)
            layout.outputBuses.getReference (t) = juce::AudioChannelSet::stereo();

        ASSERT_TRUE (p.setBusesLayout (layout));
        EXPECT_EQ (p.getTotalNumOutputChannels(), 2 + 2 * (int) enabled.size());

        for (const float level : { 1.0f, 0.5f })
        {
            p.valueTreeState.getParameter ("level")->setValueNotifyingHost (p.valueTreeState.getParameter ("level")->convertTo0to1 (level));
            p.valueTreeState.getParameter ("ef4")->setValueNotifyingHost (1.0f);
            p.valueTreeState.getParameter ("rev")->setValueNotifyingHost (1.0f);
            reference.valueTreeState.getParameter ("level")->setValueNotifyingHost (reference.valueTreeState.getParameter ("level")->convertTo0to1 (level));
            reference.valueTreeState.getParameter ("ef4")->setValueNotifyingHost (1.0f);
            reference.valueTreeState.getParameter ("rev")->setValueNotifyingHost (1.0f);
            p.prepareToPlay (rate, block);
            const auto out = render (p, groove, length);

            if (enabled.size() == 0)
            {
                reference.prepareToPlay (rate, block);
                const auto today = render (reference, groove, length);
                EXPECT_TRUE (sameSamples (out, 0, today, 0, 0, length) && sameSamples (out, 1, today, 1, 0, length));
            }

            // Each enabled bus carries exactly what its track alone puts into the main mix; the
            // main mix carries exactly the other tracks.
            for (int t = 0; t < 8; ++t)
            {
                const auto onBus = std::find (enabled.begin(), enabled.end(), t + 1) != enabled.end();

                if (! onBus)
                    continue;

                const auto channel = TrackBuses::routingFor (p.getBusesLayout()).firstChannel[(size_t) t];
                ASSERT_GE (channel, 2);

                for (int other = 0; other < 8; ++other)
                    reference.params.muteOn[other].store (other != t);

                reference.prepareToPlay (rate, block);
                const auto alone = render (reference, groove, length);
                EXPECT_GT (maxAbs (alone, 0, length), 0.001f) << t;
                EXPECT_TRUE (sameSamples (out, channel, alone, 0, 0, length) && sameSamples (out, channel + 1, alone, 1, 0, length)) << "track " << t + 1;

                for (auto& m : reference.params.muteOn)
                    m.store (false);
            }

            for (int t = 0; t < 8; ++t)
                reference.params.muteOn[t].store (std::find (enabled.begin(), enabled.end(), t + 1) != enabled.end());

            reference.prepareToPlay (rate, block);
            const auto others = render (reference, groove, length);
            EXPECT_TRUE (sameSamples (out, 0, others, 0, 0, length) && sameSamples (out, 1, others, 1, 0, length));

            for (auto& m : reference.params.muteOn)
                m.store (false);
        }
    }

    // The master level scales every bus: half the level is half of every sample.
    MultiOutSynth p;
    auto all = p.getBusesLayout();

    for (int b = 1; b < 9; ++b)
        all.outputBuses.getReference (b) = juce::AudioChannelSet::stereo();

    ASSERT_TRUE (p.setBusesLayout (all));
    auto* level = p.valueTreeState.getParameter ("level");
    level->setValueNotifyingHost (level->convertTo0to1 (1.0f));
    p.prepareToPlay (rate, block);
    const auto full = render (p, groove, length);
    level->setValueNotifyingHost (level->convertTo0to1 (0.5f));
    p.prepareToPlay (rate, block);
    const auto half = render (p, groove, length);

    for (int c = 2; c < 18; ++c)
    {
        EXPECT_GT (full.getMagnitude (c, 0, length), 0.001f) << c;

        for (int i = 0; i < length; ++i)
            ASSERT_EQ (half.getSample (c, i), full.getSample (c, i) * 0.5f) << c << ", " << i;
    }
}
