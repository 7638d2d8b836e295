// Instances whose built-in recordings are decoded by the process's loader thread: until they
// arrive a track plays nothing, and from then on the instance plays exactly what an instance that
// decoded everything when it was made plays. An instance may go at any point of its loading.

#include "Main.h"
#include "support/AllocationCounter.h"
#include "support/SameAudio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace
{
constexpr double rate = 44100.0; // not the recordings' own: their resampled copies are loaded too
constexpr int block = 256;

// Holds the loader thread up: every request made while it is closed waits behind it.
struct LoaderGate
{
    LoaderGate()
    {
        loader->request (client, "(gate)", 0.0);
        EXPECT_TRUE (entered.wait (10000)); // the loader thread is inside the gate
    }

    ~LoaderGate() { open.signal(); }

    juce::SharedResourcePointer<SoundLoader> loader;
    juce::WaitableEvent entered, open;
    SoundLoader::Client client { [this] (const juce::String&, double) {
                                    entered.signal();
                                    open.wait (-1);
                                    return false;
                                },
                                 [] (const juce::String&, double, const LayeredSamples&) {} };
};

// Lets go of every decoded recording that no instance plays, so the next instance must load its own.
void emptyLibrary()
{
    juce::SharedResourcePointer<BuiltInLibrary> library;
    library->releaseUnused();
}

// Every default key at a few velocities, some at once, over half a second; `allocations` counts
// the render's heap use.
juce::AudioBuffer<float> renderHits (MultiOutSynth& p, std::size_t& allocations)
{
    const int keys[] { 36, 38, 40, 41, 43, 45, 47, 48 };
    const auto total = (int) (0.5 * rate);
    juce::AudioBuffer<float> out (2, total), buffer (2, block);
    juce::MidiBuffer events, midi;
    midi.ensureSize (4096);

    for (int i = 0; i < 24; ++i)
        events.addEvent (juce::MidiMessage::noteOn (1, keys[i % 8], (juce::uint8) (20 + 13 * i % 107)), (i * 877) % (total - 1));

    for (int start = 0; start < total; start += block)
    {
        const auto n = juce::jmin (block, total - start);
        buffer.setSize (2, n, false, false, true);
        midi.clear();
        midi.addEvents (events, start, n, -start);

        {
            AllocationCounter::Scope counting (allocations);
            p.processBlock (buffer, midi);
        }

        for (int c = 0; c < 2; ++c)
            out.copyFrom (c, start, buffer, c, 0, n);
    }

    return out;
}

juce::AudioBuffer<float> renderHits (MultiOutSynth& p)
{
    std::size_t allocations = 0;
    return renderHits (p, allocations);
}

// What an instance that decoded its recordings as it was made plays.
juce::AudioBuffer<float> referenceRender()
{
    MultiOutSynth p;
    p.prepareToPlay (rate, block);
    return renderHits (p);
}

bool waitUntilReady (const MultiOutSynth& p)
{
    for (int ms = 0; ms < 60000 && ! p.areSoundsReady(); ++ms)
        juce::Thread::sleep (1);

    return p.areSoundsReady();
}
} // namespace

TEST (BackgroundLoading, AnInstancePlaysNothingUntilItsSoundsArriveThenWhatItAlwaysPlayed)
{
    const auto reference = referenceRender();
    ASSERT_GT (reference.getMagnitude (0, reference.getNumSamples()), 0.01f);

    // Another kit, as a kit change gives it and as a session restores it.
    juce::AudioBuffer<float> kitReference;
    juce::MemoryBlock session;

    {
        MultiOutSynth decoded;
        decoded.prepareToPlay (rate, block);
        decoded.applyFactoryKit (9);
        decoded.getStateInformation (session);
        kitReference = renderHits (decoded);
    }

    // Made and prepared while the loader is held up: every track waits, and a real-time render
    // plays silence, allocating nothing and waiting for nothing.
    {
        emptyLibrary();
        auto gate = std::make_unique<LoaderGate>();
        MultiOutSynth p { TrackSounds::Loading::inBackground };
        p.prepareToPlay (rate, block);
        EXPECT_FALSE (p.areSoundsReady());

        std::size_t allocations = 0;
        const auto early = renderHits (p, allocations);
        EXPECT_EQ (early.getMagnitude (0, early.getNumSamples()), 0.0f);

        if (AllocationCounter::available)
        {
            EXPECT_EQ (allocations, 0u);
        }

        // The loader hands the recordings over by itself; played from the start, they sound as
        // they always did.
        gate.reset();
        ASSERT_TRUE (waitUntilReady (p));
        p.prepareToPlay (rate, block);
        EXPECT_TRUE (identical (renderHits (p), reference));
    }

    // Without the loader: waiting decodes on the waiting thread, and so does an offline
    // render's first block.
    for (const bool offline : { false, true })
    {
        emptyLibrary();
        const LoaderGate gate;
        MultiOutSynth p { TrackSounds::Loading::inBackground };
        p.setNonRealtime (offline);
        p.prepareToPlay (rate, block);
        EXPECT_FALSE (p.areSoundsReady());

        if (! offline)
            p.waitUntilSoundsReady();

        EXPECT_TRUE (identical (renderHits (p), reference)) << (offline ? "offline" : "waited");
        EXPECT_TRUE (p.areSoundsReady());
    }

    // A kit change and a restore load the same way, and end where a decoding instance ends.
    {
        emptyLibrary();
        MultiOutSynth p { TrackSounds::Loading::inBackground };
        p.prepareToPlay (rate, block);
        p.applyFactoryKit (9);
        p.waitUntilSoundsReady();
        EXPECT_TRUE (identical (renderHits (p), kitReference));

        emptyLibrary();
        MultiOutSynth restored { TrackSounds::Loading::inBackground };
        restored.setStateInformation (session.getData(), (int) session.getSize());
        restored.prepareToPlay (rate, block);
        ASSERT_TRUE (waitUntilReady (restored));
        EXPECT_TRUE (identical (renderHits (restored), kitReference));
    }
}

TEST (BackgroundLoading, AnInstanceCanGoWhileItsSoundsAreQueuedOrBeingDecoded)
{
    // Gone while its requests wait in the queue: the loader skips them.
    {
        emptyLibrary();
        const LoaderGate gate;

        for (int i = 0; i < 3; ++i)
        {
            MultiOutSynth p { TrackSounds::Loading::inBackground };
            p.prepareToPlay (rate, block);
            p.applyFactoryKit (1 + 5 * i);
        }
    }

    // Gone at any moment of decoding or handing over.
    std::mt19937 random (7);

    for (int i = 0; i < 12; ++i)
    {
        emptyLibrary();
        MultiOutSynth p { TrackSounds::Loading::inBackground };
        p.applyFactoryKit (1 + (int) (random() % 16));
        juce::Thread::sleep ((int) (random() % 25));
    }

    // The loader still serves whoever comes next.
    MultiOutSynth p { TrackSounds::Loading::inBackground };
    p.prepareToPlay (rate, block);
    EXPECT_TRUE (waitUntilReady (p));
}

TEST (BackgroundLoading, WhileANewInstrumentLoadsTheOldSoundAnswersOnlyItsOwnKeyUnderTheTracksRules)
{
    emptyLibrary();
    MultiOutSynth p { TrackSounds::Loading::inBackground };
    p.prepareToPlay (rate, block);
    ASSERT_TRUE (waitUntilReady (p));

    // Every track muted: whatever a track plays, nothing may sound.
    for (int t = 1; t <= 8; ++t)
        p.valueTreeState.getParameter ("ismu" + juce::String (t))->setValueNotifyingHost (1.0f);

    const auto oldKey = p.trackKey[0].load(), newKey = 60;
    const auto oldCode = p.read()[0].code;
    const auto* other = &InstrumentCatalogue::instruments[0];

    for (const auto& instrument : InstrumentCatalogue::instruments)
        if (oldCode != instrument.code && std::none_of (std::begin (p.trackCode), std::end (p.trackCode), [&] (const auto& c) { return c == instrument.code; }))
            other = &instrument;

    const auto render = [&p] (std::initializer_list<int> keys) {
        juce::AudioBuffer<float> buffer (2, block);
        float peak = 0.0f;

        for (int b = 0; b < 40; ++b)
        {
            juce::MidiBuffer midi;

            if (b % 10 == 0)
                for (const auto key : keys)
                    midi.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 127), 17);

            p.processBlock (buffer, midi);
            peak = juce::jmax (peak, buffer.getMagnitude (0, block));
        }

        return peak;
    };

    {
        // Track 1 gets another instrument and another key while its recordings cannot arrive.
        const LoaderGate gate;
        int menuAnswer = other->menuId;
        p.showMenu = [&menuAnswer] (juce::PopupMenu&) { return menuAnswer; };
        p.openButtonClicked (1);
        p.pendingKey = newKey;
        p.keyMenuTrack = 1;
        p.changenote();
        ASSERT_FALSE (p.areSoundsReady());

        EXPECT_EQ (render ({ oldKey, newKey }), 0.0f);
    }

    // Once the new sound is there it answers the new key, and the old key is silent.
    ASSERT_TRUE (waitUntilReady (p));
    EXPECT_EQ (render ({ oldKey, newKey }), 0.0f);
    p.valueTreeState.getParameter ("ismu1")->setValueNotifyingHost (0.0f);
    EXPECT_EQ (render ({ oldKey }), 0.0f);
    EXPECT_GT (render ({ newKey }), 0.001f);
}

// The loader runs at a lower priority than the threads that make and restore instances: asking
// whether a recording is still wanted must not need the track table's lock, or a thread holding
// that lock (a rebuild, a restore) would keep the loader from decoding, and a loader preempted
// while holding it would keep that thread waiting.
TEST (BackgroundLoading, TheLoaderDecodesWhileTheTrackTableIsLocked)
{
    constexpr double oddRate = 39111.0; // asked for by no other test
    MultiOutSynth p { TrackSounds::Loading::inBackground };
    const auto* instrument = InstrumentCatalogue::findByCode (p.read()[0].code);
    ASSERT_NE (instrument, nullptr);

    juce::SharedResourcePointer<BuiltInLibrary> library;
    p.prepareToPlay (oddRate, block);
    auto decodedMeanwhile = false;

    p.modify ([&] {
        for (int waited = 0; waited < 10000 && ! decodedMeanwhile; waited += 5)
        {
            decodedMeanwhile = library->find (instrument->file, oddRate).isValid();
            juce::Thread::sleep (5);
        }
    });

    EXPECT_TRUE (decodedMeanwhile);
    EXPECT_TRUE (waitUntilReady (p));
}
