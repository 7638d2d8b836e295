#include "GrooveMidi.h"

#include "GrooveHumanize.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace GrooveMidi
{
namespace
{
void putVarLen (std::vector<std::uint8_t>& out, std::uint32_t value)
{
    std::uint8_t bytes[5];
    int n = 0;
    bytes[n++] = (std::uint8_t) (value & 0x7f);

    while ((value >>= 7) != 0)
        bytes[n++] = (std::uint8_t) ((value & 0x7f) | 0x80);

    while (n > 0)
        out.push_back (bytes[--n]);
}

void putBigEndian (std::vector<std::uint8_t>& out, std::uint32_t value, int numBytes)
{
    for (int i = numBytes - 1; i >= 0; --i)
        out.push_back ((std::uint8_t) ((value >> (8 * i)) & 0xff));
}

struct Event
{
    std::uint32_t tick;
    int order; // note-offs before note-ons at the same tick, so a repeated key is never cut
    std::uint8_t status, key, velocity;
};
} // namespace

double defaultTempo (const GrooveNotation::Groove& groove) noexcept
{
    return groove.tempo > 0.0 ? groove.tempo : 120.0;
}

std::vector<std::uint8_t> write (const GrooveNotation::Groove& groove, const std::array<int, GrooveNotation::numTracks>& keys,
                                 const std::string& trackName, double bpm, int repeats, double humanize)
{
    repeats = std::max (1, repeats);
    const auto tempo = bpm > 0.0 ? bpm : defaultTempo (groove);
    const auto length = (std::uint32_t) std::lround (groove.lengthInBeats() * ticksPerQuarter);
    const auto totalLength = length * (std::uint32_t) repeats;
    constexpr std::uint32_t noteLength = ticksPerQuarter / 8;

    std::vector<Event> events;
    const auto tickOf = [] (double beats) { return (std::uint32_t) std::max (0L, std::lround (beats * ticksPerQuarter)); };

    for (int r = 0; r < repeats; ++r)
    {
        for (size_t i = 0; i < groove.hits.size(); ++i)
        {
            // Placed as the player places it, so the file and the playback carry the same notes.
            const auto placed = GrooveHumanize::place (groove, i, r, humanize);
            const auto key = (std::uint8_t) std::clamp (keys[(size_t) groove.hits[i].track], 0, 127);
            const auto on = (std::uint32_t) r * length + tickOf (placed.on);
            const auto next = std::min (totalLength, (std::uint32_t) r * length + tickOf (placed.off));

            // A note-off may share its tick with the next note-on of the key: offs sort first.
            const auto off = std::min ({ on + noteLength, std::max (next, on + 1), std::max (totalLength, on + 1) });
            events.push_back ({ on, 1, 0x99, key, (std::uint8_t) std::clamp (placed.velocity, 1, 127) });
            events.push_back ({ off, 0, 0x89, key, 0 });
        }
    }

    std::stable_sort (events.begin(), events.end(), [] (const Event& a, const Event& b) { return std::tie (a.tick, a.order) < std::tie (b.tick, b.order); });

    std::vector<std::uint8_t> body;
    // Track name.
    putVarLen (body, 0);
    body.insert (body.end(), { 0xff, 0x03 });
    putVarLen (body, (std::uint32_t) trackName.size());
    body.insert (body.end(), trackName.begin(), trackName.end());
    // Tempo in microseconds per quarter note.
    putVarLen (body, 0);
    body.insert (body.end(), { 0xff, 0x51, 0x03 });
    putBigEndian (body, (std::uint32_t) std::lround (60000000.0 / tempo), 3);
    // Meter: numerator, the unit as a power of two, MIDI clocks per click (a click per beat: 24
    // clocks are a quarter note, so a dotted quarter in 6/8 or 12/8 is 36), 8 thirty-seconds per quarter.
    int unitPower = 0;

    while ((1 << unitPower) < groove.meterDenominator)
        ++unitPower;

    const auto clocksPerClick = (std::uint8_t) std::clamp ((int) std::lround (groove.beatLength() * 24.0), 1, 255);
    putVarLen (body, 0);
    body.insert (body.end(), { 0xff, 0x58, 0x04, (std::uint8_t) groove.meterNumerator, (std::uint8_t) unitPower, clocksPerClick, 8 });

    std::uint32_t now = 0;

    for (const auto& e : events)
    {
        putVarLen (body, e.tick - now);
        body.insert (body.end(), { e.status, e.key, e.velocity });
        now = e.tick;
    }

    putVarLen (body, totalLength - now);
    body.insert (body.end(), { 0xff, 0x2f, 0x00 });

    std::vector<std::uint8_t> file { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1 };
    putBigEndian (file, ticksPerQuarter, 2);
    file.insert (file.end(), { 'M', 'T', 'r', 'k' });
    putBigEndian (file, (std::uint32_t) body.size(), 4);
    file.insert (file.end(), body.begin(), body.end());
    return file;
}
} // namespace GrooveMidi
