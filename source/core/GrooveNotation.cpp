#include "GrooveNotation.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace GrooveNotation
{
namespace
{
// One line of the file and its number (from 1); a column is an index into its text plus one.
struct Line
{
    std::string_view text;
    int number = 0;
};

bool isBlank (char c) noexcept { return c == ' ' || c == '\t' || c == '\r'; }

// Position of the first non-blank character at or after `from`, or text.size().
size_t skipBlanks (std::string_view text, size_t from) noexcept
{
    while (from < text.size() && isBlank (text[from]))
        ++from;

    return from;
}

// Calls each (word, position) for every blank-separated word of `text`, in order, and stops at
// the first call that returns false; true when every call did.
template <typename Each>
bool forEachWord (std::string_view text, Each&& each)
{
    for (auto pos = skipBlanks (text, 0); pos < text.size(); pos = skipBlanks (text, pos))
    {
        auto end = pos;

        while (end < text.size() && ! isBlank (text[end]))
            ++end;

        if (! each (text.substr (pos, end - pos), pos))
            return false;

        pos = end;
    }

    return true;
}

std::string_view trimmed (std::string_view text) noexcept
{
    const auto start = skipBlanks (text, 0);
    auto end = text.size();

    while (end > start && isBlank (text[end - 1]))
        --end;

    return text.substr (start, end - start);
}

// A positive decimal number with at most one point, in [low, high].
bool readNumber (std::string_view text, double low, double high, double& value)
{
    if (text.empty() || text.size() > 12 || text.front() == '.' || text.back() == '.'
        || std::count (text.begin(), text.end(), '.') > 1)
        return false;

    if (! std::all_of (text.begin(), text.end(), [] (char c) { return (c >= '0' && c <= '9') || c == '.'; }))
        return false;

    // Read by hand rather than by the C library, whose decimal point follows the host's locale.
    double v = 0.0, scale = 1.0;
    bool fraction = false;

    for (const auto c : text)
    {
        if (c == '.')
            fraction = true;
        else if (fraction)
            v += (c - '0') * (scale *= 0.1);
        else
            v = v * 10.0 + (c - '0');
    }

    if (v < low || v > high)
        return false;

    value = v;
    return true;
}

// A whole decimal number in [low, high]; false for anything else.
bool readInt (std::string_view text, int low, int high, int& value)
{
    double v = 0.0;

    if (text.find ('.') != std::string_view::npos || ! readNumber (text, low, high, v))
        return false;

    value = (int) v;
    return true;
}

// A decimal number with an optional sign, in [low, high].
bool readSignedNumber (std::string_view text, double low, double high, double& value)
{
    const auto negative = ! text.empty() && text.front() == '-';

    if (! text.empty() && (text.front() == '-' || text.front() == '+'))
        text.remove_prefix (1);

    double magnitude = 0.0;

    if (! readNumber (text, 0.0, std::max (-low, high), magnitude))
        return false;

    const auto v = negative ? -magnitude : magnitude;

    if (v < low || v > high)
        return false;

    value = v;
    return true;
}

// FNV-1a: a seed that depends on the text alone, the same on every machine and run.
std::uint64_t hashOf (std::string_view text) noexcept
{
    std::uint64_t h = 1469598103934665603ull;

    for (const auto c : text)
    {
        h ^= (unsigned char) c;
        h *= 1099511628211ull;
    }

    return h;
}

int velocityOf (char c) noexcept
{
    switch (c)
    {
        case 'g': return ghostVelocity;
        case 'o': return softVelocity;
        case 'x': return normalVelocity;
        case 'X': return accentVelocity;
        case '.':
        case '-': return 0;
        default: return -1;
    }
}

class Parser
{
public:
    Parser (File& f, Error& e) : file (f), error (e) {}

    bool run (std::string_view text)
    {
        file = {};
        int number = 0;
        size_t start = 0;

        while (start <= text.size())
        {
            auto end = text.find ('\n', start);

            if (end == std::string_view::npos)
                end = text.size();

            if (! parseLine ({ text.substr (start, end - start), ++number }))
                return false;

            start = end + 1;
        }

        if (! finishGroove())
            return false;

        if (file.kit.empty())
            return fail (1, 1, "the file never names its kit (a line \"kit: <name>\")");

        if (file.grooves.empty())
            return fail (number, 1, "the file holds no groove (a line \"groove: <name>\")");

        return true;
    }

private:
    File& file;
    Error& error;
    bool haveTracks = false;
    Groove* groove = nullptr; // the groove being read, or null before the first
    bool inSteps = false;     // a track line has been read for the current groove
    int lastTrack = -1;       // the track a continuation line adds to
    int lastTrackLine = 0;
    std::array<std::vector<int>, numTracks> steps; // velocities per step of the current groove
    std::array<int, numTracks> trackLine {};       // where each track's steps began
    std::array<int, numTracks> openBarSteps {};    // steps in the bar being read, per track
    std::array<int, numTracks> openBarColumn {};
    std::array<int, numTracks> openBarLine {};
    bool haveMeter = false, haveBars = false, haveGrid = false, haveKind = false;

    bool fail (int line, int column, std::string message)
    {
        error.line = line;
        error.column = column;
        error.message = std::move (message);
        return false;
    }

    bool parseLine (Line line)
    {
        auto text = line.text;

        if (const auto hash = text.find ('#'); hash != std::string_view::npos)
            text = text.substr (0, hash);

        const auto first = skipBlanks (text, 0);

        if (first >= text.size())
            return true;

        const auto column = (int) first + 1;

        if (text[first] == '|')
            return continuation (line.number, text, first);

        // "key: value" or a track line ("Name | steps").
        const auto colon = text.find (':');
        const auto bar = text.find ('|');

        if (colon != std::string_view::npos && (bar == std::string_view::npos || colon < bar))
        {
            const auto key = trimmed (text.substr (first, colon - first));
            const auto valueStart = skipBlanks (text, colon + 1);
            const auto value = trimmed (text.substr (std::min (valueStart, text.size())));
            return header (line.number, column, key, (int) valueStart + 1, value);
        }

        if (bar == std::string_view::npos)
            return fail (line.number, column, "expected \"key: value\" or a track line \"<track> | steps |\"");

        return readTrackLine (line.number, text, first, bar);
    }

    bool header (int line, int column, std::string_view key, int valueColumn, std::string_view value)
    {
        if (key == "kit")
        {
            if (! file.kit.empty())
                return fail (line, column, "the kit is named twice");
            if (value.empty())
                return fail (line, valueColumn, "the kit needs a name");
            file.kit = std::string (value);
            return true;
        }

        if (key == "tracks")
        {
            if (haveTracks)
                return fail (line, column, "the tracks are listed twice");

            int count = 0;
            const auto listed = forEachWord (value, [&] (std::string_view word, size_t pos) {
                if (count == numTracks)
                    return fail (line, valueColumn + (int) pos, "more than eight tracks");

                const auto name = std::string (word);

                for (int t = 0; t < count; ++t)
                    if (file.tracks[(size_t) t] == name)
                        return fail (line, valueColumn + (int) pos, "track \"" + name + "\" is listed twice");

                file.tracks[(size_t) count++] = name;
                return true;
            });

            if (! listed)
                return false;

            if (count != numTracks)
                return fail (line, valueColumn, "a kit has eight tracks, this line lists " + std::to_string (count));

            haveTracks = true;
            return true;
        }

        if (key == "groove")
        {
            if (file.kit.empty() || ! haveTracks)
                return fail (line, column, "a groove must come after the \"kit:\" and \"tracks:\" lines");
            if (! finishGroove())
                return false;
            if (value.empty())
                return fail (line, valueColumn, "the groove needs a name");
            if (value.find ('/') != std::string_view::npos)
                return fail (line, valueColumn + (int) value.find ('/'), "a groove name cannot hold \"/\"");
            if (file.find (value) != nullptr)
                return fail (line, valueColumn, "there is already a groove named \"" + std::string (value) + "\"");

            file.grooves.emplace_back();
            groove = &file.grooves.back();
            groove->name = std::string (value);
            groove->line = line;
            inSteps = false;
            lastTrack = -1;
            haveMeter = haveBars = haveGrid = haveKind = false;

            for (auto& s : steps)
                s.clear();

            openBarSteps.fill (0);
            return true;
        }

        if (groove == nullptr)
            return fail (line, column, "\"" + std::string (key) + ":\" must belong to a groove (after \"groove: <name>\")");

        if (inSteps)
            return fail (line, column, "\"" + std::string (key) + ":\" must come before the groove's track lines");

        if (key == "kind")
        {
            static constexpr std::string_view kinds[] { "main", "variation", "break", "call", "fill" };

            if (std::find (std::begin (kinds), std::end (kinds), value) == std::end (kinds))
                return fail (line, valueColumn, "kind is main, variation, break, call or fill, not \"" + std::string (value) + "\"");

            groove->kind = std::string (value);
            haveKind = true;
            return true;
        }

        if (key == "meter")
        {
            const auto slash = value.find ('/');
            int num = 0, den = 0;

            if (slash == std::string_view::npos || ! readInt (trimmed (value.substr (0, slash)), 1, 16, num)
                || ! readInt (trimmed (value.substr (slash + 1)), 1, 16, den) || (den & (den - 1)) != 0)
                return fail (line, valueColumn, "meter is beats/unit such as 4/4, 2/4 or 12/8, with a unit of 1, 2, 4, 8 or 16");

            groove->meterNumerator = num;
            groove->meterDenominator = den;
            haveMeter = true;
            return true;
        }

        if (key == "bars")
        {
            if (! readInt (value, 1, 4, groove->bars))
                return fail (line, valueColumn, "bars is a whole number from 1 to 4");

            haveBars = true;
            return true;
        }

        if (key == "grid")
        {
            if (! readInt (value, 1, 64, groove->grid))
                return fail (line, valueColumn, "grid is the number of steps in a whole note, 1 to 64");

            haveGrid = true;
            return true;
        }

        if (key == "swing")
        {
            if (! readInt (value, 50, 75, groove->swing))
                return fail (line, valueColumn, "swing is a percentage from 50 (straight) to 75");

            if (! groove->timing.empty())
                return fail (line, column, "a groove takes swing or timing, not both");

            return true;
        }

        if (key == "timing")
            return readTiming (line, column, valueColumn, value);

        if (key == "level")
        {
            if (! readSignedNumber (value, -12.0, 6.0, groove->levelDb))
                return fail (line, valueColumn, "level is a number of dB from -12 to 6");

            return true;
        }

        if (key == "tempo")
        {
            if (! readNumber (value, 20.0, 400.0, groove->tempo))
                return fail (line, valueColumn, "tempo is a number of beats per minute from 20 to 400");

            return true;
        }

        if (key == "clave")
        {
            if (value != "3-2" && value != "2-3" && value != "none")
                return fail (line, valueColumn, "clave is 3-2, 2-3 or none");

            groove->clave = std::string (value);
            return true;
        }

        if (key == "feel")
        {
            groove->feel = std::string (value);
            return true;
        }

        return fail (line, column, "unknown key \"" + std::string (key) + "\"");
    }

    // "timing: <feel>" or "timing: <offset> <offset> ...", offsets in percent of a step.
    bool readTiming (int line, int column, int valueColumn, std::string_view value)
    {
        if (groove->swing != 50)
            return fail (line, column, "a groove takes swing or timing, not both");

        groove->timing = std::string (value);
        groove->stepOffsets.clear();

        for (const auto& feel : feels)
        {
            if (value == feel.name)
            {
                if (feel.steps > 1 || std::abs (feel.offsets[0]) > 0.0)
                    groove->stepOffsets.assign (feel.offsets.begin(), feel.offsets.begin() + feel.steps);

                return true;
            }
        }

        const auto read = forEachWord (value, [&] (std::string_view word, size_t pos) {
            double offset = 0.0;

            if (groove->stepOffsets.size() == 64 || ! readSignedNumber (word, -45.0, 45.0, offset))
            {
                std::string names;

                for (const auto& feel : feels)
                    names += std::string (names.empty() ? "" : ", ") + feel.name;

                return fail (line, valueColumn + (int) pos,
                             "timing is a feel (" + names + ") or up to 64 offsets in percent of a step, each from -45 to 45");
            }

            groove->stepOffsets.push_back (offset);
            return true;
        });

        if (! read)
            return false;

        if (groove->stepOffsets.empty())
            return fail (line, valueColumn, "timing needs a feel or offsets");

        if (groove->stepOffsets.front() < 0.0)
            return fail (line, valueColumn, "the first step of the timing's cycle starts at a bar line and cannot come early");

        return true;
    }

    // Checks that the header is complete before the first track line.
    bool startSteps (int line, int column)
    {
        if (groove == nullptr)
            return fail (line, column, "a track line must belong to a groove (after \"groove: <name>\")");

        if (! inSteps)
        {
            const char* missing = ! haveKind  ? "kind"
                                : ! haveMeter ? "meter"
                                : ! haveBars  ? "bars"
                                : ! haveGrid  ? "grid"
                                              : nullptr;

            if (missing != nullptr)
                return fail (line, column, std::string ("the groove \"") + groove->name + "\" needs \"" + missing + ":\" before its track lines");

            if ((groove->meterNumerator * groove->grid) % groove->meterDenominator != 0)
            {
                const auto message = "a grid of " + std::to_string (groove->grid) + " does not divide a bar of "
                                   + std::to_string (groove->meterNumerator) + "/" + std::to_string (groove->meterDenominator)
                                   + " into whole steps";
                return fail (line, column, message);
            }

            // Swing's pairs may not cross a beat: a whole, even number of steps per beat.
            const auto stepsPerBeat = groove->beatLength() * groove->grid / 4.0;

            if (groove->swing != 50 && (std::abs (stepsPerBeat - std::round (stepsPerBeat)) > 1.0e-9 || (int) std::round (stepsPerBeat) % 2 != 0))
                return fail (line, column, "swing needs an even number of steps per beat: its pairs would cross a beat on this grid");

            if (! groove->stepOffsets.empty() && groove->stepsPerBar() % (int) groove->stepOffsets.size() != 0)
                return fail (line, column, "the timing's " + std::to_string (groove->stepOffsets.size()) + " steps do not divide a bar of " + std::to_string (groove->stepsPerBar()) + " steps");

            inSteps = true;
        }

        return true;
    }

    bool readTrackLine (int line, std::string_view text, size_t first, size_t bar)
    {
        const auto column = (int) first + 1;

        if (! startSteps (line, column))
            return false;

        const auto name = trimmed (text.substr (first, bar - first));
        const auto found = std::find (file.tracks.begin(), file.tracks.end(), name);

        if (found == file.tracks.end())
            return fail (line, column, "\"" + std::string (name) + "\" is not one of the kit's tracks");

        const auto track = (int) (found - file.tracks.begin());

        if (trackLine[(size_t) track] != 0)
        {
            const auto message = "track \"" + std::string (name) + "\" already has a line in this groove (line "
                               + std::to_string (trackLine[(size_t) track]) + ")";
            return fail (line, column, message);
        }

        trackLine[(size_t) track] = line;
        lastTrack = track;
        return readSteps (line, text, bar, track);
    }

    bool continuation (int line, std::string_view text, size_t first)
    {
        if (! startSteps (line, (int) first + 1))
            return false;

        if (lastTrack < 0 || lastTrackLine != line - 1)
            return fail (line, (int) first + 1, "a line that starts with \"|\" must follow a track line");

        return readSteps (line, text, first, lastTrack);
    }

    bool readSteps (int line, std::string_view text, size_t from, int track)
    {
        auto& cells = steps[(size_t) track];
        const auto perBar = groove->stepsPerBar();
        const auto total = perBar * groove->bars;
        auto& open = openBarSteps[(size_t) track];

        for (auto i = from; i < text.size(); ++i)
        {
            const auto c = text[i];
            const auto column = (int) i + 1;

            if (isBlank (c))
                continue;

            if (c == '|')
            {
                if (open != 0 && open != perBar)
                    return fail (openBarLine[(size_t) track], openBarColumn[(size_t) track],
                                 "this bar has " + std::to_string (open) + " steps, a bar of this groove has " + std::to_string (perBar));

                open = 0;
                openBarColumn[(size_t) track] = column;
                openBarLine[(size_t) track] = line;
                continue;
            }

            const auto velocity = velocityOf (c);

            if (velocity < 0)
                return fail (line, column, std::string ("unknown step \"") + c + "\": use . or - (rest), g (ghost), o (soft), x (normal) or X (accent)");

            if ((int) cells.size() == total)
                return fail (line, column, "more steps than the groove's " + std::to_string (groove->bars) + " bar(s) hold");

            if (open == perBar)
                return fail (line, column, "a bar line \"|\" is missing: this bar already has its " + std::to_string (perBar) + " steps");

            if (open == 0 && openBarLine[(size_t) track] == 0)
            {
                openBarColumn[(size_t) track] = column;
                openBarLine[(size_t) track] = line;
            }

            cells.push_back (velocity);
            ++open;
        }

        lastTrackLine = line;
        return true;
    }

    // Turns the current groove's steps into hits, after checking every track line is complete.
    bool finishGroove()
    {
        if (groove == nullptr)
            return true;

        if (! inSteps)
            return fail (groove->line, 1, "the groove \"" + groove->name + "\" has no track lines");

        const auto perBar = groove->stepsPerBar();
        const auto total = perBar * groove->bars;

        for (int t = 0; t < numTracks; ++t)
        {
            const auto& cells = steps[(size_t) t];

            if (trackLine[(size_t) t] != 0 && (int) cells.size() != total)
            {
                const auto message = "track \"" + file.tracks[(size_t) t] + "\" has " + std::to_string (cells.size())
                                   + " steps, the groove's " + std::to_string (groove->bars) + " bar(s) need " + std::to_string (total);
                return fail (trackLine[(size_t) t], 1, message);
            }

            const auto stepBeats = 4.0 / groove->grid;
            const auto lateBy = (groove->swing - 50) / 50.0 * stepBeats;
            const auto beat = groove->beatLength();
            const auto isClave = file.tracks[(size_t) t] == "Clave";

            for (int i = 0; i < (int) cells.size(); ++i)
            {
                if (cells[(size_t) i] <= 0)
                    continue;

                const auto inBar = i % perBar;
                auto at = i * stepBeats + ((i % 2) == 1 ? lateBy : 0.0);

                if (! groove->stepOffsets.empty())
                    at += groove->stepOffsets[(size_t) inBar % groove->stepOffsets.size()] / 100.0 * stepBeats;

                const auto fromBeat = std::fmod (inBar * stepBeats, beat);
                const auto onBeat = fromBeat < 1.0e-9 || beat - fromBeat < 1.0e-9;
                const auto velocity = std::clamp ((int) std::lround (cells[(size_t) i] * std::pow (10.0, groove->levelDb / 20.0)), 1, 127);
                groove->hits.push_back ({ at, t, velocity, onBeat || isClave });
            }
        }

        if (groove->hits.empty())
            return fail (groove->line, 1, "the groove \"" + groove->name + "\" has no notes");

        const auto byBeat = [] (const Hit& a, const Hit& b) { return a.beat < b.beat; };
        std::stable_sort (groove->hits.begin(), groove->hits.end(), byBeat);

        const auto length = groove->lengthInBeats();

        for (size_t i = 0; i < groove->hits.size(); ++i)
        {
            const auto& hit = groove->hits[i];
            auto next = hit.beat + length; // the same hit in the next pass, if nothing comes sooner

            for (size_t j = 1; j < groove->hits.size(); ++j)
            {
                const auto& other = groove->hits[(i + j) % groove->hits.size()];

                if (other.track == hit.track)
                {
                    next = other.beat + (i + j >= groove->hits.size() ? length : 0.0);
                    break;
                }
            }

            const auto release = std::min (hit.beat + holdBeats, next);
            groove->releases.push_back ({ release >= length ? release - length : release, hit.track, 0 });
        }

        std::stable_sort (groove->releases.begin(), groove->releases.end(), byBeat);

        for (size_t i = 0; i < groove->hits.size(); ++i)
        {
            auto next = i;

            for (size_t j = 1; j <= groove->hits.size(); ++j)
            {
                if (groove->hits[(i + j) % groove->hits.size()].track == groove->hits[i].track)
                {
                    next = (i + j) % groove->hits.size();
                    break;
                }
            }

            groove->nextOnTrack.push_back ((int) next);
        }

        groove->seed = hashOf (file.kit + " / " + groove->name);

        trackLine.fill (0);
        openBarLine.fill (0);
        groove = nullptr;
        inSteps = false;
        return true;
    }
};
} // namespace

const Groove* File::find (std::string_view name) const noexcept
{
    for (const auto& g : grooves)
        if (g.name == name)
            return &g;

    return nullptr;
}

std::string Error::toString() const
{
    return "line " + std::to_string (line) + ", column " + std::to_string (column) + ": " + message;
}

bool parse (std::string_view text, File& file, Error& error)
{
    return Parser (file, error).run (text);
}
} // namespace GrooveNotation
