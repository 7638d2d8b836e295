// The instrument catalogue, the track sounds and the render: what a musician hears.

#include "Main.h"
#include "core/AudioFileImage.h"
#include "core/MidiRewrite.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

namespace
{
struct Event
{
    int sample;
    juce::MidiMessage message;
};

void setParameter (MultiOutSynth& p, const char* id, float value)
{
    auto* param = p.valueTreeState.getParameter (id);
    ASSERT_NE (param, nullptr) << id;
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

// Renders `length` samples in blocks of `block`, placing each event in the block it falls in.
juce::AudioBuffer<float> render (MultiOutSynth& p, const std::vector<Event>& events, int length, int block, int channels = 2)
{
    juce::AudioBuffer<float> out (channels, length), buffer (channels, block);
    juce::MidiBuffer midi;

    for (int start = 0; start < length; start += block)
    {
        const auto n = juce::jmin (block, length - start);
        buffer.setSize (channels, n, false, false, true);
        midi.clear();

        for (const auto& e : events)
            if (e.sample >= start && e.sample < start + n)
                midi.addEvent (e.message, e.sample - start);

        p.processBlock (buffer, midi);
        EXPECT_TRUE (midi.isEmpty());

        for (int c = 0; c < channels; ++c)
            out.copyFrom (c, start, buffer, c, 0, n);
    }

    return out;
}

juce::MidiMessage on (int note, int velocity = 100, int channel = 1)
{
    return juce::MidiMessage::noteOn (channel, note, (juce::uint8) velocity);
}

float peak (const juce::AudioBuffer<float>& b, int channel, int start = 0, int length = -1)
{
    if (length < 0)
        length = b.getNumSamples() - start;

    return b.getMagnitude (channel, start, length);
}

// Largest difference between a's samples from aStart and b's from bStart.
float difference (const juce::AudioBuffer<float>& a, int aStart, const juce::AudioBuffer<float>& b, int bStart, int length, int channel)
{
    float worst = 0.0f;

    for (int i = 0; i < length; ++i)
        worst = juce::jmax (worst, std::abs (a.getSample (channel, aStart + i) - b.getSample (channel, bStart + i)));

    return worst;
}

constexpr double rate = 48000.0;
constexpr int block = 256;
constexpr int second = 48000;
} // namespace

//==============================================================================
TEST (InstrumentCatalogue, HasSixtyTwoInstrumentsWithDistinctCodesAndIdsOverSixtyOneFiles)
{
    std::set<std::string> codes, files;
    std::set<int> ids;

    for (const auto& i : InstrumentCatalogue::instruments)
    {
        codes.insert (i.code);
        files.insert (i.file);
        ids.insert (i.menuId);
        EXPECT_TRUE (InstrumentCatalogue::sampleFor (i).isValid()) << i.file;
    }

    EXPECT_EQ (codes.size(), 62u);
    EXPECT_EQ (ids.size(), 62u);
    EXPECT_EQ (files.size(), 61u);
}

TEST (InstrumentCatalogue, FindsCodesExactlyAndNeverByDisplayName)
{
    EXPECT_EQ (InstrumentCatalogue::findByCode ("Pandeiro1"), nullptr);
    EXPECT_EQ (InstrumentCatalogue::findByCode ("pand1"), nullptr);
    EXPECT_EQ (InstrumentCatalogue::findByCode (""), nullptr);
    ASSERT_NE (InstrumentCatalogue::findByCode ("Pand1"), nullptr);
    EXPECT_STREQ (InstrumentCatalogue::findByCode ("Pand1")->file, "pandeiro1");
    EXPECT_STREQ (InstrumentCatalogue::findByMenuId (355)->code, "HHh");

    const auto cajon = InstrumentCatalogue::sampleForCode ("Cajon");
    EXPECT_EQ (cajon.data, InstrumentCatalogue::sampleForCode ("Cajon2").data);
    EXPECT_NE (cajon.data, InstrumentCatalogue::sampleForCode ("Cajon1").data);
}

TEST (TrackSounds, DefaultKitPointsAtTheWholeEmbeddedFiles)
{
    MultiOutSynth p;
    const char* files[] { "surdo", "bdrum", "tamborim", "panlow", "panhi", "shaker", "cuica1", "cuica2" };
    const auto folder = juce::File (VORNALTO_SOURCE_DIR).getChildFile ("resources/samples");

    for (int t = 0; t < 8; ++t)
    {
        const auto file = folder.getChildFile (juce::String (files[t]) + ".wav");
        ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName();
        EXPECT_EQ (p.sampleSize[t], (int) file.getSize()) << files[t];
        EXPECT_EQ (std::memcmp (p.sampleData[t], "RIFF", 4), 0);

        ASSERT_NE (p.trackSound[t], nullptr);
        EXPECT_EQ (p.trackSound[t]->getName(), "Voice");
        EXPECT_TRUE (p.trackSound[t]->appliesToNote (p.kitKey[t]));
        EXPECT_FALSE (p.trackSound[t]->appliesToNote (p.kitKey[t] + 1));
        EXPECT_EQ (p.trackSound[t]->getRootNote(), p.kitKey[t]);
        EXPECT_LE (p.trackSound[t]->getSample().length(), (int) (10.0 * p.trackSound[t]->getSample().sourceSampleRate()));
    }
}

TEST (TrackSounds, UnknownOrEmptyCodesKeepTheSampleAndShowTheCode)
{
    MultiOutSynth p;
    const auto before = p.sampleData[2];

    p.trackCode[2] = "Pandeiro1";
    p.trackCode[3] = "";
    p.kitKey[2] = 60;
    p.trackPlay();

    EXPECT_EQ (p.sampleData[2], before);
    EXPECT_EQ (p.instrumentButtons[2]->getButtonText(), "Pandeiro1");
    EXPECT_EQ (p.instrumentButtons[3]->getButtonText(), "");
    EXPECT_EQ (p.trackKey[2].load(), 60);
    EXPECT_TRUE (p.trackSound[2]->appliesToNote (60)); // the old sample, rebuilt on the new key

    p.trackCode[4] = "Cajon1";
    p.trackPlay();
    EXPECT_EQ (p.sampleData[4], InstrumentCatalogue::sampleForCode ("Cajon1").data);
}

TEST (TrackSounds, UndecodableSampleKeepsThePreviousSoundOnItsOldKey)
{
    MultiOutSynth p;
    const auto previous = p.trackSound[0];
    static const char notAudio[] = "RIFF....this is not a wave file at all";

    p.sampleData[0] = notAudio;
    p.sampleSize[0] = (int) sizeof (notAudio);
    p.kitKey[0] = 50;
    p.updateReader1();

    EXPECT_EQ (p.trackSound[0], previous);
    EXPECT_EQ (p.trackKey[0].load(), 50);
    EXPECT_TRUE (p.trackSound[0]->appliesToNote (36));
}

TEST (TrackSounds, DamagedCustomFilesDecodeToFiniteAudioOrNotAtAll)
{
    // A plain WAV file: 32-bit float (format 3), one channel, the given rate and samples.
    const auto floatWav = [] (juce::uint32 rate, std::initializer_list<float> samples) {
        juce::MemoryOutputStream out;
        const auto dataBytes = (juce::uint32) (samples.size() * 4);
        out.write ("RIFF", 4);
        out.writeInt ((int) (36 + dataBytes));
        out.write ("WAVEfmt ", 8);
        out.writeInt (16);
        out.writeShort (3);
        out.writeShort (1);
        out.writeInt ((int) rate);
        out.writeInt ((int) (rate * 4));
        out.writeShort (4);
        out.writeShort (32);
        out.write ("data", 4);
        out.writeInt ((int) dataBytes);

        for (const auto x : samples)
            out.writeFloat (x);

        return out.getMemoryBlock();
    };

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const auto decode = [&] (const juce::MemoryBlock& file) {
        return DecodedSample::decode (formats, { file.getData(), (int) file.getSize() });
    };

    // Found by fuzzing: values that are not numbers, or so large that resampling makes them
    // infinite; a reverb would spread either for good. The first play as silence, the others
    // at +60 dBFS.
    const auto nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const auto mixed = decode (floatWav (48000, { 0.5f, nan, -inf, inf, -0.25f, 3.0e38f, -3.0e38f }));
    ASSERT_NE (mixed, nullptr);
    ASSERT_EQ (mixed->length(), 7);
    const float expected[] { 0.5f, 0.0f, 0.0f, 0.0f, -0.25f, 1000.0f, -1000.0f };

    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (mixed->audio().getSample (0, i), expected[i]) << i;

    const auto resampled = DecodedSample::resample (mixed, 44100.0);
    ASSERT_NE (resampled, nullptr);

    for (int i = 0; i < resampled->audio().getNumSamples(); ++i)
        EXPECT_TRUE (std::isfinite (resampled->audio().getSample (0, i))) << i;

    // A header whose rate is far outside what recordings use made the length worked out from it
    // overflow. Such files are refused; the rates at the edges play.
    for (const auto rate : { 0u, 999u, 768001u, 2147483647u })
        EXPECT_EQ (decode (floatWav (rate, { 0.5f, 0.5f })), nullptr) << rate;

    for (const auto rate : { 1000u, 768000u })
        EXPECT_NE (decode (floatWav (rate, { 0.5f, 0.5f })), nullptr) << rate;

    // Found by fuzzing: an AIFF header stating 12545 channels kept the decoder busy for more
    // than ten seconds. More than 64 channels are refused.
    juce::MemoryBlock manyChannels;
    ASSERT_TRUE (juce::File (VORNALTO_SOURCE_DIR).getChildFile ("tests/fixtures/audio-aiff-12545-channels.aiff").loadFileAsData (manyChannels));
    EXPECT_EQ (decode (manyChannels), nullptr);

    // Found by fuzzing: a 35-byte AIFF header stating 16.8 million frames of 32784-bit samples
    // kept the decoder busy past the fuzzer's ten seconds. Such sample sizes are refused, and
    // an uncompressed file gives no more frames than its bytes hold.
    // Also found by fuzzing: a 44-byte AIFF of 1-bit samples, whose frames the reader takes
    // for zero bytes and divides by (a crash in any build). WAV and AIFF play whole bytes.
    for (const auto* name : { "audio-aiff-huge-sample-size.aiff", "audio-aiff-1-bit-samples.aiff" })
    {
        juce::MemoryBlock oddSize;
        ASSERT_TRUE (juce::File (VORNALTO_SOURCE_DIR).getChildFile ("tests/fixtures").getChildFile (name).loadFileAsData (oddSize));
        EXPECT_EQ (decode (oddSize), nullptr) << name;
    }

    // The same for a WAV file whose data chunk claims a million frames but holds three.
    auto overclaimed = floatWav (44100u, { 0.5f, 0.25f, 0.5f });
    for (int i = 0; i < 4; ++i) // the data chunk's size, little-endian: 4 000 000 bytes
        overclaimed[40 + i] = (char) ((4000000u >> (8 * i)) & 0xff);

    const auto few = decode (overclaimed);
    ASSERT_NE (few, nullptr);
    EXPECT_LE (few->length(), (int) overclaimed.getSize() / 4);
    EXPECT_FLOAT_EQ (few->audio().getSample (0, 1), 0.25f);

    // Found by fuzzing: a WAV file of 119 bytes whose "bext" chunk claims 3.4 GB, which the
    // framework's reader allocates before reading. A metadata chunk must fit in the file.
    juce::MemoryBlock hugeChunk;
    ASSERT_TRUE (juce::File (VORNALTO_SOURCE_DIR).getChildFile ("tests/fixtures/audio-wav-bext-chunk-of-3-gigabytes.wav").loadFileAsData (hugeChunk));
    EXPECT_EQ (decode (hugeChunk), nullptr);

    // Found by fuzzing: a 72-byte WAV whose "iXML" chunk is not UTF-8 made the framework's XML
    // parser read past the end of its text. Readers never see metadata; this file has no audio.
    juce::MemoryBlock badXml;
    ASSERT_TRUE (juce::File (VORNALTO_SOURCE_DIR).getChildFile ("tests/fixtures/audio-wav-ixml-invalid-utf8.wav").loadFileAsData (badXml));
    EXPECT_EQ (decode (badXml), nullptr);

    // Metadata of any bytes, before and after the audio, leaves the audio as it is.
    {
        const auto plain = floatWav (44100u, { 0.5f, -0.25f, 0.125f });
        const auto chunk = [] (const char* id, std::initializer_list<juce::uint8> bytes) {
            juce::MemoryOutputStream out;
            out.write (id, 4);
            out.writeInt ((int) bytes.size());
            for (const auto b : bytes)
                out.writeByte ((char) b);
            if (bytes.size() % 2 != 0)
                out.writeByte (0);
            return out.getMemoryBlock();
        };

        juce::MemoryBlock tagged (plain.getData(), 12);
        tagged.append (chunk ("iXML", { '<', 'a', '>', 0xf0 }).getData(), 12);
        tagged.append (chunk ("LIST", { 'I', 'N', 'F', 'O', 'I', 'N', 'A', 'M', 3, 0, 0, 0, 0xc3, 0xff, 0xbc, 0 }).getData(), 24);
        tagged.append (static_cast<const char*> (plain.getData()) + 12, plain.getSize() - 12);
        const auto after = chunk ("axml", { '<', 0xe2, 0x82 });
        tagged.append (after.getData(), after.getSize());
        const auto riffLength = (juce::uint32) tagged.getSize() - 8;
        for (int i = 0; i < 4; ++i)
            tagged[4 + i] = (char) ((riffLength >> (8 * i)) & 0xff);

        const auto bare = decode (plain), got = decode (tagged);
        ASSERT_NE (bare, nullptr);
        ASSERT_NE (got, nullptr);
        ASSERT_EQ (got->length(), bare->length());
        for (int i = 0; i < got->length(); ++i)
            EXPECT_EQ (got->audio().getSample (0, i), bare->audio().getSample (0, i)) << i;
    }

    // Found by fuzzing: a WAV file whose channel mask sets bits the framework has no channel
    // type for. It decodes or is refused without fault (the sanitizer build checks the rest).
    juce::MemoryBlock oddMask;
    ASSERT_TRUE (juce::File (VORNALTO_SOURCE_DIR).getChildFile ("tests/fixtures/audio-wav-odd-channel-mask.wav").loadFileAsData (oddMask));

    if (const auto odd = decode (oddMask))
    {
        EXPECT_LE (odd->audio().getNumChannels(), 2);
    }
}

TEST (TrackSounds, WithoutAProcessorAKeyComesWithItsSoundAndAReplacedSoundWaitsForItsLastVoice)
{
    // Short decaying tones, as the user's own files; two that differ.
    const auto toneFile = [] (float hz) {
        juce::MemoryBlock image;
        juce::AudioBuffer<float> tone (1, 2205);

        for (int i = 0; i < tone.getNumSamples(); ++i)
            tone.setSample (0, i, 0.5f * std::sin ((float) i * hz * 6.2831853f / 44100.0f) * (1.0f - (float) i / 2205.0f));

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::MemoryOutputStream (image, false), 44100.0, 1, 16, {}, 0));
        writer->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples());
        writer.reset();
        return image;
    };

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    CustomSampleStore store (formats);
    CustomSample::Ptr low, high;
    ASSERT_EQ (store.keep ("/low.wav", toneFile (220.0f), low), CustomSampleFiles::Problem::none);
    ASSERT_EQ (store.keep ("/high.wav", toneFile (880.0f), high), CustomSampleFiles::Problem::none);

    TrackSynthesiser synths[Tracks::numTracks];
    TrackSound::Ptr sounds[Tracks::numTracks];
    std::atomic<int> pitches[Tracks::numTracks] {}, keys[Tracks::numTracks] {};
    TrackSounds::Source sources[Tracks::numTracks];
    juce::CriticalSection lock;
    synths[0].addVoice (new TrackVoice (synths[0]));
    synths[0].setCurrentPlaybackSampleRate (44100.0);

    TrackSounds trackSounds (
        { synths, sounds, pitches, keys }, lock, formats, [&] (int t) { return sources[t]; }, TrackSounds::Loading::onAskingThread);

    sources[0] = { {}, low, {}, 40, false };
    trackSounds.rebuild (0);
    ASSERT_NE (sounds[0], nullptr);
    EXPECT_EQ (synths[0].soundKey(), 40);
    EXPECT_EQ (keys[0].load(), 40);

    // A hit holds the low sound while the track is given the high one on another key: the
    // synthesiser answers the new key with the new sound, and the old sound is kept, not freed.
    juce::AudioBuffer<float> out (2, 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 40, (juce::uint8) 100), 0);
    synths[0].renderNextBlock (out, midi, 0, 512);
    const auto* lowSound = sounds[0].get();

    sources[0] = { {}, high, {}, 50, false };
    trackSounds.rebuild (0);
    EXPECT_NE (sounds[0].get(), lowSound);
    EXPECT_EQ (synths[0].soundKey(), 50);
    EXPECT_EQ (keys[0].load(), 50);
    EXPECT_EQ (trackSounds.numRetired(), 1);

    // The same recordings on the same key keep the sound.
    const auto* highSound = sounds[0].get();
    trackSounds.rebuild (0);
    EXPECT_EQ (sounds[0].get(), highSound);

    // Once the hit has rung out, nothing holds the old sound and it goes.
    midi.clear();

    for (int b = 0; b < 200; ++b)
        synths[0].renderNextBlock (out, midi, 0, 512);

    trackSounds.releaseRetired();
    EXPECT_EQ (trackSounds.numRetired(), 0);

    // A missing file takes the sound away.
    sources[0].silent = true;
    trackSounds.rebuild (0);
    EXPECT_EQ (sounds[0], nullptr);
    EXPECT_EQ (synths[0].soundKey(), -1);
    EXPECT_EQ (trackSounds.numRetired(), 0); // no voice held it
}

TEST (TrackSounds, PitchMovesTheRootNoteAtTheNextNoteOn)
{
    struct Case
    {
        int key, pitch, root;
    };

    for (const auto& c : { Case { 45, 3, 42 }, Case { 45, -6, 51 }, Case { 36, 0, 36 } })
    {
        MultiOutSynth p;
        p.prepareToPlay (rate, block);
        p.kitKey[0] = c.key;
        p.updateReader1();
        setParameter (p, "pitch1", (float) c.pitch);

        EXPECT_EQ (p.trackSound[0]->getRootNote(), c.key); // nothing played yet
        render (p, { { 10, on (c.key) } }, block, block);
        EXPECT_EQ (p.trackSound[0]->getRootNote(), c.root) << c.key << " " << c.pitch;
        EXPECT_EQ (p.lastPitch[0].load(), c.pitch);
    }
}

//==============================================================================
TEST (MidiRewrite, ScalesEachTracksNoteOnsByItsOwnVolume)
{
    struct Case
    {
        int velocity;
        TrackNoteRule rule;
        int expected;
        bool unmutedHit;
    };
    const Case cases[] {
        { 100, { 40, false, 0.8f }, 80, true },
        { 127, { 40, false, 0.8f }, 101, true },
        { 100, { 40, true, 0.8f }, 0, false },
        { 100, { 40, false, 0.5f }, 50, true },
        { 25, { 40, false, 0.8f }, 20, true },
        { 1, { 40, false, 0.5f }, 0, true },
        { 100, { 40, false, 1.0f }, 100, true },
        { 100, { 40, false, 0.0f }, 0, true },
    };

    juce::MidiBuffer in, out;
    out.ensureSize (reservedMidiBytes);

    for (const auto& c : cases)
    {
        in.clear();
        in.addEvent (on (40, c.velocity, 5), 3);
        EXPECT_EQ (rewriteTrackMidi (in, out, 0, 64, c.rule), c.unmutedHit);
        ASSERT_EQ (out.getNumEvents(), 1);
        const auto m = (*out.begin()).getMessage();
        EXPECT_EQ ((*out.begin()).samplePosition, 3);
        EXPECT_EQ (m.getChannel(), 5);
        EXPECT_EQ (m.getNoteNumber(), 40);
        EXPECT_EQ ((int) m.getRawData()[2], c.expected) << c.velocity << " x " << c.rule.volume;
    }
}

TEST (MidiRewrite, PassesOtherEventsUnchangedAndSectionsByPosition)
{
    juce::MidiBuffer in, out;
    out.ensureSize (reservedMidiBytes);
    in.addEvent (on (41, 90), 0); // another track's note
    in.addEvent (juce::MidiMessage::noteOff (1, 40), 10);
    in.addEvent (on (40, 0), 12); // a note-on that is a note-off
    in.addEvent (juce::MidiMessage::controllerEvent (2, 64, 127), 20);
    in.addEvent (juce::MidiMessage::pitchWheel (1, 9000), 30);
    const juce::uint8 sysex[] { 0xf0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0xf7 };
    in.addEvent (sysex, (int) sizeof (sysex), 40);
    in.addEvent (on (40, 100), 70);

    EXPECT_FALSE (rewriteTrackMidi (in, out, 0, 64, { 40, false, 0.5f }));
    std::vector<juce::MidiMessage> seen;
    for (const auto e : out)
        seen.push_back (e.getMessage());

    ASSERT_EQ (seen.size(), 5u); // the sysex is left out, the note at 70 is in the next section
    EXPECT_EQ (seen[0].getVelocity(), 90);
    EXPECT_TRUE (seen[1].isNoteOff());
    EXPECT_TRUE (seen[2].isNoteOff()); // velocity-0 note-on stays one
    EXPECT_TRUE (seen[3].isController());
    EXPECT_TRUE (seen[4].isPitchWheel());

    EXPECT_TRUE (rewriteTrackMidi (in, out, 64, 64, { 40, false, 0.5f }));
    ASSERT_EQ (out.getNumEvents(), 1);
    EXPECT_EQ ((*out.begin()).samplePosition, 6);
    EXPECT_EQ ((*out.begin()).getMessage().getVelocity(), 50);
}

//==============================================================================
TEST (Render, TracksOnOneKeyPlayAtTheirOwnVolumesAndMuteOnlyThemselves)
{
    // Track 1 goes to the left only, track 2 to the right only, both on key 36.
    const auto hit = [] (float vol1, float vol2, bool mute1, bool mute2) {
        MultiOutSynth p;
        p.prepareToPlay (rate, block);
        p.kitKey[1] = 36;
        p.updateReader2();
        setParameter (p, "pan1", 0.0f);
        setParameter (p, "pan2", 1.0f);
        setParameter (p, "vol1", vol1);
        setParameter (p, "vol2", vol2);
        setParameter (p, "ismu1", mute1 ? 1.0f : 0.0f);
        setParameter (p, "ismu2", mute2 ? 1.0f : 0.0f);
        return render (p, { { 0, on (36, 100) } }, second / 2, block);
    };

    const auto full = hit (1.0f, 1.0f, false, false);
    const auto own = hit (0.75f, 0.5f, false, false);
    EXPECT_NEAR (peak (own, 0) / peak (full, 0), 0.75f, 1.0e-4f);
    EXPECT_NEAR (peak (own, 1) / peak (full, 1), 0.50f, 1.0e-4f);

    const auto firstMuted = hit (0.75f, 0.5f, true, false);
    EXPECT_EQ (peak (firstMuted, 0), 0.0f);
    EXPECT_NEAR (peak (firstMuted, 1) / peak (full, 1), 0.50f, 1.0e-4f);

    const auto secondMuted = hit (0.75f, 0.5f, false, true);
    EXPECT_NEAR (peak (secondMuted, 0) / peak (full, 0), 0.75f, 1.0e-4f);
    EXPECT_EQ (peak (secondMuted, 1), 0.0f);
}

TEST (Render, MutedNoteOnReleasesTheHitThatIsSounding)
{
    MultiOutSynth p;
    p.prepareToPlay (rate, block);
    MultiOutSynth q;
    q.prepareToPlay (rate, block);

    // The crash rings for seconds: a release shortens it, an open hit does not.
    for (auto* s : { &p, &q })
    {
        s->trackCode[0] = "Crash";
        s->trackPlay();
    }

    const auto open = render (q, { { 0, on (36) } }, 3 * second, block);
    setParameter (p, "ismu1", 0.0f);
    auto released = render (p, { { 0, on (36) } }, second / 10, block);
    setParameter (p, "ismu1", 1.0f);
    const auto rest = render (p, { { 0, on (36) } }, 3 * second, block);

    // 2 s release: after 2.1 s from the muted note-on the voice is gone.
    EXPECT_EQ (peak (rest, 0, (int) (2.1 * second)), 0.0f);
    EXPECT_GT (peak (open, 0, (int) (2.2 * second), second / 10), 0.0f);
}

TEST (Render, PanIsLinearAndMasterScalesWithoutLimiting)
{
    struct Case
    {
        float pan, master, left, right;
    };
    const Case cases[] {
        { 0.5f, 1.0f, 1.0f, 1.0f },
        { 0.0f, 1.0f, 2.0f, 0.0f },
        { 1.0f, 1.0f, 0.0f, 2.0f },
        { 0.5f, 0.0f, 0.0f, 0.0f },
        { 0.5f, 1.5f, 1.5f, 1.5f },
        { 0.25f, 1.0f, 1.5f, 0.5f },
    };

    MultiOutSynth reference;
    reference.prepareToPlay (rate, block);
    const auto centre = render (reference, { { 0, on (36, 127) } }, second / 4, block); // mono surdo at pan 0.5
    ASSERT_GT (peak (centre, 0), 0.01f);

    for (const auto& c : cases)
    {
        MultiOutSynth p;
        p.prepareToPlay (rate, block);
        setParameter (p, "pan1", c.pan);
        setParameter (p, "level", c.master);
        const auto out = render (p, { { 0, on (36, 127) } }, second / 4, block);
        EXPECT_NEAR (peak (out, 0), c.left * peak (centre, 0), 1.0e-5f) << c.pan << " " << c.master;
        EXPECT_NEAR (peak (out, 1), c.right * peak (centre, 1), 1.0e-5f) << c.pan << " " << c.master;
    }
}

TEST (Render, EffectsRunOnlyForEffectTracksWithTheirSwitchOn)
{
    // Low-pass at 10 Hz silences what goes through it.
    const auto hit = [] (int note, bool effectsOn, bool track4Switch) {
        MultiOutSynth p;
        p.prepareToPlay (rate, block);

        if (effectsOn)
        {
            for (const char* id : { "lpf", "hpf", "rev", "ef3", "ef5", "ef6" })
                setParameter (p, id, 1.0f);

            setParameter (p, "ef4", track4Switch ? 1.0f : 0.0f);
            setParameter (p, "reverb", 0.3f);
        }

        return render (p, { { 0, on (note) } }, second / 2, block);
    };

    for (const int note : { 36, 38, 47, 48 }) // tracks 1, 2, 7, 8
        EXPECT_EQ (difference (hit (note, true, true), 0, hit (note, false, true), 0, second / 2, 0), 0.0f) << note;

    EXPECT_EQ (difference (hit (41, true, false), 0, hit (41, false, false), 0, second / 2, 1), 0.0f); // track 4 switched off

    for (const int note : { 40, 41, 43, 45 }) // tracks 3 to 6
        EXPECT_LT (peak (hit (note, true, true), 0), 0.05f * peak (hit (note, false, true), 0)) << note;
}

TEST (Render, ChannelsBeyondTheFirstTwoStaySilent)
{
    MultiOutSynth p;
    p.prepareToPlay (rate, block);
    const auto out = render (p, { { 0, on (36) }, { 100, on (40) } }, second / 4, block, 4);

    EXPECT_GT (peak (out, 0), 0.0f);
    EXPECT_GT (peak (out, 1), 0.0f);
    EXPECT_EQ (peak (out, 2), 0.0f);
    EXPECT_EQ (peak (out, 3), 0.0f);
}

TEST (Render, NotesStartAtTheExactSampleOfTheirEvent)
{
    MultiOutSynth p;
    p.prepareToPlay (rate, block);
    const auto atZero = render (p, { { 0, on (40) } }, second / 4, block);

    for (const int offset : { 1, 5, 31, 37, 200, 255, 256, 300 })
    {
        MultiOutSynth q;
        q.prepareToPlay (rate, block);
        const auto later = render (q, { { offset, on (40) } }, second / 4, block);

        EXPECT_EQ (peak (later, 0, 0, offset), 0.0f) << offset;
        EXPECT_LT (difference (later, offset, atZero, 0, second / 8, 0), 1.0e-6f) << offset;
    }
}

TEST (Render, PitchChangeIsHeardAtTheNextNoteOnNotBefore)
{
    const int gap = 4 * second; // longer than any recording
    MultiOutSynth a, b, c;

    for (auto* s : { &a, &b, &c })
        s->prepareToPlay (rate, block);

    const auto plain = render (a, { { 0, on (36) } }, gap, block);

    auto first = render (b, { { 0, on (36) } }, block, block);
    setParameter (b, "pitch1", 3.0f); // while the first hit sounds
    const auto rest = render (b, { { gap - block, on (36) } }, gap + second / 2, block);

    // The same two hits with the pitch raised from the start: a second hit draws the same
    // round-robin take in both instances, so only the pitch can tell them apart.
    setParameter (c, "pitch1", 3.0f);
    const auto pitched = render (c, { { 0, on (36) }, { gap, on (36) } }, gap + second / 2, block);

    EXPECT_LT (difference (rest, 0, plain, block, gap - 2 * block, 0), 1.0e-6f);      // the sounding hit kept its pitch
    EXPECT_LT (difference (rest, gap - block, pitched, gap, second / 2, 0), 1.0e-6f); // the next one is raised
    EXPECT_GT (difference (pitched, 0, plain, 0, second / 2, 0), 0.01f);
}

TEST (Render, LongBlocksAndMonoBuffersAreRenderedWhole)
{
    MultiOutSynth small, big, mono;
    small.prepareToPlay (rate, 64);
    big.prepareToPlay (rate, 4096);
    mono.prepareToPlay (rate, 64);
    const std::vector<Event> groove { { 0, on (36) }, { 700, on (40) }, { 1500, on (43) } };

    const auto sectioned = render (small, groove, 4096, 4096);
    const auto whole = render (big, groove, 4096, 4096);
    EXPECT_LT (difference (sectioned, 0, whole, 0, 4096, 0), 1.0e-6f);
    EXPECT_LT (difference (sectioned, 0, whole, 0, 4096, 1), 1.0e-6f);

    const auto single = render (mono, groove, 4096, 1000, 1);
    for (int i = 0; i < 4096; i += 97)
        EXPECT_NEAR (single.getSample (0, i), whole.getSample (0, i) + whole.getSample (1, i), 1.0e-6f);

    juce::AudioBuffer<float> none (0, 128);
    juce::MidiBuffer midi;
    midi.addEvent (on (36), 0);
    mono.processBlock (none, midi);
}

TEST (Render, AHitLastsAsLongAtEveryHostRate)
{
    // The recordings are resampled to the host rate; played at their own pitch they must keep
    // their length in seconds, and a pitch of +12 halves it.
    const auto seconds = [] (double hostRate, float pitch) {
        MultiOutSynth p;
        p.prepareToPlay (hostRate, block);
        setParameter (p, "pitch1", pitch);
        // Long enough for the whole hit of the default kit's first track (a bass drum that
        // rings for almost three seconds) even a fifth lower.
        const auto out = render (p, { { 0, on (36, 127) } }, (int) (4.0 * hostRate), block);
        int last = 0;

        // A recording's tail carries its room's broadband noise, which a low host rate
        // band-limits away: the hit is followed below 4 kHz, which every rate here keeps.
        // A raised pitch moves the recording's spectrum up with it, so the band follows the
        // pitch and keeps the same part of the recording.
        const auto cutoff = 4000.0 * std::pow (2.0, pitch / 12.0);
        juce::AudioBuffer<float> low (1, out.getNumSamples());
        low.copyFrom (0, 0, out, 0, 0, out.getNumSamples());

        for (int pass = 0; pass < 2; ++pass)
        {
            juce::IIRFilter filter;
            filter.setCoefficients (juce::IIRCoefficients::makeLowPass (hostRate, cutoff));
            filter.processSamples (low.getWritePointer (0), low.getNumSamples());
        }

        // Where the hit falls below -80 dB: a band-limited resampler rings faintly into the
        // digital silence a recording may end with, so "the last sample that is not zero"
        // would measure the file, not the hit.
        for (int i = 0; i < low.getNumSamples(); ++i)
            if (std::abs (low.getSample (0, i)) > 1.0e-4f)
                last = i;

        return last / hostRate;
    };

    const auto reference = seconds (44100.0, 0.0f);
    EXPECT_GT (reference, 0.5);

    for (const double hostRate : { 22050.0, 48000.0, 96000.0 })
        EXPECT_NEAR (seconds (hostRate, 0.0f), reference, 0.002) << hostRate;

    EXPECT_NEAR (seconds (48000.0, 6.0f), reference / std::sqrt (2.0), 0.003);
}

TEST (Render, FiltersAreDesignedForTheHostRate)
{
    // The same cutoff must remove the same share of a track's energy at any host rate.
    const auto energyShare = [] (double hostRate) {
        const auto run = [hostRate] (bool filtered) {
            MultiOutSynth p;
            p.prepareToPlay (hostRate, block);
            setParameter (p, "ef3", 1.0f);
            setParameter (p, "lpf", filtered ? 1.0f : 0.0f);
            setParameter (p, "notch", 1500.0f);
            const auto out = render (p, { { 0, on (40) } }, (int) hostRate / 4, block);
            return out.getRMSLevel (0, 0, out.getNumSamples());
        };
        return run (true) / run (false);
    };

    EXPECT_NEAR (energyShare (44100.0), energyShare (96000.0), 0.02f);
}

TEST (Render, MalformedMidiFromAHostIsPlayedOrIgnoredNeverACrash)
{
    MultiOutSynth p;
    p.prepareToPlay (rate, block);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;

    // A lone data byte (running status a host forgot to expand), an empty event, notes and
    // velocities above 127, a truncated note-on, a stray status byte and a burst of note-ons.
    const juce::uint8 dataByte[] { 0x28, 0x64 };
    const juce::uint8 highNote[] { 0x90, 0xc8, 0x64 };
    const juce::uint8 highVelocity[] { 0x90, 40, 0xff };
    const juce::uint8 truncated[] { 0x90, 40 };
    const juce::uint8 stray[] { 0xf4 };
    midi.addEvent (dataByte, 2, 0);
    midi.addEvent (dataByte, 0, 1);
    midi.addEvent (highNote, 3, 2);
    midi.addEvent (highVelocity, 3, 3);
    midi.addEvent (truncated, 2, 4);
    midi.addEvent (stray, 1, 5);
    midi.addEvent (on (36), 6);

    for (int i = 0; i < 10000; ++i)
        midi.addEvent (on (36 + i % 13, 1 + i % 127), i % block);

    p.processBlock (buffer, midi);
    EXPECT_TRUE (midi.isEmpty());

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < block; ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (c, i)));

    EXPECT_GT (buffer.getMagnitude (0, block), 0.0f);

    // The broken events are left out of what a track's synthesiser receives.
    juce::MidiBuffer in, out;
    out.ensureSize (reservedMidiBytes);
    in.addEvent (dataByte, 2, 0);
    in.addEvent (highNote, 3, 1);
    in.addEvent (highVelocity, 3, 2);
    in.addEvent (truncated, 2, 3);
    in.addEvent (on (40), 4);
    rewriteTrackMidi (in, out, 0, block, { 40, false, 1.0f });
    ASSERT_EQ (out.getNumEvents(), 1);
    EXPECT_EQ ((*out.begin()).samplePosition, 4);
}

//==============================================================================
TEST (RealTime, TheAudioThreadNeverAllocates)
{
    MultiOutSynth p;
    p.prepareToPlay (rate, block);

    for (const char* id : { "lpf", "hpf", "rev", "ef3", "ef4", "ef5", "ef6" })
        setParameter (p, id, 1.0f);

    setParameter (p, "notch", 5000.0f);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    midi.ensureSize (reservedMidiBytes);
    std::size_t allocations = 0;
    const juce::uint8 sysex[] { 0xf0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0xf7 };

    for (int b = 0; b < 400; ++b)
    {
        midi.clear();

        for (int t = 0; t < 8; ++t)
            midi.addEvent (on (p.defaultKey[t], 30 + (b * 7 + t * 13) % 97), (b + t * 29) % block);

        if (b == 50)
        {
            setParameter (p, "pitch2", -4.0f); // takes effect inside the next block
            p.keyboardState.noteOn (1, 43, 0.2f);
            midi.addEvent (sysex, (int) sizeof (sysex), 3);
        }

        if (b == 60)
            for (int i = 0; i < 10000; ++i)
                midi.addEvent (on (36 + i % 13), i % block);

        {
            AllocationCounter::Scope counting (allocations);
            p.processBlock (buffer, midi);
        }
    }

    if (AllocationCounter::available)
    {
        EXPECT_EQ (allocations, 0u);
    }

    EXPECT_EQ (p.lastPitch[1].load(), -4);
}

TEST (RealTime, KitChangesOnAnotherThreadNeverMakeTheAudioThreadAllocate)
{
    MultiOutSynth p;
    p.prepareToPlay (rate, block);
    std::atomic<bool> running { true };
    std::atomic<std::size_t> allocations { 0 };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        midi.ensureSize (reservedMidiBytes);
        std::size_t count = 0;

        while (running.load())
        {
            midi.clear();
            for (int t = 0; t < 8; ++t)
                midi.addEvent (on (36 + (blocks.load() + t) % 24), t * 17);

            AllocationCounter::Scope counting (count);
            p.processBlock (buffer, midi);
            ++blocks;
        }

        allocations = count;
    });

    const char* kits[][8] {
        { "Surdo", "Caixa", "Tamb", "Repiq", "Agogo1", "Choc", "Cuica1", "Apito1" },
        { "Conga1", "Conga2", "Bongo1", "Timbal", "Clave", "Guiro", "Shaker", "Cowgui" },
        { "Crash", "Trilp", "Cajon1", "Cajon", "PanCap", "Atabaq", "Ago3", "HHh" },
    };

    for (int round = 0; round < 120; ++round)
    {
        for (int t = 0; t < 8; ++t)
        {
            p.trackCode[t] = kits[round % 3][t];
            p.kitKey[t] = 36 + (round + t) % 24;
        }

        p.trackPlay();
        setParameter (p, "pitch3", (float) (round % 13 - 6));
    }

    while (blocks.load() < 200)
        std::this_thread::yield();

    running = false;
    audio.join();

    if (AllocationCounter::available)
    {
        EXPECT_EQ (allocations.load(), 0u);
    }
}

//==============================================================================
TEST (Render, EventsAHostPlacesAtOrAfterTheBlockEndPlayAtItsLastSample)
{
    for (const int position : { block, block + 1, 10 * block })
    {
        MultiOutSynth p;
        p.prepareToPlay (rate, block);
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        midi.addEvent (on (40), position);
        p.processBlock (buffer, midi);

        EXPECT_EQ (peak (buffer, 0, 0, block - 1), 0.0f) << position;
        EXPECT_GT (std::abs (buffer.getSample (0, block - 1)) + std::abs (buffer.getSample (1, block - 1)), 0.0f) << position;
    }
}

TEST (TrackSounds, ResamplingIsBandLimitedAndKeepsTheLevel)
{
    // A tone recorded at 96 kHz, faded in and out so its own edges add nothing, played at a
    // host rate of 44.1 kHz: a 30 kHz tone must vanish (a plain interpolator folds it down to
    // 14.1 kHz), a 1 kHz one keep its level.
    constexpr double from = 96000.0, to = 44100.0;
    const auto levelAfterResampling = [&] (double hz) {
        const int n = (int) from;
        juce::AudioBuffer<float> tone (1, n);

        for (int i = 0; i < n; ++i)
        {
            const auto fade = juce::jmin (1.0, juce::jmin (i, n - 1 - i) / (0.05 * from));
            tone.setSample (0, i, (float) (0.5 * fade * std::sin (juce::MathConstants<double>::twoPi * hz * i / from)));
        }

        juce::MemoryBlock image;
        {
            juce::WavAudioFormat wav;
            auto out = std::make_unique<juce::MemoryOutputStream> (image, false);
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (out.get(), from, 1, 32, {}, 0));
            out.release();
            writer->writeFromAudioSampleBuffer (tone, 0, n);
        }

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        const auto original = DecodedSample::decode (formats, { image.getData(), (int) image.getSize() });
        const auto resampled = DecodedSample::resample (original, to);
        EXPECT_EQ (resampled->length(), (int) std::ceil (n * to / from));

        // RMS over the steady middle, against the input's 0.5 / sqrt 2; and the tone's phase
        // there, which a resampler that starts where the original does leaves at zero.
        const auto& audio = resampled->audio();
        const int start = (int) (0.1 * to), length = (int) (0.8 * to);
        double sum = 0.0, inPhase = 0.0, quadrature = 0.0;

        for (int i = start; i < start + length; ++i)
        {
            const auto x = (double) audio.getSample (0, i);
            const auto angle = juce::MathConstants<double>::twoPi * hz * i / to;
            sum += x * x;
            inPhase += x * std::sin (angle);
            quadrature += x * std::cos (angle);
        }

        const auto level = juce::Decibels::gainToDecibels (std::sqrt (sum / length) / (0.5 / std::sqrt (2.0)), -300.0);
        return std::make_pair (level, std::atan2 (quadrature, inPhase));
    };

    EXPECT_LT (levelAfterResampling (30000.0).first, -80.0);
    const auto [level, phase] = levelAfterResampling (1000.0);
    EXPECT_NEAR (level, 0.0, 0.1);
    EXPECT_NEAR (phase, 0.0, 0.002); // a third of a microsecond at 1 kHz
}

TEST (TrackSounds, MetadataChunksMustFitInTheFile)
{
    // A file of chunks: the header, then each chunk as its id, stated length and bytes (all `fill`).
    struct Chunk
    {
        const char* id;
        juce::uint32 stated;
        int actual;
    };

    const auto image = [] (bool bigEndian, const char* form, std::initializer_list<Chunk> chunks, juce::uint8 fill = 0) {
        juce::MemoryOutputStream out;
        const auto writeLength = [&] (juce::uint32 n) { bigEndian ? out.writeIntBigEndian ((int) n) : out.writeInt ((int) n); };
        out.write (bigEndian ? "FORM" : "RIFF", 4);
        writeLength (1000);
        out.write (form, 4);

        for (const auto& c : chunks)
        {
            out.write (c.id, 4);
            writeLength (c.stated);
            out.writeRepeatedByte (fill, (size_t) c.actual);
        }

        return out.getMemoryBlock();
    };

    struct Case
    {
        const char* what;
        juce::MemoryBlock file;
        bool fits;
    };
    const Case cases[] {
        { "WAV, every chunk whole", image (false, "WAVE", { { "fmt ", 16, 16 }, { "bext", 3, 4 }, { "data", 8, 8 } }), true },
        { "WAV, odd last chunk without its pad byte", image (false, "WAVE", { { "fmt ", 16, 16 }, { "data", 7, 7 } }), true },
        { "WAV, audio cut short", image (false, "WAVE", { { "fmt ", 16, 16 }, { "data", 4000000, 8 } }), true },
        { "WAV, metadata claiming more", image (false, "WAVE", { { "fmt ", 16, 16 }, { "smpl", 3481294155u, 20 } }), false },
        { "WAV, metadata after the audio claiming more", image (false, "WAVE", { { "data", 8, 8 }, { "cue ", 100, 10 } }), false },
        { "AIFF, every chunk whole", image (true, "AIFF", { { "COMM", 18, 18 }, { "SSND", 16, 16 } }), true },
        { "AIFF, audio cut short", image (true, "AIFF", { { "COMM", 18, 18 }, { "SSND", 999999, 16 } }), true },
        { "AIFF, metadata claiming more", image (true, "AIFF", { { "COMM", 18, 18 }, { "INST", 70000, 20 } }), false },
        { "AIFF, no comments", image (true, "AIFF", { { "COMM", 18, 18 }, { "COMT", 2, 2 } }), true },
        // Bytes of 0x01: a count of 0x0101 = 257 comments (or markers) in 22 bytes.
        { "AIFF, comments counted beyond the chunk", image (true, "AIFF", { { "COMM", 18, 18 }, { "COMT", 22, 22 } }, 0x01), false },
        { "AIFF, markers counted beyond the chunk", image (true, "AIFF", { { "COMM", 18, 18 }, { "MARK", 22, 22 } }, 0x01), false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (AudioFileImage::chunksFit (c.file.getData(), c.file.getSize()), c.fits) << c.what;

    // Found by fuzzing: a 43-byte AIFF whose comment chunk counts 64,598 comments kept the
    // sanitizer build's decoder busy for 8 s.
    juce::MemoryBlock comments;
    ASSERT_TRUE (juce::File (VORNALTO_SOURCE_DIR).getChildFile ("tests/fixtures/audio-aiff-comment-count.aiff").loadFileAsData (comments));
    EXPECT_FALSE (AudioFileImage::chunksFit (comments.getData(), comments.getSize()));

    // Other formats are left to their readers.
    const char flac[] = "fLaC\0\0\0\x22 and more";
    EXPECT_TRUE (AudioFileImage::chunksFit (flac, sizeof (flac)));
}
