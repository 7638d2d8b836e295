// Audio renders on its own thread while the message thread changes everything a user or a
// host can change, as fast as it can. Run under the thread sanitizer by scripts/sanitize.sh.

#include "Main.h"
#include "core/Menus.h"
#include "core/MidiRewrite.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <random>
#include <thread>

namespace
{
// Seconds to keep at it: VORNALTO_STRESS_SECONDS, or a short run by default.
double stressSeconds()
{
    const auto* text = std::getenv ("VORNALTO_STRESS_SECONDS");
    return text != nullptr ? juce::jlimit (0.1, 3600.0, std::atof (text)) : 2.0;
}

struct AudioThread
{
    explicit AudioThread (MultiOutSynth& p, bool prepareAgain = false) : processor (p), reprepare (prepareAgain), thread ([this] { run(); }) {}

    ~AudioThread() { stop(); }

    void stop()
    {
        running = false;

        if (thread.joinable())
            thread.join();
    }

    void run()
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        midi.ensureSize (reservedMidiBytes);
        std::size_t count = 0;

        for (int b = 0; running.load(); ++b)
        {
            // A Standalone prepares again on its audio thread when the device changes rate.
            if (reprepare && b % 97 == 96)
                processor.prepareToPlay (b % 2 == 0 ? 44100.0 : 48000.0, 256);

            midi.clear();

            for (int k = 0; k < 6; ++k)
                midi.addEvent (juce::MidiMessage::noteOn (1, 36 + (b * 5 + k * 7) % 48, (juce::uint8) (1 + (b + k) % 127)), (k * 41) % 256);

            {
                AllocationCounter::Scope counting (count);
                processor.processBlock (buffer, midi);
            }

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    if (! std::isfinite (buffer.getSample (c, i)))
                        ++nonFinite;

            ++blocks;
        }

        allocations = count;
    }

    MultiOutSynth& processor;
    bool reprepare = false;
    std::atomic<bool> running { true };
    std::atomic<long> blocks { 0 };
    std::atomic<long> nonFinite { 0 };
    std::atomic<std::size_t> allocations { 0 };
    std::thread thread;
};
} // namespace

TEST (Concurrency, EverythingChangesWhileAudioRendersAndTheLastChangeWins)
{
    UserKitStore::settingsOptions().getDefaultFile().deleteFile();
    // An instance as hosts get it: the loader thread hands sounds over while all this goes on.
    MultiOutSynth p { TrackSounds::Loading::inBackground };
    p.prepareToPlay (48000.0, 256);

    // Two sessions to restore, made before the audio starts.
    juce::MemoryBlock sessions[2];
    for (int i = 0; i < 2; ++i)
    {
        MultiOutSynth source { TrackSounds::Loading::inBackground };
        source.applyFactoryKit (5 + i * 8);
        source.kitKey[3] = 60 + i;
        source.updateReader4();
        source.valueTreeState.getParameter ("vol4")->setValueNotifyingHost (0.25f + 0.5f * (float) i);
        source.getStateInformation (sessions[i]);
    }

    std::mt19937 random (1234);
    auto pick = [&random] (int n) { return (int) (random() % (unsigned) n); };
    const auto& params = p.getParameters();
    long operations = 0;
    int menuAnswer = 0;
    p.showMenu = [&menuAnswer] (juce::PopupMenu&) { return menuAnswer; };

    // Custom files to swap in: two of them, written before the audio starts.
    juce::TemporaryFile folder ("vornalto-stress");
    folder.getFile().createDirectory();
    juce::File customFiles[2];

    for (int i = 0; i < 2; ++i)
    {
        customFiles[i] = folder.getFile().getChildFile ("custom" + juce::String (i) + ".wav");
        juce::AudioBuffer<float> tone (1, 4000 + 3000 * i);

        for (int n = 0; n < tone.getNumSamples(); ++n)
            tone.setSample (0, n, 0.4f * std::sin ((float) n * 0.03f * (float) (i + 1)));

        auto out = customFiles[i].createOutputStream();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (out.get(), 22050.0 * (i + 1), 1, 16, {}, 0));
        out.release();
        writer->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples());
    }

    p.chooseCustomFile = [&] (const auto&) { return customFiles[pick (2)]; };

    AudioThread audio (p, true);
    const auto start = std::chrono::steady_clock::now();
    const auto seconds = stressSeconds();

    while (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count() < seconds)
    {
        switch (pick (9))
        {
            case 7:
                menuAnswer = Menus::loadCustomId;
                p.openButtonClicked (1 + pick (8));
                break;
            case 8:
                p.setKeepInSession (1 + pick (8), pick (2) == 0);
                break;
            case 0: p.applyFactoryKit (1 + pick (16)); break;
            case 1:
                menuAnswer = InstrumentCatalogue::instruments[(size_t) pick (62)].menuId;
                p.openButtonClicked (1 + pick (8));
                break;
            case 2:
                menuAnswer = 1 + pick (49);
                p.openKeyClicked (1 + pick (8));
                break;
            case 3:
            {
                const auto& session = sessions[pick (2)];
                p.setStateInformation (session.getData(), (int) session.getSize());
                break;
            }
            case 4:
                p.kitNameEditor->setText ("Stress " + juce::String (operations));
                p.savingKits();
                break;
            case 5:
                menuAnswer = 1;
                if (pick (2) == 0)
                    p.getKits();
                else
                    p.deleteKit();
                break;
            default:
                for (int i = 0; i < 8; ++i)
                    params[pick (params.size())]->setValueNotifyingHost ((float) pick (1001) / 1000.0f);
                break;
        }

        ++operations;
    }

    // The last change applied is a session restore; what is there now must be exactly it.
    p.setStateInformation (sessions[1].getData(), (int) sessions[1].getSize());
    ++operations;
    const auto elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    audio.stop();
    p.waitUntilSoundsReady(); // the audio thread may have prepared it for another rate last

    std::printf ("\n[concurrency] %ld operations in %.2f s (%.0f per second) while %ld blocks rendered\n",
                 operations, elapsed, (double) operations / elapsed, audio.blocks.load());

    MultiOutSynth expected { TrackSounds::Loading::inBackground };
    expected.setStateInformation (sessions[1].getData(), (int) sessions[1].getSize());
    expected.waitUntilSoundsReady();

    for (int t = 0; t < 8; ++t)
    {
        EXPECT_EQ (p.trackCode[t], expected.trackCode[t]);
        EXPECT_EQ (p.kitKey[t], expected.kitKey[t]);
        EXPECT_EQ (p.trackKey[t].load(), expected.kitKey[t]);
        EXPECT_TRUE (p.trackSound[t]->appliesToNote (expected.kitKey[t]));
        EXPECT_EQ (p.instrumentButtons[t]->getButtonText(), expected.trackCode[t]);
    }

    EXPECT_EQ (p.kitNameLabel->getText(), expected.kitNameLabel->getText());

    for (int i = 0; i < params.size(); ++i)
        EXPECT_EQ (params[i]->getValue(), expected.getParameters()[i]->getValue()) << i;

    EXPECT_GT (audio.blocks.load(), 10);
    EXPECT_EQ (audio.nonFinite.load(), 0);

    if (AllocationCounter::available)
    {
        EXPECT_EQ (audio.allocations.load(), 0u);
    }

    UserKitStore::settingsOptions().getDefaultFile().deleteFile();
    folder.getFile().deleteRecursively();
}

TEST (Concurrency, AHostRestoresOnItsOwnThreadWhileTheWindowReadsCodesNamesAndMenus)
{
    UserKitStore::settingsOptions().getDefaultFile().deleteFile();
    juce::MemoryBlock sessions[2];

    for (int i = 0; i < 2; ++i)
    {
        MultiOutSynth source;
        source.applyFactoryKit (3 + i * 9);
        source.modify ([&] { source.kitKey[2] = 70 + i; });
        source.updateReader3();
        source.getStateInformation (sessions[i]);
    }

    MultiOutSynth p;
    p.prepareToPlay (44100.0, 256);
    p.showMenu = [] (juce::PopupMenu&) { return 0; }; // every menu opened is dismissed
    p.trackNameLabel.get();                           // the window's label exists
    const auto first = p.read();

    // What a snapshot may be: the table as made, or one of the sessions, never part of one.
    std::vector<MultiOutSynth::TrackTable> whole { first };

    for (const auto& session : sessions)
    {
        MultiOutSynth restored;
        restored.setStateInformation (session.getData(), (int) session.getSize());
        whole.push_back (restored.read());
    }

    const auto sameRows = [] (const MultiOutSynth::TrackTable& a, const MultiOutSynth::TrackTable& b) {
        return std::equal (a.begin(), a.end(), b.begin(), [] (const auto& x, const auto& y) { return x.code == y.code && x.key == y.key; });
    };

    std::atomic<bool> running { true };
    std::atomic<long> restores { 0 };
    std::thread host ([&] {
        for (int i = 0; running.load(); ++i, ++restores)
            p.setStateInformation (sessions[i % 2].getData(), (int) sessions[i % 2].getSize());
    });

    AudioThread audio (p);
    const auto start = std::chrono::steady_clock::now();
    long reads = 0, torn = 0;

    while (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count() < stressSeconds() || restores.load() < 20)
    {
        const auto table = p.read();
        torn += std::none_of (whole.begin(), whole.end(), [&] (const auto& w) { return sameRows (w, table); }) ? 1 : 0;
        const auto assignment = p.currentAssignment();
        juce::String seen;

        for (int t = 0; t < MultiOutSynth::numTracks; ++t)
        {
            seen += p.instrumentNameOf (t) + assignment.codes[(size_t) t]; // the tooltip's and the button's texts
            p.showTrackName (t);
            p.isCustomTrack (t);
            p.isMissingTrack (t);
        }

        p.openButtonClicked (1 + (int) (reads % 8)); // the instrument menu, built from the track's state
        p.openKeyClicked (1 + (int) (reads % 8));
        p.refreshDisplay();
        reads += seen.isNotEmpty() ? 1 : 0;
    }

    running = false;
    host.join();
    audio.stop();
    std::printf ("\n[concurrency] %ld restores on the host's thread while the window read the tracks %ld times\n", restores.load(), reads);

    EXPECT_EQ (torn, 0);
    EXPECT_GT (restores.load(), 0);
    EXPECT_EQ (audio.nonFinite.load(), 0);

    if (AllocationCounter::available)
    {
        EXPECT_EQ (audio.allocations.load(), 0u);
    }

    UserKitStore::settingsOptions().getDefaultFile().deleteFile();
}

namespace
{
// A sound that, when it is freed, asks another thread whether the render lock is free.
struct LockProbeSound : juce::SynthesiserSound
{
    LockProbeSound (const juce::CriticalSection& l, std::atomic<int>& f, std::atomic<int>& u) : lock (l), freedFree (f), freedUnderLock (u) {}

    ~LockProbeSound() override
    {
        const auto free = std::async (std::launch::async, [this] {
                              if (! lock.tryEnter())
                                  return false;
                              lock.exit();
                              return true;
                          }).get();
        ++(free ? freedFree : freedUnderLock);
    }

    bool appliesToNote (int) override { return true; }
    bool appliesToChannel (int) override { return true; }

    const juce::CriticalSection& lock;
    std::atomic<int>&freedFree, &freedUnderLock;
};
} // namespace

TEST (RealTime, ASoundSwapFreesNothingWhileItHoldsTheLockTheRenderTakes)
{
    TrackSynthesiser synth;
    std::atomic<int> freedFree { 0 }, freedUnderLock { 0 };

    // Each swap drops the last reference to the sound before it.
    for (int i = 0; i < 3; ++i)
        synth.replaceSound (new LockProbeSound (synth.renderLock(), freedFree, freedUnderLock));

    synth.replaceSound (nullptr);

    EXPECT_EQ (freedUnderLock.load(), 0);
    EXPECT_EQ (freedFree.load(), 3);
}
