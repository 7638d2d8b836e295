// Playing a track as a percussionist does: velocity curves and a minimum level, the General
// MIDI key layout, pitch bend on ringing hits, pressure mutes, and how sessions and user kits
// keep these settings.

#include "Main.h"
#include "core/FactoryKits.h"
#include "core/Menus.h"
#include "core/PlayingStyle.h"
#include "Renderer.h"
#include "support/AllocationCounter.h"
#include "support/DecodedMono.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 256;

struct Event
{
    int sample;
    juce::MidiMessage message;
};

// Renders `length` samples of the processor in blocks of `block`, counting the audio thread's
// allocations into `allocations` when given.
juce::AudioBuffer<float> render (MultiOutSynth& p, const std::vector<Event>& events, int length, std::size_t* allocations = nullptr)
{
    juce::AudioBuffer<float> out (2, length), buffer (2, block);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);

    for (int start = 0; start < length; start += block)
    {
        const auto n = juce::jmin (block, length - start);
        buffer.setSize (2, n, false, false, true);
        midi.clear();

        for (const auto& e : events)
            if (e.sample >= start && e.sample < start + n)
                midi.addEvent (e.message, e.sample - start);

        {
            std::size_t unused = 0;
            AllocationCounter::Scope counting (allocations != nullptr ? *allocations : unused);
            p.processBlock (buffer, midi);
        }

        for (int c = 0; c < 2; ++c)
            out.copyFrom (c, start, buffer, c, 0, n);
    }

    return out;
}

float maxAbs (const juce::AudioBuffer<float>& b, int from, int to)
{
    float m = 0.0f;

    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = from; i < to; ++i)
            m = juce::jmax (m, std::abs (b.getSample (c, i)));

    return m;
}

float maxStep (const juce::AudioBuffer<float>& b, int from, int to)
{
    float m = 0.0f;

    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = juce::jmax (1, from); i < to; ++i)
            m = juce::jmax (m, std::abs (b.getSample (c, i) - b.getSample (c, i - 1)));

    return m;
}

bool sameMono (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    return std::memcmp (a.getReadPointer (0), b.getReadPointer (0), sizeof (float) * (size_t) a.getNumSamples()) == 0;
}

bool same (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < 2; ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;

    return true;
}

std::unique_ptr<MultiOutSynth> freshProcessor (int factoryKit = 1)
{
    UserKitStore::settingsOptions().getDefaultFile().deleteFile();
    auto p = std::make_unique<MultiOutSynth>();
    EXPECT_TRUE (p->applyFactoryKit (factoryKit));
    p->prepareToPlay (rate, block);
    return p;
}

PlayingStyle::Track playingOf (const MultiOutSynth& p, int t) { return PlayingStyle::unpack (p.trackPlaying[t].load()); }
} // namespace

//==============================================================================
TEST (VelocityCurves, LevelsAtFourVelocitiesForEachCurveAndMinimum)
{
    struct Case
    {
        int curve, minimum;
        std::array<int, 4> at; // velocities 1, 32, 64, 127
    };

    using PlayingStyle::hard, PlayingStyle::linear, PlayingStyle::soft;

    for (const auto& c : { Case { soft, 0, { 11, 64, 90, 127 } }, Case { linear, 0, { 1, 32, 64, 127 } },
                           Case { hard, 0, { 1, 8, 32, 127 } }, Case { soft, 32, { 40, 80, 99, 127 } },
                           Case { linear, 32, { 33, 56, 80, 127 } }, Case { hard, 32, { 32, 38, 56, 127 } } })
    {
        const int velocities[] { 1, 32, 64, 127 };

        for (size_t i = 0; i < 4; ++i)
        {
            const auto v = PlayingStyle::curvedVelocity ((juce::uint8) velocities[i], c.curve, c.minimum);
            EXPECT_EQ ((int) v, c.at[i]) << PlayingStyle::curveName (c.curve) << " minimum " << c.minimum << " velocity " << velocities[i];
            EXPECT_GE ((int) v, juce::jmax (1, c.minimum));
        }

        EXPECT_EQ (PlayingStyle::curvedVelocity (0, c.curve, c.minimum), 0); // a release stays a release
    }

    // Linear with minimum 0 is the level law as it always was, for every velocity and volume.
    for (const auto volume : { 1.0f, 0.8f, 0.37f, 0.0f })
        for (int v = 0; v < 128; ++v)
            EXPECT_EQ (rewrittenVelocity ((juce::uint8) v, TrackNoteRule { 40, false, volume }),
                       (juce::uint8) (int) ((float) v * volume));

    // Through the render's rule, the curve comes before the volume, and a muted track stays silent.
    EXPECT_EQ (rewrittenVelocity (32, TrackNoteRule { 40, false, 0.5f, soft, 0 }), 32);
    EXPECT_EQ (rewrittenVelocity (32, TrackNoteRule { 40, true, 0.5f, soft, 32 }), 0);
}

TEST (VelocityCurves, TheTrackMenuSetsCurveMinimumBendRangeAndPressure)
{
    auto p = freshProcessor();

    // Every playing item of track 2's menu, by its submenu and text.
    std::map<juce::String, int> ids;
    p->showMenu = [&] (juce::PopupMenu& menu) {
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (auto* sub = it.getItem().subMenu.get())
                for (juce::PopupMenu::MenuItemIterator entry (*sub); entry.next();)
                    ids[it.getItem().text + "/" + entry.getItem().text] = entry.getItem().itemID;

        return 0;
    };
    p->openButtonClicked (2);

    for (const auto* item : { "Velocity/Soft", "Velocity/Linear", "Velocity/Hard", "Minimum level/0", "Minimum level/32",
                              "Bend range/\xc2\xb1"
                              "0 semitones",
                              "Bend range/\xc2\xb1"
                              "12 semitones",
                              "Pressure mute/Off",
                              "Pressure mute/On" })
        ASSERT_TRUE (ids.count (juce::String::fromUTF8 (item)) == 1) << item;

    for (const auto* item : { "Velocity/Hard", "Minimum level/32", "Bend range/\xc2\xb1"
                                                                   "7 semitones",
                              "Pressure mute/On" })
    {
        const auto id = ids[juce::String::fromUTF8 (item)];
        p->showMenu = [id] (juce::PopupMenu&) { return id; };
        p->openButtonClicked (2);
    }

    const auto set = playingOf (*p, 1);
    EXPECT_EQ (set.curve, PlayingStyle::hard);
    EXPECT_EQ (set.minimum, 32);
    EXPECT_EQ (set.bendRange, 7);
    EXPECT_TRUE (set.pressureMute);
    EXPECT_EQ (p->trackCode[1], "Bdrum"); // the instrument stays
    EXPECT_EQ (playingOf (*p, 0), PlayingStyle::defaultsFor ("Surdo"));

    // The rendered hit follows the curve: velocity 20 on Hard with minimum 32 plays as 35 would on Linear.
    const auto played = [&] (int velocity) {
        p->prepareToPlay (rate, block);
        return render (*p, { { 0, juce::MidiMessage::noteOn (1, 38, (juce::uint8) velocity) } }, 4096);
    };
    const auto curved = played (20);
    p->trackPlaying[1].store (PlayingStyle::pack ({}));
    EXPECT_TRUE (same (curved, played (PlayingStyle::curvedVelocity (20, PlayingStyle::hard, 32))));
}

//==============================================================================
TEST (GeneralMidiKeys, AGeneralMidiFilePlaysTheSalsaKitOnItsTracksAndNothingElse)
{
    auto p = freshProcessor ((int) (FactoryKits::findByName ("Salsa") - FactoryKits::kits.data()) + 1);
    p->setKeyLayout (InstrumentCatalogue::generalMidiKeys);

    // Conga1, Conga2, Bongo1, Timbal, Cowgui, Clave, Guiro, Shaker.
    const std::array<int, 8> expected { 63, 62, 61, 65, 56, 75, 73, 70 };

    for (int t = 0; t < 8; ++t)
        EXPECT_EQ (p->trackKey[t].load(), expected[(size_t) t]) << p->trackCode[t];

    // Each key of the General MIDI Latin percussion and tambourine: a mapped key sounds from its
    // track alone (silent with only that track muted), any other key is silent.
    const auto hit = [&] (int key) {
        p->prepareToPlay (rate, block);
        return maxAbs (render (*p, { { 0, juce::MidiMessage::noteOn (10, key, (juce::uint8) 100) } }, 4800), 0, 4800);
    };

    for (int key = 54; key <= 81; ++key)
    {
        const auto track = (int) (std::find (expected.begin(), expected.end(), key) - expected.begin());

        if (track == 8)
        {
            EXPECT_EQ (hit (key), 0.0f) << key;
            continue;
        }

        EXPECT_GT (hit (key), 0.001f) << key;
        p->params.muteOn[track].store (true);
        EXPECT_EQ (hit (key), 0.0f) << key;
        p->params.muteOn[track].store (false);
    }

    // "Default" in the key menu follows the layout; back on Kit the tracks take their own keys.
    p->kitKey[0] = 50;
    p->showMenu = [] (juce::PopupMenu&) { return Menus::defaultKeyId; };
    p->openKeyClicked (1);
    EXPECT_EQ (p->kitKey[0], 63);

    p->setKeyLayout (InstrumentCatalogue::kitKeys);
    EXPECT_EQ (p->kitKey[0], 36);
    EXPECT_EQ (p->kitKey[7], 48);
    p->openKeyClicked (2);
    EXPECT_EQ (p->kitKey[1], 38);

    // Under General MIDI an instrument GM lacks keeps the track's key, and a factory kit's
    // instruments come on their General MIDI keys.
    p->setKeyLayout (InstrumentCatalogue::generalMidiKeys);
    ASSERT_TRUE (p->applyFactoryKit (1)); // Samba Lento: Surdo, Bdrum, Tamb, PanL, PanHi, Shaker, Cuica1, Cuica2
    EXPECT_EQ (p->kitKey[0], 35);
    EXPECT_EQ (p->kitKey[1], 36);
    EXPECT_EQ (p->kitKey[2], 40); // tamborim: no General MIDI key
    EXPECT_EQ (p->kitKey[3], 41);
    EXPECT_EQ (p->kitKey[4], 54);
    EXPECT_EQ (p->kitKey[6], 78);
    EXPECT_EQ (p->kitKey[7], 79);
    EXPECT_EQ (p->trackKey[7].load(), 79);
}

TEST (GeneralMidiKeys, TheRendererTakesTheLayout)
{
    RenderOptions options;
    EXPECT_EQ (parseRenderArguments ({ "in.mid", "--keys", "gm", "--kit", "Salsa" }, options), juce::String());
    EXPECT_EQ (options.keys, "gm");
    RenderOptions wrong;
    EXPECT_TRUE (parseRenderArguments ({ "in.mid", "--keys", "GM" }, wrong).startsWith ("--keys takes kit or gm"));

    UserKitStore::settingsOptions().getDefaultFile().deleteFile();
    MultiOutSynth p;
    ASSERT_TRUE (configure (p, options, "Salsa").wasOk());
    EXPECT_EQ (p.getKeyLayout(), InstrumentCatalogue::generalMidiKeys);
    EXPECT_EQ (p.kitKey[0], 63);
}

//==============================================================================
namespace
{
// A track synthesiser playing a 220 Hz sine on key 60, at 48 kHz.
struct SineTrack
{
    static constexpr double hz = 220.0;

    SineTrack()
    {
        juce::AudioBuffer<float> sine (1, (int) (rate * 4));

        for (int i = 0; i < sine.getNumSamples(); ++i)
            sine.setSample (0, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / rate));

        const auto decoded = decodedMono (sine, rate);
        synth.addVoice (new TrackVoice (synth));
        synth.setCurrentPlaybackSampleRate (rate);
        synth.setMinimumRenderingSubdivisionSize (1, true);
        synth.replaceSound (new TrackSound (decoded, 60, pitch));
    }

    // Renders `length` samples in blocks of `blockSize`; events at their samples.
    juce::AudioBuffer<float> play (const std::vector<Event>& events, int length, int blockSize, std::size_t* allocations = nullptr)
    {
        juce::AudioBuffer<float> out (1, length);
        out.clear();
        juce::MidiBuffer midi;
        midi.ensureSize (1 << 16);

        for (int start = 0; start < length; start += blockSize)
        {
            const auto n = juce::jmin (blockSize, length - start);
            midi.clear();

            // The synthesiser reads the events at their places in the whole output.
            for (const auto& e : events)
                if (e.sample >= start && e.sample < start + n)
                    midi.addEvent (e.message, e.sample);

            std::size_t unused = 0;
            AllocationCounter::Scope counting (allocations != nullptr ? *allocations : unused);
            synth.renderNextBlock (out, midi, start, n);
        }

        return out;
    }

    std::atomic<int> pitch { 0 };
    TrackSynthesiser synth;
};

// The frequency between each pair of upward zero crossings, at the time halfway between them.
std::vector<std::pair<double, double>> frequencies (const juce::AudioBuffer<float>& b, int from)
{
    std::vector<std::pair<double, double>> f;
    double last = -1.0;
    const auto* x = b.getReadPointer (0);

    for (int i = from + 1; i < b.getNumSamples(); ++i)
    {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            const auto at = (i - 1) + x[i - 1] / (x[i - 1] - x[i]);

            if (last >= 0.0)
                f.emplace_back ((at + last) * 0.5, rate / (at - last));

            last = at;
        }
    }

    return f;
}

double cents (double f, double reference) { return 1200.0 * std::log2 (f / reference); }
} // namespace

TEST (PitchBend, ARingingHitFollowsAWheelRampWithinFiveCentsAndNoSteps)
{
    // Down to the bottom, then a ramp over one second to the top, a wheel message every 256
    // samples; the hit started before the wheel moved.
    const auto rampStart = 4800, rampLength = (int) rate, length = rampStart + rampLength + 9600;
    const auto wheelAt = [&] (int sample) {
        return juce::jlimit (0, 16383, (int) std::lround (16383.0 * (sample - rampStart) / rampLength));
    };
    std::vector<Event> events { { 0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127) } };

    for (int s = rampStart; s <= rampStart + rampLength + 256; s += 256)
        events.push_back ({ s, juce::MidiMessage::pitchWheel (1, wheelAt (s)) });

    SineTrack track;
    std::size_t allocations = 0;
    const auto bent = track.play (events, length, block, &allocations);

    double worst = 0.0;

    for (const auto& [at, f] : frequencies (bent, 0))
    {
        if (at < rampStart + 480 || at > length - 100)
            continue; // before the ramp the hit plays at its own pitch (checked below), then glides to its start

        // The wheel position sent last before this point, as a bend of ±2 semitones.
        const auto sent = rampStart + ((int) at - rampStart) / 256 * 256;
        const auto expected = SineTrack::hz * std::pow (2.0, PlayingStyle::bendSemitones (wheelAt (juce::jmin (sent, rampStart + rampLength)), 2) / 12.0);
        worst = juce::jmax (worst, std::abs (cents (f, expected)));
    }

    EXPECT_LT (worst, 5.0);
    EXPECT_LT (std::abs (cents (frequencies (bent, 0)[10].second, SineTrack::hz)), 0.5);

    // No discontinuity: no sample-to-sample step beyond what the sine itself takes at the
    // highest pitch reached, and the same render in other blocks is the same, sample for sample.
    const auto sineStep = 0.5 * juce::MathConstants<double>::twoPi * SineTrack::hz * std::pow (2.0, 2.0 / 12.0) / rate;
    EXPECT_LT (maxStep (bent, 1, length), sineStep * 1.05);

    for (const auto otherBlock : { 100, 1024 })
    {
        SineTrack again;
        EXPECT_TRUE (sameMono (bent, again.play (events, length, otherBlock))) << otherBlock;
    }

    if (AllocationCounter::available)
    {
        EXPECT_EQ (allocations, 0u);
    }
}

TEST (PitchBend, TheTracksRangeSetsHowFarTheWheelBends)
{
    struct Case
    {
        int range, wheel;
        double semitones;
    };

    for (const auto& c : { Case { 2, 16383, 2.0 }, Case { 2, 0, -2.0 }, Case { 12, 16383, 12.0 }, Case { 12, 0, -12.0 },
                           Case { 0, 16383, 0.0 }, Case { 7, 8192, 0.0 }, Case { 4, 12288, 4.0 * 4096 / 8191 } })
    {
        // The wheel is where it is when the hit starts, and moves there again while it rings.
        SineTrack track;
        track.synth.setPlaying (c.range, false);
        const auto startBent = track.play ({ { 0, juce::MidiMessage::pitchWheel (1, c.wheel) }, { 1, juce::MidiMessage::noteOn (1, 60, 1.0f) } },
                                           14400, block);

        SineTrack moving;
        moving.synth.setPlaying (c.range, false);
        const auto bentLater = moving.play ({ { 0, juce::MidiMessage::noteOn (1, 60, 1.0f) }, { 2400, juce::MidiMessage::pitchWheel (1, c.wheel) } },
                                            14400, block);

        for (const auto* b : { &startBent, &bentLater })
        {
            const auto f = frequencies (*b, 4800);
            ASSERT_GT (f.size(), 5u);
            EXPECT_NEAR (cents (f[f.size() / 2].second, SineTrack::hz), c.semitones * 100.0, 1.0) << c.range << " " << c.wheel;
        }
    }
}

//==============================================================================
TEST (PressureMutes, PressureOnARingingSurdoFadesItWithinItsTimeWithoutAClick)
{
    // Samba Lento: the surdo on track 1, key 36; it rings on well past half a second.
    auto p = freshProcessor();
    ASSERT_EQ (p->trackCode[0], "Surdo");
    EXPECT_TRUE (playingOf (*p, 0).pressureMute);
    EXPECT_FALSE (playingOf (*p, 1).pressureMute); // the bass drum is dry already

    const auto pressAt = 24000, length = 48000;
    const auto note = Event { 100, juce::MidiMessage::noteOn (1, 36, (juce::uint8) 110) };
    const auto alone = [&] {
        p->prepareToPlay (rate, block);
        return render (*p, { note }, length);
    }();
    ASSERT_GT (maxAbs (alone, pressAt + 4000, pressAt + 8000), 0.001f);

    struct Case
    {
        juce::MidiMessage pressure;
        double fadeSeconds; // 0: no fade
    };

    const auto afterNoteOff = juce::MidiMessage::noteOff (1, 36);

    for (const auto& c : { Case { juce::MidiMessage::aftertouchChange (1, 36, 127), 0.020 },
                           Case { juce::MidiMessage::aftertouchChange (1, 36, PlayingStyle::pressureThreshold), 0.080 },
                           Case { juce::MidiMessage::aftertouchChange (1, 36, 80), 0.050 },
                           Case { juce::MidiMessage::channelPressureChange (1, 127), 0.020 },
                           Case { juce::MidiMessage::aftertouchChange (1, 36, PlayingStyle::pressureThreshold - 1), 0.0 },
                           Case { juce::MidiMessage::aftertouchChange (1, 38, 127), 0.0 } }) // another track's key
    {
        p->prepareToPlay (rate, block);
        std::size_t allocations = 0;
        const auto pressed = render (*p, { note, { pressAt, c.pressure } }, length, &allocations);
        const auto fade = (int) std::lround (c.fadeSeconds * rate);

        if (AllocationCounter::available)
        {
            EXPECT_EQ (allocations, 0u);
        }

        if (fade == 0)
        {
            EXPECT_TRUE (same (pressed, alone)) << c.pressure.getDescription();
            continue;
        }

        EXPECT_EQ (maxAbs (pressed, pressAt + fade + 1, length), 0.0f) << c.pressure.getDescription();
        EXPECT_GT (maxAbs (pressed, pressAt + fade * 3 / 4, pressAt + fade), 0.0f) << c.pressure.getDescription();
        // Each step is at most the recording's own plus one step of the fade.
        EXPECT_LE (maxStep (pressed, pressAt - 480, pressAt + fade + 2),
                   maxStep (alone, pressAt - 480, pressAt + fade + 2) + maxAbs (alone, pressAt, pressAt + fade) / (float) fade + 1.0e-6f)
            << c.pressure.getDescription();
    }

    // Channel pressure after the key was let go, or with the track's pressure mute off, leaves
    // the hit ringing.
    const auto released = Event { 2000, afterNoteOff };
    p->prepareToPlay (rate, block);
    const auto releasedAlone = render (*p, { note, released }, length);
    p->prepareToPlay (rate, block);
    EXPECT_TRUE (same (releasedAlone, render (*p, { note, released, { pressAt, juce::MidiMessage::channelPressureChange (1, 127) } }, length)));

    auto off = playingOf (*p, 0);
    off.pressureMute = false;
    p->trackPlaying[0].store (PlayingStyle::pack (off));
    p->prepareToPlay (rate, block);
    EXPECT_TRUE (same (alone, render (*p, { note, { pressAt, juce::MidiMessage::aftertouchChange (1, 36, 127) } }, length)));
}

TEST (PressureMutes, DefaultsAreOnForDrumsThatRingAndFollowTheInstrument)
{
    for (const auto* code : { "Surdo", "Surdo2", "Alfaia", "Zab1", "Zab2", "Conga1", "Conga2", "Atabaq", "Pand1", "PanL", "Agogo1",
                              "AgoLow", "Crash", "OpenH" })
        EXPECT_TRUE (PlayingStyle::defaultsFor (code).pressureMute) << code;

    for (const auto* code : { "Bdrum", "Snare", "HiHat", "Clave", "Shaker", "Tamb", "Cuica1", "" })
        EXPECT_FALSE (PlayingStyle::defaultsFor (code).pressureMute) << code;

    // A track that keeps its default follows a new instrument; one the user set keeps its setting.
    auto p = freshProcessor(); // Samba Lento
    auto kept = playingOf (*p, 0);
    kept.pressureMute = false;
    kept.curve = PlayingStyle::soft;
    p->trackPlaying[0].store (PlayingStyle::pack (kept));
    ASSERT_TRUE (p->applyFactoryKit ((int) (FactoryKits::findByName ("Afro") - FactoryKits::kits.data()) + 1));
    EXPECT_FALSE (playingOf (*p, 0).pressureMute); // Surdo to Atabaq: turned off by the user, so off
    EXPECT_EQ (playingOf (*p, 0).curve, PlayingStyle::soft);
    EXPECT_TRUE (playingOf (*p, 1).pressureMute);  // Bdrum to Conga1
    EXPECT_TRUE (playingOf (*p, 2).pressureMute);  // Tamb to Conga2
    EXPECT_FALSE (playingOf (*p, 7).pressureMute); // Cuica2 to Choc
}

//==============================================================================
TEST (PlayingSettings, SessionsAndUserKitsKeepThemAndOlderOnesGetTheDefaults)
{
    const PlayingStyle::Tracks chosen { { { PlayingStyle::soft, 16, 12, false }, { PlayingStyle::hard, 0, 0, true }, {}, {}, { PlayingStyle::linear, 64, 5, true }, {}, {}, { PlayingStyle::soft, 127, 1, false } } };

    // Older sessions and settings files (saved before these settings existed): the defaults.
    const auto fixtures = juce::File (VORNALTO_SOURCE_DIR).getChildFile ("tests/fixtures");
    juce::MemoryBlock old;
    ASSERT_TRUE (fixtures.getChildFile ("session-before-choke.bin").loadFileAsData (old));

    {
        auto p = freshProcessor();
        p->setPlayingSettings (chosen);
        p->setKeyLayout (InstrumentCatalogue::generalMidiKeys);
        p->setStateInformation (old.getData(), (int) old.getSize());
        EXPECT_EQ (p->trackCode[3], "OpenH");
        EXPECT_EQ (p->playingSettings(), PlayingStyle::defaults (p->currentAssignment().codes));
        EXPECT_EQ (p->getKeyLayout(), InstrumentCatalogue::kitKeys);

        // Saved and restored: every setting comes back, the new attributes after the older ones.
        p->setPlayingSettings (chosen);
        p->setKeyLayout (InstrumentCatalogue::generalMidiKeys);
        const auto keys = p->currentAssignment().keys;
        juce::MemoryBlock state;
        p->getStateInformation (state);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
        ASSERT_NE (xml, nullptr);
        juce::StringArray names;

        for (int i = 0; i < xml->getNumAttributes(); ++i)
            names.add (xml->getAttributeName (i));

        EXPECT_GT (names.indexOf ("play0"), names.indexOf ("grooveBpm"));
        EXPECT_GT (names.indexOf ("keys"), names.indexOf ("play7"));

        auto q = freshProcessor();
        q->setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_EQ (q->playingSettings(), chosen);
        EXPECT_EQ (q->getKeyLayout(), InstrumentCatalogue::generalMidiKeys);
        EXPECT_EQ (q->currentAssignment().keys, keys);
    }

    // Damaged values read as the instrument's defaults.
    for (const auto* text : { "", "linear 0 2", "loud 0 2 on", "soft 200 2 on", "soft 0 13 on", "soft -1 2 on", "soft 0 2 yes" })
        EXPECT_EQ (PlayingStyle::parse (text, PlayingStyle::defaultsFor ("Surdo")), PlayingStyle::defaultsFor ("Surdo")) << text;

    const auto settingsFile = UserKitStore::settingsOptions().getDefaultFile();
    settingsFile.getParentDirectory().createDirectory();
    settingsFile.deleteFile();
    ASSERT_TRUE (fixtures.getChildFile ("settings-before-choke.settings").copyFileTo (settingsFile));

    {
        MultiOutSynth p;
        p.showMenu = [] (juce::PopupMenu&) { return 1; };
        p.getKits();
        EXPECT_EQ (p.kitNameLabel->getText(), "Old Bossa");
        EXPECT_EQ (p.playingSettings(), PlayingStyle::defaults (p.currentAssignment().codes));

        p.setPlayingSettings (chosen);
        p.kitNameEditor->setText ("Played", false);
        p.savingKits();
    }

    {
        MultiOutSynth p;
        p.showMenu = [] (juce::PopupMenu&) { return 2; };
        p.getKits();
        EXPECT_EQ (p.kitNameLabel->getText(), "Played");
        EXPECT_EQ (p.playingSettings(), chosen);

        // Deleting the old kit moves this one down a slot, settings and all.
        p.showMenu = [] (juce::PopupMenu&) { return 1; };
        p.deleteKit();
        p.setPlayingSettings ({});
        p.getKits();
        EXPECT_EQ (p.kitNameLabel->getText(), "Played");
        EXPECT_EQ (p.playingSettings(), chosen);
    }

    settingsFile.deleteFile();
}

TEST (DrumNames, HostsAndTheWindowNameEachTracksKey)
{
    auto p = freshProcessor ((int) (FactoryKits::findByName ("Salsa") - FactoryKits::kits.data()) + 1);
    EXPECT_EQ (p->getNameForMidiNoteNumber (36, 1), std::optional<juce::String> ("Conga1"));
    EXPECT_EQ (p->getNameForMidiNoteNumber (37, 1), std::nullopt);

    p->kitKey[1] = 36; // two tracks on one key: both named
    p->keyMenuTrack = 2;
    p->pendingKey = 36;
    p->changenote();
    EXPECT_EQ (p->getNameForMidiNoteNumber (36, 1), std::optional<juce::String> ("Conga1 + Conga2"));
    EXPECT_EQ (p->keyNameLabels[1]->getText(), "C1");

    p->setKeyLayout (InstrumentCatalogue::generalMidiKeys);
    EXPECT_EQ (p->getNameForMidiNoteNumber (75, 1), std::optional<juce::String> ("Clave"));
    EXPECT_EQ (p->keyNameLabels[0]->getText(), Menus::keyName (63));
}
