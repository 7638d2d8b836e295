// Velocity layers and round-robin takes: which recording a hit plays, how the built-in files are
// grouped, and the render with an instrument of several layers and takes (from a small library
// made in memory).

#include "core/BuiltInLibrary.h"
#include "core/TakeChooser.h"
#include "core/TrackEngine.h"
#include "support/AllocationCounter.h"
#include "support/SameAudio.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace
{
constexpr double rate = 48000.0;
constexpr int layers = 3, takes = 4;
constexpr int hitLength = 64; // samples of each fixture take
constexpr int spacing = 128;  // between hits, so no two overlap

// Every fixture take starts with a marker of 0.5 followed by its number (1 to 12) / 32: the ratio
// of the first two output samples names the take whatever the gain and pan, and the first
// sample alone gives the level. Both values are exact in 16 bits.
juce::MemoryBlock fixtureFile (int number, bool flac)
{
    juce::AudioBuffer<float> audio (1, hitLength);
    audio.clear();
    audio.setSample (0, 0, 0.5f);
    audio.setSample (0, 1, (float) number / 32.0f);

    juce::MemoryBlock bytes;
    std::unique_ptr<juce::AudioFormat> format (flac ? (juce::AudioFormat*) new juce::FlacAudioFormat() : new juce::WavAudioFormat());
    auto stream = std::make_unique<juce::MemoryOutputStream> (bytes, false);
    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), rate, 1, 16, {}, 0));
    EXPECT_NE (writer, nullptr);
    stream.release(); // the writer owns it now
    writer->writeFromAudioSampleBuffer (audio, 0, hitLength);
    writer.reset();
    return bytes;
}

// A library whose surdo has three layers of four takes, the middle layer in FLAC. Take number =
// layer * 4 + take + 1, layers counted from 0.
struct FixtureLibrary
{
    FixtureLibrary()
    {
        for (int l = 0; l < layers; ++l)
            for (int t = 0; t < takes; ++t)
            {
                const bool flac = l == 1;
                names.push_back ("surdo/surdo-v" + std::to_string (l + 1) + "-t" + std::to_string (t + 1) + (flac ? ".flac" : ".wav"));
                bytes.push_back (fixtureFile (l * takes + t + 1, flac));
            }

        for (size_t i = 0; i < names.size(); ++i)
            files.push_back ({ names[i].c_str(), { bytes[i].getData(), (int) bytes[i].getSize() } });

        library = std::make_unique<BuiltInLibrary> (files.data(), (int) files.size());
        surdo = library->get ("surdo", rate);
    }

    std::vector<std::string> names;
    std::vector<juce::MemoryBlock> bytes;
    std::vector<NamedSampleFile> files;
    std::unique_ptr<BuiltInLibrary> library;
    LayeredSamples surdo;
};

constexpr int surdoKey = 36;

// An engine prepared for blocks of `block` samples whose first track plays `surdo` on surdoKey.
struct SurdoEngine
{
    SurdoEngine (const LayeredSamples& surdo, int block)
    {
        engine.prepare (rate, block);
        engine.synths[0].replaceSound (new TrackSound (surdo, surdoKey, engine.lastPitch[0]));
    }

    TrackEngine engine;
};

// Track t on key surdoKey + t, centred, at full volume but the first track's `volume`.
TrackEngine::Snapshot snapshot (float volume = 1.0f)
{
    TrackEngine::Snapshot s;

    for (int t = 0; t < TrackEngine::numTracks; ++t)
    {
        s.key[t] = surdoKey + t;
        s.volume[t] = 1.0f;
        s.pan[t] = 0.5f;
    }

    s.volume[0] = volume;
    return s;
}

// One surdo hit every `spacing` samples at each velocity, rendered in blocks of `block`.
juce::AudioBuffer<float> renderHits (TrackEngine& engine, const std::vector<int>& velocities, int block, float volume = 1.0f)
{
    const auto length = (int) velocities.size() * spacing;
    const auto s = snapshot (volume);
    juce::AudioBuffer<float> out (2, length), buffer (2, block);
    juce::MidiBuffer midi;

    for (int start = 0; start < length; start += block)
    {
        const auto n = juce::jmin (block, length - start);
        buffer.setSize (2, n, false, false, true);
        midi.clear();

        for (int h = 0; h < (int) velocities.size(); ++h)
            if (h * spacing >= start && h * spacing < start + n)
                midi.addEvent (juce::MidiMessage::noteOn (1, surdoKey, (juce::uint8) velocities[(size_t) h]), h * spacing - start);

        engine.render (buffer, midi, s);

        for (int c = 0; c < 2; ++c)
            out.copyFrom (c, start, buffer, c, 0, n);
    }

    return out;
}

struct Heard
{
    int layer, take;
    float level; // the marker's output, left channel
};

Heard heardAt (const juce::AudioBuffer<float>& out, int hit)
{
    const auto marker = out.getSample (0, hit * spacing);
    const auto number = juce::roundToInt (out.getSample (0, hit * spacing + 1) / marker * 16.0f);
    return { (number - 1) / takes, (number - 1) % takes, marker };
}
} // namespace

//==============================================================================
TEST (TakeChooser, LayersSplitTheVelocityRangeEvenlyInOrder)
{
    for (int numLayers = 1; numLayers <= TakeChooser::maxLayers; ++numLayers)
    {
        std::map<int, int> sizes;
        int previous = 0;

        for (int v = 1; v <= 127; ++v)
        {
            const auto layer = TakeChooser::layerFor (v, numLayers);
            ASSERT_GE (layer, previous) << v; // never softer for a harder hit
            ASSERT_LE (layer, previous + 1) << v;
            previous = layer;
            ++sizes[layer];
        }

        ASSERT_EQ ((int) sizes.size(), numLayers);

        for (const auto& [layer, size] : sizes)
            EXPECT_LE (std::abs (size - 127 / numLayers), 1) << numLayers << " layers, layer " << layer;
    }

    // Three layers: 1-43, 44-85, 86-127; out-of-range velocities count as the nearest end.
    const std::pair<int, int> cases[] { { 1, 0 }, { 43, 0 }, { 44, 1 }, { 85, 1 }, { 86, 2 }, { 127, 2 }, { 0, 0 }, { 200, 2 } };

    for (const auto& [velocity, layer] : cases)
        EXPECT_EQ (TakeChooser::layerFor (velocity, 3), layer) << velocity;
}

TEST (TakeChooser, NeverRepeatsATakeUsesEveryOneAndFollowsItsSeed)
{
    for (const int numTakes : { 1, 2, 3, 4, 16 })
    {
        TakeChooser chooser, again, other;
        chooser.reset (3);
        again.reset (3);
        other.reset (4);
        int last[2] { -1, -1 };
        std::map<int, int> used[2];
        bool differs = false;

        for (int i = 0; i < 2000; ++i)
        {
            const auto layer = i % 3 == 0 ? 1 : 0; // layers interleaved keep their own memory
            const auto take = chooser.nextTake (layer, numTakes);
            ASSERT_TRUE (juce::isPositiveAndBelow (take, numTakes));
            ASSERT_EQ (again.nextTake (layer, numTakes), take);
            differs = differs || other.nextTake (layer, numTakes) != take;

            if (numTakes > 1)
            {
                ASSERT_NE (take, last[layer]) << i;
            }

            last[layer] = take;
            ++used[layer][take];
        }

        for (const auto& counts : used)
        {
            ASSERT_EQ ((int) counts.size(), numTakes);

            for (const auto& [take, count] : counts)
                EXPECT_GT (count, 2000 / 3 / numTakes / 2) << numTakes << " takes, take " << take; // roughly even
        }

        // Another seed draws another sequence (two takes can only alternate, one never changes).
        EXPECT_EQ (differs, numTakes > 2) << numTakes;
    }

    // A reset forgets the previous take.
    TakeChooser chooser;
    chooser.reset (1);
    const auto first = chooser.nextTake (0, 4);
    chooser.reset (1);
    EXPECT_EQ (chooser.nextTake (0, 4), first);
}

TEST (BuiltInLibrary, GroupsFilesIntoLayersAndTakesByTheirNumbers)
{
    char bytes[32] {};
    const auto file = [&] (int i) { return SampleFile { bytes + i, 1 }; };
    const NamedSampleFile files[] {
        { "surdo.wav", file (0) },
        { "surdo/surdo-v3-t1.flac", file (1) },
        { "surdo/surdo-v1-t2.wav", file (2) },
        { "surdo/surdo-v1-t1.flac", file (3) },
        { "surdo/surdo-v3-t7.flac", file (4) },   // take numbers with a gap
        { "surdob/surdob-v1-t1.flac", file (5) }, // another instrument
        { "surdo/surdo-v2-t1.mp3", file (6) },    // not a format of the library
        { "surdo/surdo-v2.flac", file (7) },
        { "surdo/surdo-v2-t1-old.flac", file (8) },
        { "surdo/surdo-vx-t1.flac", file (9) },
        { "caixa.flac", file (10) },
    };
    const auto n = (int) std::size (files);

    const auto surdo = findInstrumentFiles ("surdo", files, n);
    ASSERT_EQ (surdo.numLayers, 2);
    EXPECT_EQ (surdo.numTakes[0], 2);
    EXPECT_EQ (surdo.numTakes[1], 2);
    EXPECT_EQ (surdo.takes[0][0].data, file (3).data);
    EXPECT_EQ (surdo.takes[0][1].data, file (2).data);
    EXPECT_EQ (surdo.takes[1][0].data, file (1).data);
    EXPECT_EQ (surdo.takes[1][1].data, file (4).data);

    // Without layers, the one file is one layer of one take, WAV or FLAC.
    for (const auto& [stem, index] : { std::pair<const char*, int> { "surdob", 5 }, { "caixa", 10 } })
    {
        const auto single = findInstrumentFiles (stem, files, n);
        ASSERT_EQ (single.numLayers, 1) << stem;
        EXPECT_EQ (single.numTakes[0], 1);
        EXPECT_EQ (single.takes[0][0].data, file (index).data);
    }

    EXPECT_EQ (findInstrumentFiles ("surdo", files, 1).numTakes[0], 1);
    EXPECT_EQ (findInstrumentFiles ("alfaia", files, n).numLayers, 0);

    // A whole table splits into its instruments by the name before "/" or the extension.
    const auto grouped = groupInstrumentFiles (files, n);
    ASSERT_EQ (grouped.size(), 3u);

    for (const auto& [stem, instrument] : grouped)
    {
        const auto alone = findInstrumentFiles (stem, files, n);
        ASSERT_EQ (instrument.numLayers, alone.numLayers) << stem;

        for (int l = 0; l < alone.numLayers; ++l)
            for (int t = 0; t < alone.numTakes[l]; ++t)
                EXPECT_EQ (instrument.takes[l][t].data, alone.takes[l][t].data) << stem;
    }

    // Today's library: one file per instrument, each found and decodable.
    juce::SharedResourcePointer<BuiltInLibrary> library;

    for (const auto& instrument : InstrumentCatalogue::instruments)
        EXPECT_TRUE (library->get (instrument.file, 0.0).isValid()) << instrument.file;
}

TEST (BuiltInLibrary, KeepsOneDecodedCopyPerRateWhileSomethingHoldsIt)
{
    const auto wav = fixtureFile (1, false), flac = fixtureFile (2, true);
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    DecodedSampleCache bank (formats);
    const SampleFile files[] { { wav.getData(), (int) wav.getSize() }, { flac.getData(), (int) flac.getSize() } };

    for (const auto& file : files)
    {
        auto original = bank.get (file);
        auto at44 = bank.get (file, 44100.0);
        ASSERT_NE (original, nullptr);
        ASSERT_NE (at44, nullptr);
        EXPECT_EQ (bank.get (file, rate), original); // its own rate: the original itself
        EXPECT_EQ (bank.get (file, 96000.0), bank.get (file, 96000.0));
        EXPECT_EQ (bank.get (file, 44100.0), at44); // each rate resampled once
        EXPECT_NE (bank.find (file, 96000.0), nullptr);

        bank.releaseUnused();
        EXPECT_EQ (bank.find (file, 96000.0), nullptr); // 96 kHz went, as nothing held it
        EXPECT_EQ (bank.find (file), original);
        EXPECT_EQ (bank.get (file, 44100.0), at44);

        // A resampled copy in use keeps only itself; once nothing holds it, it goes too.
        original = nullptr;
        bank.releaseUnused();
        EXPECT_EQ (bank.find (file, 0.0), nullptr);
        EXPECT_EQ (bank.find (file, 44100.0), at44);
        at44 = nullptr;
        bank.releaseUnused();
        EXPECT_EQ (bank.find (file, 44100.0), nullptr);
        EXPECT_EQ (bank.get (file)->length(), hitLength); // decoded afresh when asked for again
        bank.releaseUnused();
    }
}

TEST (Layers, HostVelocityChoosesTheLayerAndTheGainFollowsVelocityTimesVolume)
{
    FixtureLibrary fixture;
    ASSERT_EQ (fixture.surdo.numLayers, layers);
    SurdoEngine e (fixture.surdo, 256);

    // Three velocities around each layer boundary, and the ends.
    const std::vector<int> velocities { 127, 1, 42, 43, 44, 84, 85, 86, 87, 127 };
    float reference = -1.0f; // the marker at velocity 127 and full volume, from the first hit

    for (const float volume : { 1.0f, 0.5f, 0.3f })
    {
        const auto out = renderHits (e.engine, velocities, 256, volume);

        for (int h = 0; h < (int) velocities.size(); ++h)
        {
            const auto v = velocities[(size_t) h];
            const auto heard = heardAt (out, h);

            if (reference < 0.0f)
                reference = heard.level;

            EXPECT_EQ (heard.layer, TakeChooser::layerFor (v, layers)) << "velocity " << v << ", volume " << volume;
            const auto expected = (float) (int) ((float) v * volume) / 127.0f;
            EXPECT_NEAR (heard.level / reference, expected, 1.0e-5f) << "velocity " << v << ", volume " << volume;
        }
    }
}

TEST (Layers, TakesNeverRepeatAllAreUsedAndRendersAreTheSameAtAnyBlockSizeAndInAnyInstance)
{
    FixtureLibrary fixture;
    std::vector<int> velocities;

    for (int h = 0; h < 120; ++h)
        velocities.push_back (h % 5 == 0 ? 20 + h % 7 : 100 + h % 27);

    SurdoEngine e (fixture.surdo, 64);
    const auto out = renderHits (e.engine, velocities, 64);
    int last[layers] { -1, -1, -1 };
    std::set<int> used[layers];

    for (int h = 0; h < (int) velocities.size(); ++h)
    {
        const auto heard = heardAt (out, h);
        ASSERT_EQ (heard.layer, TakeChooser::layerFor (velocities[(size_t) h], layers));
        EXPECT_NE (heard.take, last[heard.layer]) << "hit " << h;
        last[heard.layer] = heard.take;
        used[heard.layer].insert (heard.take);
    }

    EXPECT_EQ (used[0].size(), (size_t) takes);
    EXPECT_EQ (used[2].size(), (size_t) takes);

    // Prepared again, the same engine plays the same takes; so does a fresh one, at any block
    // size (each prepared for the blocks it gets).
    for (const int block : { 1, 64, 4096 })
    {
        e.engine.prepare (rate, block);
        EXPECT_TRUE (identical (renderHits (e.engine, velocities, block), out)) << block;

        SurdoEngine fresh (fixture.surdo, block);
        EXPECT_TRUE (identical (renderHits (fresh.engine, velocities, block), out)) << block;
    }
}

TEST (RealTime, LayersAndTakesNeverMakeTheAudioThreadAllocate)
{
    FixtureLibrary fixture;
    SurdoEngine e (fixture.surdo, 64);
    std::vector<int> velocities;

    for (int h = 0; h < 60; ++h)
        velocities.push_back (1 + (h * 37) % 127);

    renderHits (e.engine, velocities, 64); // the voices and buffers have seen every path once

    const auto s = snapshot();
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    std::size_t allocations = 0;

    for (int b = 0; b < 300; ++b)
    {
        midi.clear();

        for (int t = 0; t < 8; ++t)
            midi.addEvent (juce::MidiMessage::noteOn (1, surdoKey + t, (juce::uint8) (1 + (b * 13 + t * 7) % 127)), (b + t) % 64);

        AllocationCounter::Scope counting (allocations);
        e.engine.render (buffer, midi, s);
    }

    if (AllocationCounter::available)
    {
        EXPECT_EQ (allocations, 0u);
    }
}
