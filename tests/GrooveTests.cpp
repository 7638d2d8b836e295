// Grooves: the notation and its errors, the shipped library, the player against a simulated
// host, the processor path, the session, the window's drag-out file and the renderer.

#include "GroovePanel.h"
#include "PluginEditor.h"
#include "Main.h"
#include "Renderer.h"
#include "core/FactoryKits.h"
#include "core/GrooveHumanize.h"
#include "core/GrooveLibrary.h"
#include "core/GrooveMidi.h"
#include "core/GrooveNotation.h"
#include "core/GroovePlayer.h"
#include "core/GrooveTexts.h"
#include "core/MidiRewrite.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

namespace
{
using GrooveNotation::Groove;

const char* const header = "kit: K\ntracks: a b c d e f g h\n";
const char* const oneBar = "groove: G\nkind: main\nmeter: 2/4\nbars: 1\ngrid: 16\n"; // lines 3 to 7

GrooveNotation::File parseOrFail (const std::string& text)
{
    GrooveNotation::File file;
    GrooveNotation::Error error;
    EXPECT_TRUE (GrooveNotation::parse (text, file, error)) << error.toString();
    return file;
}

struct TempFolder
{
    juce::TemporaryFile folder { "vornalto-grooves" };
    TempFolder() { folder.getFile().createDirectory(); }
    ~TempFolder() { folder.getFile().deleteRecursively(); }
    juce::File operator/ (const char* name) const { return folder.getFile().getChildFile (name); }
};

juce::MidiFile readMidi (const juce::MemoryBlock& bytes)
{
    juce::MemoryInputStream in (bytes, false);
    juce::MidiFile midi;
    EXPECT_TRUE (midi.readFrom (in, true));
    return midi;
}
} // namespace

//==============================================================================
TEST (GrooveNotation, ReadsHeadersStepsSwingContinuationsAndComments)
{
    const auto file = parseOrFail (std::string (header)
                                   + "# a comment line\n"
                                     "groove: One\nkind: fill\nmeter: 2/4\nbars: 2\ngrid: 16\nswing: 60\ntempo: 97.3\n"
                                     "clave: 2-3\nfeel: a line about it\n"
                                     "a | X... .... |\n"
                                     "  | ..g. ...o |   # the second bar, carried on\n"
                                     "h | .x.. .... | -------- |\n");

    EXPECT_EQ (file.kit, "K");
    EXPECT_EQ (file.tracks[7], "h");
    ASSERT_EQ (file.grooves.size(), 1u);
    const auto& g = file.grooves[0];
    EXPECT_EQ (g.name, "One");
    EXPECT_EQ (g.kind, "fill");
    EXPECT_EQ (g.clave, "2-3");
    EXPECT_EQ (g.feel, "a line about it");
    EXPECT_DOUBLE_EQ (g.tempo, 97.3);
    EXPECT_DOUBLE_EQ (g.lengthInBeats(), 4.0);

    // The second sixteenth of each pair sits 60 % into the pair: 0.05 beats late.
    struct Expected
    {
        double beat;
        int track, velocity;
    };
    const Expected expected[] { { 0.0, 0, 120 }, { 0.3, 7, 92 }, { 2.5, 0, 34 }, { 3.8, 0, 64 } };
    ASSERT_EQ (g.hits.size(), std::size (expected));

    for (size_t i = 0; i < g.hits.size(); ++i)
    {
        EXPECT_NEAR (g.hits[i].beat, expected[i].beat, 1.0e-12) << i;
        EXPECT_EQ (g.hits[i].track, expected[i].track) << i;
        EXPECT_EQ (g.hits[i].velocity, expected[i].velocity) << i;
    }

    // Each hit is let go a thirty-second note later, or at its track's next hit (wrapping).
    const double releases[] { 0.125, 0.425, 2.625, 3.925 };
    ASSERT_EQ (g.releases.size(), std::size (releases));

    for (size_t i = 0; i < g.releases.size(); ++i)
    {
        EXPECT_NEAR (g.releases[i].beat, releases[i], 1.0e-12) << i;
        EXPECT_EQ (g.releases[i].velocity, 0);
    }

    // 12/8 on an eighth-note grid: twelve steps a bar, six quarter notes long.
    const auto compound = parseOrFail (std::string (header) + "groove: Six\nkind: main\nmeter: 12/8\nbars: 1\ngrid: 8\n"
                                                              "b | X.x.xx.x.x.x |\n");
    EXPECT_DOUBLE_EQ (compound.grooves[0].lengthInBeats(), 6.0);
    EXPECT_DOUBLE_EQ (compound.grooves[0].hits.back().beat, 5.5);
}

TEST (GrooveNotation, ReportsEachKindOfErrorWithLineAndColumn)
{
    const std::string h = header, g = oneBar;
    struct Case
    {
        std::string text;
        int line, column;
        const char* message;
    };
    const Case cases[] {
        { "# nothing\n", 1, 1, "never names its kit" },
        { "groove: G\n", 1, 1, "must come after" },
        { "kit: K\ntracks: a b c\n", 2, 9, "eight tracks" },
        { "kit: K\ntracks: a b c d e f g a\n", 2, 23, "listed twice" },
        { h + "groove: A/B\n", 3, 10, "cannot hold \"/\"" },
        { h + "groove: G\nkinds: main\n", 4, 1, "unknown key \"kinds\"" },
        { h + "groove: G\nkind: intro\n", 4, 7, "kind is main" },
        { h + "groove: G\nkind: main\nmeter: 3/5\n", 5, 8, "meter is" },
        { h + "groove: G\nkind: main\nmeter: 2/4\nbars: 5\n", 6, 7, "bars is" },
        { h + "groove: G\nkind: main\nmeter: 2/4\nbars: 1\ngrid: 16\nswing: 90\n", 8, 8, "swing is" },
        { h + "groove: G\nkind: main\nmeter: 2/4\nbars: 1\ngrid: 16\ntempo: fast\n", 8, 8, "tempo is" },
        { h + "groove: G\nkind: main\nmeter: 2/4\nbars: 1\ngrid: 16\nclave: 3-3\n", 8, 8, "clave is" },
        { h + "groove: G\nkind: main\na | x... .... |\n", 5, 1, "needs \"meter:\"" },
        { h + "groove: G\nkind: main\nmeter: 3/8\nbars: 1\ngrid: 8\nswing: 60\na | x.x |\n", 9, 1, "even number" },
        { h + "groove: G\nkind: main\nmeter: 3/8\nbars: 1\ngrid: 4\na | x |\n", 8, 1, "whole steps" },
        // Swing's pairs would cross a beat on a triplet grid, in 4/4 and in 12/8.
        { h + "groove: G\nkind: main\nmeter: 4/4\nbars: 1\ngrid: 12\nswing: 60\na | x..x..x..x.. |\n", 9, 1, "cross a beat" },
        { h + "groove: G\nkind: main\nmeter: 12/8\nbars: 1\ngrid: 8\nswing: 60\na | x.x..x.x.x.. |\n", 9, 1, "cross a beat" },
        { h + g + "swing: 55\ntiming: samba\n", 9, 1, "swing or timing, not both" },
        { h + g + "timing: samba\nswing: 55\n", 9, 1, "swing or timing, not both" },
        { h + g + "timing: sambinha\n", 8, 9, "timing is a feel (straight, samba)" },
        { h + g + "timing: 0 -50\n", 8, 11, "from -45 to 45" },
        { h + g + "timing: -5 0\n", 8, 9, "cannot come early" },
        { h + g + "timing: 0 -10 -10\na | x... .... |\n", 9, 1, "do not divide a bar of 8 steps" },
        { h + g + "a | x..q .... |\n", 8, 8, "unknown step \"q\"" },
        { h + g + "a | x... ... | x\n", 8, 3, "this bar has 7 steps" },
        { h + g + "a | x... .... x |\n", 8, 15, "more steps" },
        { h + g + "z | x... .... |\n", 8, 1, "not one of the kit's tracks" },
        { h + g + "a | x... .... |\nb | x... .... |\na | x... .... |\n", 10, 1, "already has a line" },
        { h + g + "| x... .... |\n", 8, 1, "must follow a track line" },
        { h + g + "a | x... .... |\nswing: 55\n", 9, 1, "must come before" },
        { h + g + "a | x... |\n", 8, 3, "this bar has 4 steps" },
        { h + "groove: G\nkind: main\nmeter: 2/4\nbars: 2\ngrid: 16\na | x... .... |\n", 8, 1, "has 8 steps, the groove's 2 bar(s) need 16" },
        { h + g + "a | .... .... |\n", 3, 1, "has no notes" },
        { h + g, 3, 1, "has no track lines" },
        { h + g + "a | x... .... |\n" + g + "a | x... .... |\n", 9, 9, "already a groove named" },
        { h + g + "a | x... .... |\nthis line is nothing\n", 9, 1, "expected \"key: value\"" },
    };

    for (const auto& c : cases)
    {
        GrooveNotation::File file;
        GrooveNotation::Error error;
        SCOPED_TRACE (c.text);
        ASSERT_FALSE (GrooveNotation::parse (c.text, file, error));
        EXPECT_EQ (error.line, c.line) << error.toString();
        EXPECT_EQ (error.column, c.column) << error.toString();
        EXPECT_NE (error.message.find (c.message), std::string::npos) << error.toString();
    }
}

TEST (GrooveMidi, WritesTempoMeterNotesAndTheExactLength)
{
    const auto file = parseOrFail (std::string (header) + "groove: G\nkind: main\nmeter: 2/4\nbars: 2\ngrid: 16\nswing: 60\n"
                                                          "a | X... .... | ..g. ...o |\nh | .x.. .... | ........ |\n");
    const auto bytes = GrooveMidi::write (file.grooves[0], GrooveNotation::defaultKeys, "K / G", 97.3);
    const auto midi = readMidi ({ bytes.data(), bytes.size() });

    EXPECT_EQ (midi.getTimeFormat(), 480);
    ASSERT_EQ (midi.getNumTracks(), 1);
    const auto& track = *midi.getTrack (0);
    std::vector<std::array<int, 3>> notes; // tick, key, velocity
    double tempo = 0.0, end = -1.0;
    int numerator = 0, denominator = 0;

    for (const auto* e : track)
    {
        const auto& m = e->message;

        if (m.isTempoMetaEvent())
            tempo = 60.0 / m.getTempoSecondsPerQuarterNote();
        else if (m.isTimeSignatureMetaEvent())
            m.getTimeSignatureInfo (numerator, denominator);
        else if (m.isEndOfTrackMetaEvent())
            end = m.getTimeStamp();
        else if (m.isNoteOn())
        {
            EXPECT_EQ (m.getChannel(), 10);
            notes.push_back ({ (int) m.getTimeStamp(), m.getNoteNumber(), m.getVelocity() });
        }
    }

    EXPECT_NEAR (tempo, 97.3, 0.01);
    EXPECT_EQ (numerator, 2);
    EXPECT_EQ (denominator, 4);
    EXPECT_EQ (end, 4 * 480.0);
    const std::vector<std::array<int, 3>> expected { { 0, 36, 120 }, { 144, 48, 92 }, { 1200, 36, 34 }, { 1824, 36, 64 } };
    EXPECT_EQ (notes, expected);
}

//==============================================================================
TEST (GrooveLibrary, EveryKitHasItsMainGrooveVariationBreakAndFillOnItsOwnTracks)
{
    const auto& library = GrooveLibrary::get();
    EXPECT_TRUE (library.problems().isEmpty()) << library.problems().joinIntoString ("\n");
    EXPECT_GE (library.all().size(), 64u);
    EXPECT_EQ (GrooveTexts::numTexts, 16);

    // Each file's tracks are its kit's instruments in order.
    for (int i = 0; i < GrooveTexts::numTexts; ++i)
    {
        const auto file = parseOrFail (GrooveTexts::texts[i].text);
        const auto* kit = FactoryKits::findByName (file.kit.c_str());
        ASSERT_NE (kit, nullptr) << GrooveTexts::texts[i].fileName;

        for (size_t t = 0; t < 8; ++t)
            EXPECT_EQ (file.tracks[t], kit->codes[t]) << GrooveTexts::texts[i].fileName;
    }

    for (const auto& kit : FactoryKits::kits)
    {
        SCOPED_TRACE (kit.name);
        const auto grooves = library.forKit (kit.name);
        EXPECT_GE (grooves.size(), 4u);
        std::set<std::string> kinds;

        for (const auto* entry : grooves)
        {
            SCOPED_TRACE (entry->name);
            const auto& g = *entry->groove;
            kinds.insert (g.kind == "call" ? "break" : g.kind);
            EXPECT_TRUE (g.bars >= 1 && g.bars <= 4);
            EXPECT_GT (g.tempo, 0.0);

            // The MIDI file holds every hit on its track's default key, and nothing else.
            const auto midi = readMidi (GrooveLibrary::midiFile (*entry));
            std::multiset<int> keys, expectedKeys;

            for (const auto* e : *midi.getTrack (0))
                if (e->message.isNoteOn())
                    keys.insert (e->message.getNoteNumber());

            for (const auto& hit : g.hits)
                expectedKeys.insert (GrooveNotation::defaultKeys[(size_t) hit.track]);

            EXPECT_EQ (keys, expectedKeys);

            // A clave part plays its stated direction: the three side in the bar the name puts first.
            const auto claveTrack = std::find_if (kit.codes.begin(), kit.codes.end(), [] (const char* c) { return std::strcmp (c, "Clave") == 0; });

            if ((g.clave == "3-2" || g.clave == "2-3") && g.bars == 2 && g.meterNumerator == 4 && claveTrack != kit.codes.end())
            {
                int perBar[2] {};

                for (const auto& hit : g.hits)
                    if (hit.track == (int) (claveTrack - kit.codes.begin()))
                        ++perBar[hit.beat < g.beatsPerBar() ? 0 : 1];

                if (perBar[0] + perBar[1] == 5)
                {
                    EXPECT_EQ (perBar[0], g.clave == "3-2" ? 3 : 2);
                }
            }
        }

        EXPECT_EQ (kinds, (std::set<std::string> { "break", "fill", "main", "variation" }));
    }
}

//==============================================================================
namespace
{
constexpr double rate = 48000.0;

struct Note
{
    juce::int64 sample;
    int key, velocity;
    bool operator== (const Note& o) const { return sample == o.sample && key == o.key && velocity == o.velocity; }
};

std::ostream& operator<< (std::ostream& os, const Note& n) { return os << "{" << n.sample << ", " << n.key << ", " << n.velocity << "}"; }

// A stretch of host time: from `sample` on the transport is at `ppq` and runs at `bpm`.
struct Segment
{
    juce::int64 sample;
    double ppq, bpm;
};

const GroovePlayer::Keys keys { 36, 38, 40, 41, 43, 45, 47, 48 };

// Plays `total` samples in blocks of at most `block` (a new segment starts a block) and
// returns every note the player sent, at its absolute sample.
std::vector<Note> playHost (GroovePlayer& player, const std::vector<Segment>& segments, juce::int64 total, int block,
                            int numerator, int denominator, std::vector<Note>* releases = nullptr)
{
    std::vector<Note> notes;
    juce::MidiBuffer out;
    out.ensureSize (reservedMidiBytes);

    for (juce::int64 start = 0; start < total;)
    {
        size_t s = 0;

        while (s + 1 < segments.size() && segments[s + 1].sample <= start)
            ++s;

        auto n = juce::jmin ((juce::int64) block, total - start);

        if (s + 1 < segments.size())
            n = juce::jmin (n, segments[s + 1].sample - start);

        const auto& seg = segments[s];
        GrooveTransport t;
        t.hostTransport = t.playing = true;
        t.bpm = seg.bpm;
        t.ppq = seg.ppq + (double) (start - seg.sample) / rate * seg.bpm / 60.0;
        t.numerator = numerator;
        t.denominator = denominator;
        const auto bar = numerator * 4.0 / denominator;
        t.hasBarStart = true;
        t.barStartPpq = std::floor (t.ppq / bar + 1.0e-9) * bar;

        out.clear();
        player.renderBlock (t, (int) n, rate, keys, out);

        for (const auto meta : out)
        {
            const auto m = meta.getMessage();
            EXPECT_EQ (m.getChannel(), 10);

            if (m.isNoteOn())
                notes.push_back ({ start + meta.samplePosition, m.getNoteNumber(), m.getVelocity() });
            else if (releases != nullptr && m.isNoteOff())
                releases->push_back ({ start + meta.samplePosition, m.getNoteNumber(), 0 });
        }

        start += n;
    }

    return notes;
}

// What a player exactly on the grid sends: every hit of the groove looped from `anchor`, in
// each segment at the sample its position falls on (segments after the first resume at once).
std::vector<Note> expectedNotes (const Groove& g, double anchor, const std::vector<Segment>& segments, juce::int64 total,
                                 bool releases = false)
{
    std::vector<Note> notes;

    for (size_t s = 0; s < segments.size(); ++s)
    {
        const auto& seg = segments[s];
        const auto end = s + 1 < segments.size() ? segments[s + 1].sample : total;
        const auto samplesPerBeat = rate * 60.0 / seg.bpm;
        const auto from = s == 0 ? anchor : seg.ppq - 0.5 / samplesPerBeat;

        for (double pass = std::floor ((from - anchor) / g.lengthInBeats()) - 1;; ++pass)
        {
            const auto passStart = anchor + pass * g.lengthInBeats();

            if ((passStart - seg.ppq) * samplesPerBeat > (double) (end - seg.sample))
                break;

            for (const auto& hit : releases ? g.releases : g.hits)
            {
                const auto at = passStart + hit.beat;
                const auto sample = seg.sample + std::llround ((at - seg.ppq) * samplesPerBeat);

                if (at >= from - 1.0e-9 && sample >= seg.sample && sample < end)
                    notes.push_back ({ sample, keys[(size_t) hit.track], hit.velocity });
            }
        }
    }

    std::stable_sort (notes.begin(), notes.end(), [] (const Note& a, const Note& b) { return a.sample < b.sample; });
    return notes;
}

void sortNotes (std::vector<Note>& notes)
{
    std::stable_sort (notes.begin(), notes.end(), [] (const Note& a, const Note& b) { return std::tie (a.sample, a.key) < std::tie (b.sample, b.key); });
}

// A two-bar 4/4 groove with hits on the bar lines, the last sixteenth of the loop and swing.
const Groove& testGroove()
{
    static const auto file = parseOrFail (std::string (header) + "groove: G\nkind: main\nmeter: 4/4\nbars: 2\ngrid: 16\nswing: 58\n"
                                                                 "a | X... .... x.x. ...x | x... .... .... .... |\n"
                                                                 "c | .g.. o... .... .... | .... x... ..X. ...X |\n");
    return file.grooves[0];
}
} // namespace

TEST (GroovePlayer, FollowsTheHostOnTheSampleAtAnyTempoMeterStartAndBlockSize)
{
    struct Case
    {
        double bpm;
        int num, den;
        double startPpq;
        int block;
    };
    const Case cases[] {
        { 60.0, 4, 4, 0.0, 512 },     // starts on the bar line at once
        { 97.3, 4, 4, 1.37, 480 },    // mid-bar: waits for the two-bar cycle's first bar (ppq 8)
        { 180.0, 2, 4, 0.75, 256 },   // 2/4: the groove's eight beats are four bars, from ppq 8
        { 97.3, 2, 4, 0.0, 1000 },    // blocks across the loop boundary
        { 180.0, 4, 4, 7.99999, 64 }, // a hair before a cycle's first bar
        { 60.0, 2, 4, 5.0, 37 },      // odd block size
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.bpm) + " BPM " + juce::String (c.num) + "/" + juce::String (c.den) + " from "
                      + juce::String (c.startPpq) + ", blocks of " + juce::String (c.block));
        GroovePlayer player;
        player.setGroove (&testGroove());
        player.setPlaying (true);

        // The groove lies on the song's bar count: its first bar on a multiple of its eight beats.
        const auto length = testGroove().lengthInBeats();
        const auto anchor = std::ceil (c.startPpq / length - 1.0e-9) * length;
        const std::vector<Segment> segments { { 0, c.startPpq, c.bpm } };
        const auto total = (juce::int64) (rate * 60.0 / c.bpm * 24.0); // 24 beats: past two loops

        std::vector<Note> releases;
        auto played = playHost (player, segments, total, c.block, c.num, c.den, &releases);
        auto expected = expectedNotes (testGroove(), anchor, segments, total);
        sortNotes (played);
        sortNotes (expected);
        ASSERT_FALSE (expected.empty());
        EXPECT_EQ (played, expected);

        // Each hit is let go a thirty-second note later, or where its track strikes again.
        auto expectedReleases = expectedNotes (testGroove(), anchor, segments, total, true);
        sortNotes (releases);
        sortNotes (expectedReleases);
        EXPECT_EQ (releases, expectedReleases);
        EXPECT_TRUE (player.followsHost());
    }
}

TEST (GroovePlayer, FollowsTempoChangesJumpsAndHostLoops)
{
    GroovePlayer player;
    player.setGroove (&testGroove());
    player.setPlaying (true);

    // 120 BPM from the start; 97.3 BPM from sample 100 003 (where the transport stands then);
    // a jump to the middle of bar 3; a host loop back to the start.
    const auto ppqAt = [] (juce::int64 sample, const Segment& from) { return from.ppq + (double) (sample - from.sample) / rate * from.bpm / 60.0; };
    std::vector<Segment> segments { { 0, 0.0, 120.0 } };
    segments.push_back ({ 100003, ppqAt (100003, segments[0]), 97.3 });
    segments.push_back ({ 200000, 9.5, 97.3 });
    segments.push_back ({ 300000, 0.0, 97.3 });
    const juce::int64 total = 400000;

    auto played = playHost (player, segments, total, 512, 4, 4);
    auto expected = expectedNotes (testGroove(), 0.0, segments, total);
    sortNotes (played);
    sortNotes (expected);
    EXPECT_EQ (played, expected);
}

TEST (GroovePlayer, StartsOnTheNextCycleAfterPlayOrAHostRestartAndSwitchesGroovesAtTheCyclesEnd)
{
    const auto second = parseOrFail (std::string (header) + "groove: H\nkind: fill\nmeter: 4/4\nbars: 1\ngrid: 4\nh | xxxx |\n");
    const auto& other = second.grooves[0];
    const auto samplesPerBeat = rate * 60.0 / 120.0;

    GroovePlayer player;
    player.setGroove (&testGroove());

    // Not asked to play: nothing, whatever the host does.
    EXPECT_TRUE (playHost (player, { { 0, 0.0, 120.0 } }, 48000, 512, 4, 4).empty());

    // Asked to play while the host stands still: nothing either.
    player.setPlaying (true);
    {
        juce::MidiBuffer out;
        out.ensureSize (reservedMidiBytes);
        GrooveTransport stopped;
        stopped.hostTransport = true;
        stopped.ppq = 1.0;
        player.renderBlock (stopped, 512, rate, keys, out);
        EXPECT_TRUE (out.isEmpty());
    }

    // A host whose bar start lags ten million quarter notes behind, in bars of a sixteenth:
    // the player finds the bar line, and the groove's cycle of 32 such bars, at once (no walk
    // bar by bar on the audio thread).
    {
        GroovePlayer lagging;
        lagging.setGroove (&testGroove());
        lagging.setPlaying (true);
        juce::MidiBuffer out;
        out.ensureSize (reservedMidiBytes);
        GrooveTransport t;
        t.hostTransport = t.playing = t.hasBarStart = true;
        t.ppq = 1.0e7 + 0.3;
        t.barStartPpq = 0.0;
        t.numerator = 1;
        t.denominator = 16;
        lagging.renderBlock (t, 240000, rate, keys, out); // five seconds: the next cycle starts at 1e7 + 8
        ASSERT_FALSE (out.isEmpty());
        EXPECT_EQ ((*out.begin()).samplePosition, std::llround (7.7 * samplesPerBeat));
    }

    // The host starts mid-bar at ppq 2.5: the first note falls on the next cycle's first bar (ppq 8).
    const auto notes = playHost (player, { { 0, 2.5, 120.0 } }, (juce::int64) (8 * samplesPerBeat), 512, 4, 4);
    ASSERT_FALSE (notes.empty());
    EXPECT_EQ (notes.front().sample, std::llround (5.5 * samplesPerBeat));

    // Another groove chosen in the last bar of the cycle takes over at its end, the old one plays up to it.
    GroovePlayer switching;
    switching.setGroove (&testGroove());
    switching.setPlaying (true);
    playHost (switching, { { 0, 0.0, 120.0 } }, (juce::int64) (5 * samplesPerBeat), 512, 4, 4); // into bar 2, beat 2
    switching.setGroove (&other);
    const auto after = playHost (switching, { { 0, 5.0, 120.0 } }, (juce::int64) (8 * samplesPerBeat), 512, 4, 4);
    ASSERT_FALSE (after.empty());
    // Bar 2 of the first groove still plays (its hits at beats 5, 6.5, 7.75 after 5.0) ...
    EXPECT_EQ (after.front().sample, 0);
    EXPECT_EQ (after.front().key, 40);
    // ... and the new groove's only hit (track h, key 48) starts at ppq 8, then every beat.
    std::vector<juce::int64> h;

    for (const auto& n : after)
        if (n.key == 48)
            h.push_back (n.sample);

    ASSERT_GE (h.size(), 2u);
    EXPECT_EQ (h[0], std::llround (3.0 * samplesPerBeat));
    EXPECT_EQ (h[1], std::llround (4.0 * samplesPerBeat));
}

TEST (GroovePlayer, RunsOnItsOwnTempoWithoutAHostTransport)
{
    GroovePlayer player;
    player.setGroove (&testGroove());
    player.setOwnTempo (97.3);
    player.setPlaying (true);

    const auto samplesPerBeat = rate * 60.0 / 97.3;
    const auto total = (juce::int64) (samplesPerBeat * 17.0);
    std::vector<Note> played;
    juce::MidiBuffer out;
    out.ensureSize (reservedMidiBytes);

    for (juce::int64 start = 0; start < total; start += 333)
    {
        out.clear();
        player.renderBlock (GrooveTransport {}, 333, rate, keys, out);

        for (const auto meta : out)
            if (meta.getMessage().isNoteOn())
                played.push_back ({ start + meta.samplePosition, meta.getMessage().getNoteNumber(), meta.getMessage().getVelocity() });
    }

    // From the moment it starts, with no bar to wait for.
    auto expected = expectedNotes (testGroove(), 0.0, { { 0, 0.0, 97.3 } }, (total / 333 + 1) * 333);
    sortNotes (played);
    sortNotes (expected);
    EXPECT_EQ (played, expected);
    EXPECT_FALSE (player.followsHost());

    // The tempo is limited to the window's range.
    player.setOwnTempo (1000.0);
    EXPECT_EQ (player.getOwnTempo(), GroovePlayer::maxTempo);
}

TEST (GroovePlayer, WithoutAHostEachGroovePlaysAtItsWrittenTempoUntilTheUserSetsOne)
{
    // Quarter notes at 200 and at 90 BPM: a beat is 14400 and 32000 samples.
    const auto file = parseOrFail (std::string (header) + "groove: Fast\nkind: main\nmeter: 4/4\nbars: 1\ngrid: 4\ntempo: 200\na | xxxx |\n"
                                   + "groove: Slow\nkind: main\nmeter: 4/4\nbars: 1\ngrid: 4\ntempo: 90\na | xxxx |\n");
    const auto& fast = file.grooves[0];
    const auto& slow = file.grooves[1];
    GroovePlayer player;
    juce::int64 now = 0;

    // Plays on for `samples` in blocks of 350 without a host; the note-ons' samples.
    const auto play = [&] (juce::int64 samples) {
        std::vector<juce::int64> onsets;
        juce::MidiBuffer out;
        out.ensureSize (reservedMidiBytes);

        for (const auto end = now + samples; now < end; now += 350)
        {
            out.clear();
            player.renderBlock (GrooveTransport {}, 350, rate, keys, out);

            for (const auto meta : out)
                if (meta.getMessage().isNoteOn())
                    onsets.push_back (now + meta.samplePosition);
        }

        return onsets;
    };

    player.setGroove (&fast);
    EXPECT_FALSE (player.ownTempoIsSet());
    EXPECT_EQ (player.getOwnTempo(), 200.0);
    player.setPlaying (true);
    EXPECT_EQ (play (30000), (std::vector<juce::int64> { 0, 14400, 28800 }));

    // A groove chosen while another plays brings its tempo when it takes over (at the end of the
    // cycle, sample 57600, inside a block), not before.
    player.setGroove (&slow);
    EXPECT_EQ (player.getOwnTempo(), 200.0);
    EXPECT_EQ (play (100000), (std::vector<juce::int64> { 43200, 57600, 89600, 121600 }));
    EXPECT_EQ (player.getOwnTempo(), 90.0);

    // The user's tempo holds for every groove until they go back to each groove's own.
    player.setOwnTempo (120.0);
    EXPECT_TRUE (player.ownTempoIsSet());
    EXPECT_EQ (player.getOwnTempo(), 120.0);
    const auto spacedBy = [] (const std::vector<juce::int64>& onsets, juce::int64 samples) {
        ASSERT_GE (onsets.size(), 2u);

        for (size_t i = 1; i < onsets.size(); ++i)
            EXPECT_NEAR ((double) (onsets[i] - onsets[i - 1]), (double) samples, 1.0);
    };
    spacedBy (play (60000), 24000);
    player.followWrittenTempo();
    EXPECT_EQ (player.getOwnTempo(), 90.0);
    spacedBy (play (80000), 32000);

    // With a host the host's tempo rules whatever the groove is written for.
    GroovePlayer hosted;
    hosted.setGroove (&fast);
    hosted.setPlaying (true);
    const auto onHost = playHost (hosted, { { 0, 0.0, 120.0 } }, 48001, 256, 4, 4);
    ASSERT_EQ (onHost.size(), 3u);
    EXPECT_EQ (onHost[1].sample, 24000);
}

//==============================================================================
namespace
{
// A player run block by block from the song's start, by a host transport or without one (the
// Standalone), with the note-ons it sent and where they fell.
struct HostRun
{
    HostRun (GroovePlayer& p, int num, int den, bool withHost = true) : player (p), numerator (num), denominator (den), host (withHost) {}

    GroovePlayer& player;
    int numerator, denominator;
    bool host;
    double bpm = 120.0;
    double ppq = 0.0;
    std::vector<std::pair<double, int>> notes; // ppq of each note-on, key

    // Plays on from the current position for `beats` quarter notes in blocks of 256.
    void run (double beats)
    {
        const auto samplesPerBeat = rate * 60.0 / bpm;
        const auto end = ppq + beats;
        player.setOwnTempo (bpm); // the Standalone's tempo, when there is no host
        juce::MidiBuffer out;
        out.ensureSize (reservedMidiBytes);

        while (ppq < end - 1.0e-9)
        {
            const auto n = juce::jmax (1, juce::jmin (256, (int) std::ceil ((end - ppq) * samplesPerBeat - 1.0e-6)));
            GrooveTransport t;
            t.hostTransport = host;
            t.playing = true;
            t.ppq = ppq;
            t.bpm = bpm;
            t.numerator = numerator;
            t.denominator = denominator;
            const auto bar = numerator * 4.0 / denominator;
            t.hasBarStart = host;
            t.barStartPpq = std::floor (ppq / bar + 1.0e-9) * bar;
            out.clear();
            player.renderBlock (t, n, rate, keys, out);

            for (const auto meta : out)
                if (meta.getMessage().isNoteOn())
                    notes.push_back ({ ppq + meta.samplePosition / samplesPerBeat, meta.getMessage().getNoteNumber() });

            ppq += n / samplesPerBeat;
        }
    }

    // The bar (from 0) and key of the first note-on with a key in `wanted`.
    std::pair<int, int> first (std::set<int> wanted) const
    {
        const auto bar = numerator * 4.0 / denominator;

        for (const auto& [at, key] : notes)
            if (wanted.count (key) != 0)
                return { (int) std::floor (at / bar + 1.0e-6), key };

        return { -1, -1 };
    }
};

// Two two-bar grooves in a meter, each with one hit on the downbeat of each bar: A on keys 36
// (its bar 1) and 38 (its bar 2), B on 40 and 41.
GrooveNotation::File twoBarGrooves (const char* meter)
{
    const std::string bar = std::string (meter) == "2/4" ? "x... ...." : "x... .... .... ....";
    const std::string rest = std::string (meter) == "2/4" ? "---- ----" : "---- ---- ---- ----";
    std::string text = header;

    for (const auto* name : { "A", "B" })
    {
        const std::string first = std::string (name) == "A" ? "a" : "c", second = std::string (name) == "A" ? "b" : "d";
        text += std::string ("groove: ") + name + "\nkind: main\nmeter: " + meter + "\nbars: 2\ngrid: 16\n";
        text += first + " | " + bar + " | " + rest + " |\n" + second + " | " + rest + " | " + bar + " |\n";
    }

    return parseOrFail (text);
}
} // namespace

TEST (GroovePlayer, PlayAndGrooveChangesAtEveryBarLandOnTheCyclesFirstBar)
{
    for (const auto* meter : { "4/4", "2/4" })
    {
        const auto file = twoBarGrooves (meter);
        const auto& a = file.grooves[0];
        const auto& b = file.grooves[1];
        const auto beatsPerBar = a.beatsPerBar();

        for (int bar = 0; bar < 4; ++bar)
        {
            for (const auto within : { 0.0, 0.5 })
            {
                SCOPED_TRACE (std::string (meter) + ", bar " + std::to_string (bar + 1) + (within > 0.0 ? " mid-bar" : " on its bar line"));

                // Play pressed (the host running) anywhere: the groove starts on a cycle's first bar.
                GroovePlayer player;
                player.setGroove (&a);
                player.setPlaying (true);
                HostRun played { player, a.meterNumerator, a.meterDenominator };
                played.ppq = (bar + within) * beatsPerBar;
                played.run (5 * beatsPerBar);
                const auto startBar = within > 0.0 ? bar + 1 : bar;
                EXPECT_EQ (played.first ({ 36, 38 }), std::make_pair (startBar + startBar % 2, 36));

                // The Standalone too, and a change while A plays: B waits for A's cycle to end
                // and starts on its own first bar; chosen at once, B takes the next bar line on
                // the same grid, so its first bar still falls on the cycle's first bar.
                for (const auto host : { true, false })
                {
                    for (const auto atOnce : { false, true })
                    {
                        SCOPED_TRACE (std::string (host ? "host" : "Standalone") + (atOnce ? ", at once" : ""));
                        GroovePlayer changing;
                        changing.setGroove (&a);
                        changing.setPlaying (true);
                        HostRun run { changing, a.meterNumerator, a.meterDenominator, host };
                        run.run ((bar + within) * beatsPerBar);
                        changing.setGroove (&b, atOnce);
                        run.run (6 * beatsPerBar);

                        const auto switchBar = atOnce ? (within > 0.0 ? bar + 1 : bar) : (bar + (within > 0.0 ? 1 : 0) + 1) / 2 * 2;
                        const auto [firstBar, firstKey] = run.first ({ 40, 41 });
                        EXPECT_EQ (firstBar, switchBar);
                        EXPECT_EQ (firstKey, switchBar % 2 == 0 ? 40 : 41);

                        // A plays up to the switch and not after it.
                        for (const auto& [at, key] : run.notes)
                        {
                            if (key == 36 || key == 38)
                            {
                                EXPECT_LT (at, switchBar * beatsPerBar - 1.0e-6);
                            }
                        }
                    }
                }
            }
        }
    }
}

TEST (GroovePlayer, KeepsTheSongsClaveAcrossGroovesOfEitherDirectionAndOneBarFills)
{
    // A 3-2 groove (keys 36 on its three side, 38 on its two side), a 2-3 groove (40 on its two
    // side, 41 on its three side) and a one-bar fill on the three side (43).
    const auto file = parseOrFail (std::string (header)
                                   + "groove: Main 3-2\nkind: main\nmeter: 4/4\nbars: 2\ngrid: 8\nclave: 3-2\n"
                                     "a | x..x..x. | -------- |\nb | -------- | ..x.x... |\n"
                                     "groove: Other 2-3\nkind: variation\nmeter: 4/4\nbars: 2\ngrid: 8\nclave: 2-3\n"
                                     "c | ..x.x... | -------- |\nd | -------- | x..x..x. |\n"
                                     "groove: Fill\nkind: fill\nmeter: 4/4\nbars: 1\ngrid: 8\nclave: 3-2\n"
                                     "e | x..x..x. |\n");
    const auto& main = file.grooves[0];
    const auto& other = file.grooves[1];
    const auto& fill = file.grooves[2];

    GroovePlayer player;
    player.setGroove (&main);
    player.setPlaying (true);
    HostRun run { player, 4, 4 };
    run.run (4.0 + 2.0); // the main groove from bar 1: the three side on bars 1, 3, 5 …
    player.setGroove (&other);
    run.run (2.0 + 4.0 * 2.0); // into bar 4
    player.setGroove (&fill);
    run.run (4.0 * 7.0);

    // Which key sounds first in each bar (bar numbers from 0).
    std::map<int, int> firstKey;

    for (const auto& [at, key] : run.notes)
        firstKey.emplace ((int) std::floor (at / 4.0 + 1.0e-6), key);

    // The 2-3 groove comes in at the main groove's cycle end (bar 2) on its three side, its two
    // side follows; the fill waits for the next three side (bar 6, after the 2-3 groove's two
    // side on bar 5) and rests through the two sides.
    const std::map<int, int> expected { { 0, 36 }, { 1, 38 }, { 2, 41 }, { 3, 40 }, { 4, 41 }, { 5, 40 }, { 6, 43 }, { 8, 43 }, { 10, 43 } };
    EXPECT_EQ (firstKey, expected);
}

TEST (GrooveNotation, TimingMovesTheStatedStepsInTheExportedMidi)
{
    struct Case
    {
        const char* groove;
        int stepTicks;
        std::vector<double> offsets; // percent of a step, per step of the cycle
        int clocksPerClick;
    };
    const Case cases[] {
        { "Samba / Escola", 120, { 0, 0, -10, -14 }, 24 },               // 3rd and 4th sixteenths early
        { "Batucada / Enredo", 120, { 0, 0, -10, -14 }, 24 },            //
        { "Samba Lento / Samba lento", 120, { 0, 0, -7.5, -10.5 }, 24 }, // the same milliseconds at 84 BPM
        { "Salsa / Salsa 2-3, cáscara", 240, { 0 }, 24 },                // straight
        { "Rumba / Guaguancó 3-2", 120, { 0 }, 24 },                     //
        { "Ixexa / Ijexá", 240, { 0 }, 24 },                             //
        { "Rumba / Columbia", 240, { 0 }, 36 },                          // 12/8 clicks in dotted quarters
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.groove);
        const auto* entry = GrooveLibrary::get().find (juce::String::fromUTF8 (c.groove));
        ASSERT_NE (entry, nullptr);
        const auto midi = readMidi (GrooveLibrary::midiFile (*entry));
        std::set<size_t> movedSteps;
        int notes = 0;

        for (const auto* e : *midi.getTrack (0))
        {
            const auto& m = e->message;

            if (m.isTimeSignatureMetaEvent())
            {
                EXPECT_EQ (m.getMetaEventData()[2], c.clocksPerClick);
            }

            if (! m.isNoteOn())
                continue;

            // The nearest step, then where the groove's timing puts it.
            const auto tick = (int) m.getTimeStamp();
            const auto step = (int) std::lround ((double) tick / c.stepTicks);
            const auto inCycle = (size_t) step % c.offsets.size();
            EXPECT_EQ (tick, std::lround ((step + c.offsets[inCycle] / 100.0) * c.stepTicks)) << "step " << step;

            if (std::abs (c.offsets[inCycle]) > 0.0)
                movedSteps.insert (inCycle);

            ++notes;
        }

        EXPECT_GT (notes, 8);

        // The samba grooves play on both moved sixteenths (the test checks something).
        if (c.offsets.size() > 1)
        {
            EXPECT_EQ (movedSteps, (std::set<size_t> { 2, 3 }));
        }
    }

    // Every samba groove moves the third and fourth sixteenths early by 10 to 20 ms at its tempo.
    int samba = 0;

    for (const auto& entry : GrooveLibrary::get().all())
    {
        const auto& g = *entry.groove;

        if (g.stepOffsets.size() != 4)
            continue;

        SCOPED_TRACE (entry.fullName());
        const auto stepMs = 60000.0 / g.tempo * 4.0 / g.grid;
        EXPECT_EQ (g.stepOffsets[0], 0.0);
        EXPECT_EQ (g.stepOffsets[1], 0.0);

        for (const auto step : { 2, 3 })
        {
            EXPECT_GE (-g.stepOffsets[(size_t) step] / 100.0 * stepMs, 10.0) << "step " << step;
            EXPECT_LE (-g.stepOffsets[(size_t) step] / 100.0 * stepMs, 20.0) << "step " << step;
        }

        ++samba;
    }

    EXPECT_GT (samba, 20);

    // "timing: samba" is its offsets written out: 10 % and 14 % of a sixteenth early.
    const auto named = parseOrFail (std::string (header) + oneBar + "timing: samba\na | xxxx xxxx |\n");
    const auto written = parseOrFail (std::string (header) + oneBar + "timing: 0 0 -10 -14\na | xxxx xxxx |\n");
    ASSERT_EQ (named.grooves[0].hits.size(), 8u);

    for (size_t i = 0; i < 8; ++i)
    {
        EXPECT_DOUBLE_EQ (named.grooves[0].hits[i].beat, written.grooves[0].hits[i].beat);
        EXPECT_NEAR (named.grooves[0].hits[i].beat, i * 0.25 + (i % 4 == 2 ? -0.025 : i % 4 == 3 ? -0.035
                                                                                                 : 0.0),
                     1.0e-12);
    }
}

TEST (GrooveHumanize, RepeatsForAGrooveStaysWithinItsBoundsAndIsOffAtZero)
{
    std::set<std::uint64_t> seeds;

    for (const auto& entry : GrooveLibrary::get().all())
    {
        SCOPED_TRACE (entry.fullName());
        const auto& g = *entry.groove;
        seeds.insert (g.seed);
        const auto tempo = GrooveMidi::defaultTempo (g);
        const auto largest = std::min (GrooveHumanize::maxMs * tempo / 60000.0, 0.25 * 4.0 / g.grid);
        double furthest = 0.0;

        for (long long pass = 0; pass < GrooveHumanize::passesPerCycle; ++pass)
        {
            for (size_t i = 0; i < g.hits.size(); ++i)
            {
                const auto& hit = g.hits[i];
                const auto off = GrooveHumanize::place (g, i, pass, 0.0);
                EXPECT_DOUBLE_EQ (off.on, hit.beat);
                EXPECT_EQ (off.velocity, hit.velocity);

                const auto full = GrooveHumanize::place (g, i, pass, 1.0);
                const auto again = GrooveHumanize::place (g, i, pass + GrooveHumanize::passesPerCycle, 1.0);
                EXPECT_DOUBLE_EQ (full.on, again.on);
                EXPECT_EQ (full.velocity, again.velocity);

                // Within the bounds (a third of them on the beats and the clave), inside the pass,
                // let go after it starts.
                const auto share = hit.tight ? GrooveHumanize::tightShare : 1.0;
                EXPECT_LE (std::abs (full.on - hit.beat), largest * share + 1.0e-12);
                EXPECT_LE (std::abs (full.velocity - hit.velocity), hit.velocity * GrooveHumanize::maxVelocityPercent / 100.0 * share + 0.5);
                EXPECT_TRUE (full.velocity >= 1 && full.velocity <= 127);
                EXPECT_TRUE (full.on >= 0.0 && full.on < g.lengthInBeats());
                EXPECT_GT (full.off, full.on);

                const auto half = GrooveHumanize::place (g, i, pass, 0.5);
                EXPECT_LE (std::abs (half.on - hit.beat), largest * share * 0.5 + 1.0e-12);
                furthest = std::max (furthest, std::abs (full.on - hit.beat) / largest);
            }
        }

        EXPECT_GT (furthest, 0.5); // the feel is heard
    }

    EXPECT_EQ (seeds.size(), GrooveLibrary::get().all().size()); // every groove its own nudges

    // At 0 the MIDI file is the written groove's; above, the same file every time.
    const auto& entry = *GrooveLibrary::get().find ("Batucada / Enredo");
    EXPECT_TRUE (GrooveLibrary::midiFile (entry, 0.0, 0.0) == GrooveLibrary::midiFile (entry));
    EXPECT_TRUE (GrooveLibrary::midiFile (entry, 0.0, 0.7) == GrooveLibrary::midiFile (entry, 0.0, 0.7));
    EXPECT_FALSE (GrooveLibrary::midiFile (entry, 0.0, 0.7) == GrooveLibrary::midiFile (entry, 0.0, 0.6));
}

TEST (GrooveHumanize, TheDraggedOutFileCarriesTheNotesThePlayerPlays)
{
    for (const auto* name : { "Batucada / Enredo", "Salsa / Mambo 2-3, campana" })
    {
        SCOPED_TRACE (name);
        const auto& entry = *GrooveLibrary::get().find (juce::String::fromUTF8 (name));
        const auto& g = *entry.groove;
        const auto tempo = GrooveMidi::defaultTempo (g);

        // The file: its passes after which the feel repeats, at the groove's own tempo.
        auto midi = readMidi (GrooveLibrary::midiFile (entry, 0.0, 0.8));
        midi.convertTimestampTicksToSeconds();
        std::vector<std::array<double, 3>> fromFile; // seconds, key, velocity

        for (const auto* e : *midi.getTrack (0))
            if (e->message.isNoteOn())
                fromFile.push_back ({ e->message.getTimeStamp(), (double) e->message.getNoteNumber(), (double) e->message.getVelocity() });

        // The player, from the song's start at the same tempo and feel.
        GroovePlayer player;
        player.setGroove (&g);
        player.setHumanize (0.8);
        player.setPlaying (true);
        HostRun run { player, g.meterNumerator, g.meterDenominator };
        run.bpm = tempo;
        run.run (g.lengthInBeats() * GrooveHumanize::passesPerCycle);

        ASSERT_EQ (run.notes.size(), fromFile.size());
        std::multiset<std::pair<int, int>> playedKeys, fileKeys;

        for (size_t i = 0; i < fromFile.size(); ++i)
        {
            // Ticks hold the file's times to within half a tick.
            const auto halfTick = 0.5 / GrooveMidi::ticksPerQuarter * 60.0 / tempo;
            const auto at = run.notes[i].first * 60.0 / tempo;
            const auto found = std::find_if (fromFile.begin(), fromFile.end(), [&] (const auto& n) {
                return (int) n[1] == run.notes[i].second && std::abs (n[0] - at) <= halfTick + 1.0 / rate;
            });
            EXPECT_NE (found, fromFile.end()) << "key " << run.notes[i].second << " at " << at << " s";
        }

        // The velocities too: the player's, note for note, against the file's.
        juce::MidiBuffer out;
        out.ensureSize (reservedMidiBytes);
        GroovePlayer again;
        again.setGroove (&g);
        again.setHumanize (0.8);
        again.setPlaying (true);
        GrooveTransport t;
        t.hostTransport = t.playing = t.hasBarStart = true;
        t.bpm = tempo;
        t.numerator = g.meterNumerator;
        t.denominator = g.meterDenominator;
        again.renderBlock (t, (int) std::ceil (g.lengthInBeats() * GrooveHumanize::passesPerCycle * 60.0 / tempo * rate), rate, keys, out);

        for (const auto meta : out)
            if (meta.getMessage().isNoteOn())
                playedKeys.insert ({ meta.getMessage().getNoteNumber(), meta.getMessage().getVelocity() });

        for (const auto& n : fromFile)
            fileKeys.insert ({ (int) n[1], (int) n[2] });

        EXPECT_EQ (playedKeys, fileKeys);
    }
}

//==============================================================================
namespace
{
// A host transport for the processor: playing from ppq 0 at a steady tempo in 4/4.
struct TestPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (playing);
        info.setBpm (bpm);
        info.setTimeSignature (TimeSignature { 4, 4 });
        const auto ppq = (double) samples / rate * bpm / 60.0;
        info.setPpqPosition (ppq);
        info.setPpqPositionOfLastBarStart (std::floor (ppq / 4.0) * 4.0);
        info.setTimeInSamples (samples);
        return info;
    }

    juce::int64 samples = 0;
    double bpm = 120.0;
    bool playing = true;
};

// Renders `blocks` blocks of 512 with the play head advancing; returns the peak.
float renderWithHead (MultiOutSynth& p, TestPlayHead& head, int blocks, juce::MidiBuffer* hostNotes = nullptr)
{
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    float peak = 0.0f;

    for (int b = 0; b < blocks; ++b)
    {
        midi.clear();

        if (hostNotes != nullptr && b == 0)
            midi = *hostNotes;

        p.processBlock (buffer, midi);
        peak = juce::jmax (peak, buffer.getMagnitude (0, 512));
        head.samples += 512;
    }

    return peak;
}
} // namespace

TEST (GrooveProcessor, GrooveNotesTakeTheHostNotesPathWithoutAllocating)
{
    TestPlayHead head;
    MultiOutSynth p;
    p.setPlayHead (&head);
    p.prepareToPlay (rate, 512);
    ASSERT_TRUE (p.chooseGroove ("Samba Lento / Samba lento"));
    p.groovePlayer.setPlaying (true);

    std::size_t allocations = 0;
    float peak = 0.0f;
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        midi.ensureSize (1024);

        for (int b = 0; b < 400; ++b)
        {
            // Another groove chosen while playing is a pointer swap, and the human feel draws
            // its nudges without memory: still no allocation.
            if (b == 100)
                p.groovePlayer.setHumanize (1.0);

            if (b == 200)
                p.chooseGroove ("Samba Lento / Virada");

            AllocationCounter::Scope counting (allocations);
            p.processBlock (buffer, midi);
            peak = juce::jmax (peak, buffer.getMagnitude (0, 512));
            head.samples += 512;
        }
    }

    if (AllocationCounter::available)
    {
        EXPECT_EQ (allocations, 0u);
    }

    EXPECT_GT (peak, 0.01f);

    // Muted tracks stay silent: the groove's notes are rewritten like the host's.
    for (int t = 0; t < MultiOutSynth::numTracks; ++t)
        p.valueTreeState.getParameter ("ismu" + juce::String (t + 1))->setValueNotifyingHost (1.0f);

    renderWithHead (p, head, 300); // the last notes are released and ring out
    EXPECT_EQ (renderWithHead (p, head, 100), 0.0f);
    p.setPlayHead (nullptr);
}

TEST (GrooveProcessor, GroovesFollowEachTracksKeyAndHostNotesPlayOnTop)
{
    // The same groove with track 1 moved to key 52 sounds the same: groove notes use the track's key.
    const auto render = [] (int track1Key, bool hostNote) {
        TestPlayHead head;
        MultiOutSynth p;
        p.kitKey[0] = track1Key;
        p.updateReader1();
        p.setPlayHead (&head);
        p.prepareToPlay (rate, 512);
        p.chooseGroove ("Samba Lento / Samba lento");
        p.groovePlayer.setPlaying (true);
        juce::MidiBuffer host;

        if (hostNote)
            host.addEvent (juce::MidiMessage::noteOn (10, 48, (juce::uint8) 127), 100); // Cuica2, silent in the groove's first beat

        juce::AudioBuffer<float> out (2, 512 * 40);
        juce::AudioBuffer<float> buffer (2, 512);

        for (int b = 0; b < 40; ++b)
        {
            juce::MidiBuffer midi;

            if (b == 0)
                midi = host;

            p.processBlock (buffer, midi);
            out.copyFrom (0, b * 512, buffer, 0, 0, 512);
            head.samples += 512;
        }

        p.setPlayHead (nullptr);
        return out;
    };

    const auto plain = render (36, false);
    const auto moved = render (52, false);
    const auto withHost = render (36, true);
    float difference = 0.0f, hostDifference = 0.0f;

    for (int i = 0; i < plain.getNumSamples(); ++i)
    {
        difference = juce::jmax (difference, std::abs (plain.getSample (0, i) - moved.getSample (0, i)));
        hostDifference = juce::jmax (hostDifference, std::abs (plain.getSample (0, i) - withHost.getSample (0, i)));
    }

    EXPECT_GT (plain.getMagnitude (0, 0, plain.getNumSamples()), 0.01f);
    EXPECT_EQ (difference, 0.0f);
    EXPECT_GT (hostDifference, 0.01f);
}

TEST (GrooveProcessor, TheSessionKeepsTheGrooveAfterTheOlderAttributesAndOldSessionsLoadUnchanged)
{
    MultiOutSynth source;
    ASSERT_TRUE (source.chooseGroove ("Guaguanco / Cierre"));
    source.groovePlayer.setPlaying (true);
    source.groovePlayer.setOwnTempo (97.3);
    source.groovePlayer.setHumanize (0.35);

    juce::MemoryBlock block;
    source.getStateInformation (block);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    juce::StringArray names;

    for (int i = 0; i < xml->getNumAttributes(); ++i)
        names.add (xml->getAttributeName (i));

    EXPECT_EQ (names.joinIntoString (" ").fromFirstOccurrenceOf ("disKit", true, false),
               "disKit choke0 choke1 choke2 choke3 choke4 choke5 choke6 choke7 groove groovePlay grooveBpm grooveHumanize "
               "grooveBpmSet play0 play1 play2 play3 play4 play5 play6 play7 keys");

    MultiOutSynth restored;
    testing::internal::CaptureStdout();
    restored.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (restored.chosenGrooveName(), "Guaguanco / Cierre");
    EXPECT_TRUE (restored.groovePlayer.isPlaying());
    EXPECT_DOUBLE_EQ (restored.groovePlayer.getOwnTempo(), 97.3);
    EXPECT_NEAR (restored.groovePlayer.getHumanize(), 0.35, 1.0e-9);

    // A session from before grooves: the kit and tracks load as ever, the groove stops.
    xml->removeAttribute ("groove");
    xml->removeAttribute ("groovePlay");
    xml->removeAttribute ("grooveBpm");
    xml->removeAttribute ("grooveHumanize");
    xml->removeAttribute ("grooveBpmSet");
    xml->setAttribute ("disKit", "Old Session");
    juce::MemoryBlock old;
    juce::AudioProcessor::copyXmlToBinary (*xml, old);
    restored.setStateInformation (old.getData(), (int) old.getSize());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ (restored.kitNameLabel->getText(), "Old Session");
    EXPECT_FALSE (restored.groovePlayer.isPlaying());
    EXPECT_FALSE (restored.groovePlayer.ownTempoIsSet()); // the groove's own tempo
    EXPECT_DOUBLE_EQ (restored.groovePlayer.getOwnTempo(), restored.groovePlayer.getGroove()->tempo);
    EXPECT_DOUBLE_EQ (restored.groovePlayer.getHumanize(), 0.0);

    // A tempo saved before the flag that says who set it: the old default was never the user's.
    for (const auto& [bpm, userSet] : { std::pair { 100.0, false }, std::pair { 97.3, true } })
    {
        xml->setAttribute ("grooveBpm", bpm);
        xml->removeAttribute ("grooveBpmSet");
        juce::AudioProcessor::copyXmlToBinary (*xml, old);
        testing::internal::CaptureStdout();
        restored.setStateInformation (old.getData(), (int) old.getSize());
        testing::internal::GetCapturedStdout();
        EXPECT_EQ (restored.groovePlayer.ownTempoIsSet(), userSet) << bpm;
        EXPECT_DOUBLE_EQ (restored.groovePlayer.getOwnTempo(), userSet ? bpm : restored.groovePlayer.getGroove()->tempo);
    }
}

//==============================================================================
TEST (GroovePanel, ListsTheKitsGroovesAndDragsOutTheSameFileTheRendererExports)
{
    MultiOutSynth p;
    p.applyFactoryKit (16); // Salsa
    GroovePanel panel (p);
    EXPECT_TRUE (p.chosenGrooveName().isEmpty()); // a closed panel chooses nothing
    panel.setVisible (true);

    ASSERT_EQ (panel.listed().size(), GrooveLibrary::get().forKit ("Salsa").size());
    EXPECT_EQ (p.chosenGrooveName(), panel.listed()[0]->fullName()); // the kit's main groove
    EXPECT_TRUE (p.chosenGrooveName().startsWith ("Salsa / Salsa 2-3"));

    panel.chooseRow (4);
    EXPECT_EQ (p.chosenGrooveName(), panel.listed()[4]->fullName());

    // Play and stop from the panel.
    panel.playButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_TRUE (p.groovePlayer.isPlaying());
    panel.playButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_FALSE (p.groovePlayer.isPlaying());

    const auto dragged = panel.prepareDragFile();
    ASSERT_TRUE (dragged.existsAsFile());
    EXPECT_EQ (dragged.getFileName(), "Salsa - Abanico.mid");

    TempFolder temp;
    RenderOptions options;
    options.groove = p.chosenGrooveName();
    options.exportMidiFile = temp / "exported.mid";
    ASSERT_TRUE (exportGrooveMidi (options).wasOk());

    juce::MemoryBlock a, b;
    dragged.loadFileAsData (a);
    options.exportMidiFile.loadFileAsData (b);
    EXPECT_GT (a.getSize(), 30u);
    EXPECT_TRUE (a == b);

    ASSERT_TRUE (panel.saveMidiTo (temp / "saved.mid").wasOk());
    juce::MemoryBlock c;
    (temp / "saved.mid").loadFileAsData (c);
    EXPECT_TRUE (a == c);

    // A user kit's name lists every groove.
    p.setKitName ("My own kit");
    panel.refresh();
    EXPECT_EQ (panel.listed().size(), GrooveLibrary::get().all().size());
}

//==============================================================================
TEST (GrooveRender, ReadsTheGrooveOptionsAndRefusesBadOnes)
{
    struct Case
    {
        std::vector<const char*> args;
        const char* error;
    };
    const Case cases[] {
        { { "--list-grooves" }, "" },
        { { "--groove", "Salsa / Abanico", "--bars", "3", "--bpm", "97.3", "-o", "x.wav" }, "" },
        { { "--groove", "Salsa / Abanico", "--export-midi", "x.mid" }, "" },
        { { "--list-grooves", "in.mid" }, "--list-grooves takes no other input" },
        { { "in.mid", "--groove", "Salsa / Abanico" }, "--groove renders without an input MIDI file" },
        { { "--groove", "Salsa / Abanico", "--bars", "0" }, "--bars takes" },
        { { "--groove", "Salsa / Abanico", "--bars", "many" }, "--bars takes" },
        { { "--groove", "Salsa / Abanico", "--bpm", "5" }, "--bpm takes" },
        { { "--groove" }, "option --groove needs a value" },
        { { "in.mid", "--bars", "2" }, "--bars, --bpm and --export-midi need --groove" },
        { { "in.mid", "--export-midi", "x.mid" }, "--bars, --bpm and --export-midi need --groove" },
        { { "--groove", "Salsa / Abanico", "--humanize", "40" }, "" },
        { { "--groove", "Salsa / Abanico", "--humanize", "101" }, "--humanize takes" },
        { { "--groove", "Salsa / Abanico", "--humanize", "-1" }, "--humanize takes" },
        { { "in.mid", "--humanize", "40" }, "--humanize needs --groove" },
    };

    for (const auto& c : cases)
    {
        juce::StringArray args;
        for (const auto* a : c.args)
            args.add (a);

        RenderOptions options;
        const auto error = parseRenderArguments (args, options);
        SCOPED_TRACE (args.joinIntoString (" "));
        EXPECT_TRUE (juce::String (c.error).isEmpty() ? error.isEmpty() : error.startsWith (c.error)) << error;
    }

    RenderOptions options;
    parseRenderArguments ({ "--groove", "Salsa / Abanico", "--bars", "3", "--bpm", "97.3" }, options);
    EXPECT_EQ (options.grooveBars, 3);
    EXPECT_DOUBLE_EQ (options.grooveBpm, 97.3);
    EXPECT_EQ (options.outputFile.getFileName(), "Salsa - Abanico.wav");

    // The list: every groove as "Kit / Groove", one a line.
    const auto lines = juce::StringArray::fromLines (grooveList().trimEnd());
    EXPECT_EQ (lines.size(), (int) GrooveLibrary::get().all().size());
    EXPECT_TRUE (lines.contains ("Batucada / Enredo"));
}

TEST (GrooveRender, RendersAGrooveWithItsKitAndFailsOnUnknownGrooves)
{
    TempFolder temp;
    RenderOptions options;
    options.groove = "Batucada / Enredo";
    options.grooveBars = 2;
    options.grooveBpm = 140.0;
    options.tailSeconds = 0.5;
    options.outputFile = temp / "enredo.wav";
    RenderReport report;
    ASSERT_TRUE (renderGroove (options, report).wasOk());

    // Two bars of 2/4 at 140 BPM plus the tail, with the Batucada kit's instruments.
    EXPECT_EQ (report.numSamples, (juce::int64) std::ceil ((4 * 60.0 / 140.0 + 0.5) * 48000.0));
    EXPECT_EQ (report.codes[0], "Surdo");
    EXPECT_EQ (report.codes[7], "Apito1");
    EXPECT_EQ (report.hits[1], 16); // caixa sixteenths
    EXPECT_GT (report.peak, 0.05f);
    EXPECT_TRUE (options.outputFile.existsAsFile());

    // The rendered groove starts with its first hit on sample 0 and has sound where the notes are.
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (options.outputFile));
    ASSERT_NE (reader, nullptr);
    juce::AudioBuffer<float> audio (2, 64);
    reader->read (&audio, 0, 64, 0, true, true);
    EXPECT_GT (audio.getMagnitude (0, 0, 64), 0.0f);

    options.groove = "Batucada / Nothing";
    EXPECT_TRUE (renderGroove (options, report).getErrorMessage().startsWith ("unknown groove"));
    options.exportMidiFile = temp / "x.mid";
    EXPECT_TRUE (exportGrooveMidi (options).getErrorMessage().startsWith ("unknown groove"));
}

//==============================================================================
TEST (GroovePanel, OpensFromItsButtonOverTheTrackColumnsAndClosesAgain)
{
    MultiOutSynth p;
    p.applyFactoryKit (5); // Batucada
    std::unique_ptr<juce::AudioProcessorEditor> created (p.createEditor());
    auto* editor = dynamic_cast<NewProject2AudioProcessorEditor*> (created.get());
    ASSERT_NE (editor, nullptr);
    editor->setVisible (true);
    EXPECT_FALSE (editor->groovePanel.isVisible());

    editor->grooveButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    ASSERT_TRUE (editor->groovePanel.isVisible());
    EXPECT_EQ (editor->groovePanel.title.getText(), "Grooves for Batucada");
    EXPECT_EQ (editor->groovePanel.listed().size(), GrooveLibrary::get().forKit ("Batucada").size());
    // The panel lies on top of the track columns, so they take no clicks while it is open.
    for (const auto& at : { juce::Point<int> (80, 200), juce::Point<int> (300, 260), juce::Point<int> (500, 120) })
    {
        auto* hit = editor->getComponentAt (at);
        EXPECT_TRUE (hit == &editor->groovePanel || editor->groovePanel.isParentOf (hit)) << at.toString();
    }

    // A picture of the open panel: VORNALTO_WRITE_SNAPSHOT=1 puts it beside the README's.
    const auto snapshot = editor->createComponentSnapshot (editor->getLocalBounds());
    const juce::TemporaryFile temporary (".png");
    const auto file = std::getenv ("VORNALTO_WRITE_SNAPSHOT") != nullptr
                        ? juce::File (VORNALTO_SOURCE_DIR).getChildFile ("docs/grooves-panel.png")
                        : temporary.getFile();
    file.deleteFile();
    {
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (snapshot, out));
    }

    editor->groovePanel.closeButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_FALSE (editor->groovePanel.isVisible());
}
