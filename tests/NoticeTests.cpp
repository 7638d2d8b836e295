// What the user should know reaches them without the processor opening a window: it queues
// the message, the open window (or the renderer) shows it. A host that never opens the window
// never makes the framework's display machinery, even when a session it restores names files
// that are not there.

#include "Main.h"
#include "core/Notices.h"
#include "support/DisplayProbe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

TEST (Notices, KeepTheirOrderAndATopicKeepsOnlyItsLatestUntilTaken)
{
    Notices n;
    n.post ("first");
    n.post ("restore 1", "restore");
    n.post ("second");
    n.post ("restore 2", "restore"); // a second restore before anyone looked: its list alone
    EXPECT_EQ (n.takeAll(), juce::StringArray ({ "first", "second", "restore 2" }));
    EXPECT_TRUE (n.isEmpty());

    n.post ("restore 3", "restore");
    n.post ({}, "restore"); // a restore with nothing to say withdraws the last one's
    n.post ({});
    EXPECT_TRUE (n.isEmpty());

    // Posted from other threads while this one takes them: none is lost, and the listener
    // hears of them on the message thread.
    struct Counter : Notices::Listener
    {
        void noticesPosted() override { ++calls; }
        int calls = 0;
    } listener;

    n.addListener (&listener);
    std::atomic<bool> done { false };
    std::vector<std::thread> posters;

    for (int t = 0; t < 3; ++t)
        posters.emplace_back ([&n, t] {
            for (int i = 0; i < 500; ++i)
                n.post (juce::String (t) + ":" + juce::String (i));
        });

    juce::StringArray taken;

    std::thread taker ([&] {
        while (! done)
            taken.addArray (n.takeAll());
    });

    for (auto& p : posters)
        p.join();

    done = true;
    taker.join();
    taken.addArray (n.takeAll());
    EXPECT_EQ (taken.size(), 1500);

    for (int t = 0; t < 3; ++t) // each thread's messages in the order it posted them
        EXPECT_LT (taken.indexOf (juce::String (t) + ":10"), taken.indexOf (juce::String (t) + ":11"));

    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_GE (listener.calls, 1);
    n.removeListener (&listener);
}

namespace
{
// No display for the process while it lives: the framework's display code, had it been
// reached, would fail the way a host without one does.
struct NoDisplay
{
    NoDisplay()
    {
        if (const auto* d = std::getenv ("DISPLAY"))
            saved = d;

        unsetenv ("DISPLAY");
    }

    ~NoDisplay()
    {
        if (! saved.empty())
            setenv ("DISPLAY", saved.c_str(), 1);
    }

    std::string saved;
};

// A session as a host saved it, whose track 2 plays a custom file that is not there
// ("/home/user/Samples/Gone.wav"); restoring it once crashed hosts without a display.
juce::MemoryBlock missingFileSession()
{
    juce::MemoryBlock block;
    EXPECT_TRUE (juce::File (VORNALTO_SOURCE_DIR).getChildFile ("tests/fixtures/session-missing-custom-file.bin").loadFileAsData (block));
    return block;
}
} // namespace

TEST (Windowless, AHostThatNeverOpensTheWindowMakesNoDisplayMachinery)
{
    // Tests run one per process under CTest; run together, an earlier one may have opened a window.
    if (DisplayProbe::desktopWasMade() || DisplayProbe::x11WasLoaded())
        GTEST_SKIP() << "a window was made earlier in this process; run this test on its own";

    const NoDisplay noDisplay;
    const auto session = missingFileSession();
    juce::MemoryBlock saved;
    juce::StringArray told;

    {
        // Everything a host does without opening the window: make, kit, restore (a file is
        // missing), buses, prepare, render, save, release.
        MultiOutSynth p;
        p.applyFactoryKit (3);
        testing::internal::CaptureStdout(); // the processor's own diagnostic lines
        p.setStateInformation (session.getData(), (int) session.getSize());
        testing::internal::GetCapturedStdout();

        auto layout = p.getBusesLayout();
        layout.outputBuses.getReference (1) = juce::AudioChannelSet::stereo();
        EXPECT_TRUE (p.setBusesLayout (layout));

        p.setNonRealtime (true);
        p.prepareToPlay (48000.0, 256);
        juce::AudioBuffer<float> buffer (p.getTotalNumOutputChannels(), 256);
        juce::MidiBuffer midi;
        auto peak = 0.0f;

        for (int block = 0; block < 40; ++block)
        {
            midi.clear();

            if (block % 10 == 0)
                for (const auto key : p.defaultKey)
                    midi.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 100), 0);

            p.processBlock (buffer, midi);
            peak = juce::jmax (peak, buffer.getMagnitude (0, 0, buffer.getNumSamples()));
        }

        EXPECT_GT (peak, 0.01f);
        EXPECT_EQ (p.trackSound[1], nullptr); // the missing file's track stays silent
        p.getStateInformation (saved);
        p.releaseResources();
        told = p.notices.takeAll();
    }

    EXPECT_FALSE (DisplayProbe::desktopWasMade());
    EXPECT_FALSE (DisplayProbe::x11WasLoaded());

    // Nothing lost: the file's path and code go into the next save.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("path1"), "/home/user/Samples/Gone.wav");
    EXPECT_EQ (xml->getStringAttribute ("inst1"), "Gone");

    // What the window would say is kept for it: once, naming the track, the file and the cause.
    ASSERT_EQ (told.size(), 1);
    EXPECT_TRUE (told[0].contains ("Track 2: the sample file \"Gone.wav\" was not found (it was in /home/user/Samples)")) << told[0];
}
