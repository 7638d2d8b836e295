#include "PlayingStyle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

namespace PlayingStyle
{
namespace
{
constexpr int curveMenuId = firstMenuId;                      // + curve
constexpr int minimumMenuId = firstMenuId + 10;               // + index into minimumChoices
constexpr int bendMenuId = firstMenuId + 20;                  // + range
constexpr int pressureMenuId = bendMenuId + maxBendRange + 1; // + 0 (off) or 1 (on)
constexpr int lastMenuId = pressureMenuId + 1;
} // namespace

const char* curveName (int curve)
{
    switch (curve)
    {
        case soft: return "Soft";
        case hard: return "Hard";
        default: return "Linear";
    }
}

juce::uint8 curvedVelocity (juce::uint8 velocity, int curve, int minimum) noexcept
{
    if (velocity == 0)
        return 0;

    if (curve == linear && minimum <= 0)
        return velocity;

    const auto x = juce::jlimit (0.0, 1.0, velocity / 127.0);
    const auto shaped = curve == soft ? std::sqrt (x) : curve == hard ? x * x
                                                                      : x;
    const auto floor = (double) juce::jlimit (0, 127, minimum);
    return (juce::uint8) juce::jlimit (1, 127, (int) std::lround (floor + (127.0 - floor) * shaped));
}

bool ringsOn (const juce::String& code)
{
    static const char* const ringing[] { "Surdo", "Surdo2", "Alfaia", "Zab1", "Zab2", "Conga1", "Conga2", "Atabaq",
                                         "Pand1", "Pand2", "PanHi", "PanL", "PanL2", "PanCap", "Agogo1", "Agogo2",
                                         "Ago3", "Ago4", "AgoIxe", "AgoLow", "Crash", "OpenH", "Hat" };

    for (const auto* c : ringing)
        if (code == c)
            return true;

    return false;
}

Track defaultsFor (const juce::String& code)
{
    Track t;
    t.pressureMute = ringsOn (code);
    return t;
}

Tracks defaults (const Codes& codes)
{
    Tracks t;

    for (size_t i = 0; i < t.size(); ++i)
        t[i] = defaultsFor (codes[i]);

    return t;
}

Tracks followDefaults (const Tracks& current, const Codes& oldCodes, const Codes& newCodes)
{
    auto result = current;

    for (size_t i = 0; i < result.size(); ++i)
        if (oldCodes[i] != newCodes[i] && current[i].pressureMute == ringsOn (oldCodes[i]))
            result[i].pressureMute = ringsOn (newCodes[i]);

    return result;
}

std::uint32_t pack (const Track& s) noexcept
{
    return (std::uint32_t) juce::jlimit (0, 2, s.curve) | ((std::uint32_t) juce::jlimit (0, 127, s.minimum) << 2)
         | ((std::uint32_t) juce::jlimit (0, maxBendRange, s.bendRange) << 9) | ((s.pressureMute ? 1u : 0u) << 13);
}

Track unpack (std::uint32_t p) noexcept
{
    Track s;
    s.curve = (int) (p & 3u);
    s.minimum = (int) ((p >> 2) & 127u);
    s.bendRange = (int) ((p >> 9) & 15u);
    s.pressureMute = ((p >> 13) & 1u) != 0;
    return s;
}

juce::String toText (const Track& s)
{
    return juce::String (curveName (s.curve)).toLowerCase() + " " + juce::String (s.minimum) + " " + juce::String (s.bendRange) + " "
         + (s.pressureMute ? "on" : "off");
}

Track parse (const juce::String& text, const Track& fallback)
{
    const auto parts = juce::StringArray::fromTokens (text, " ", "");

    if (parts.size() != 4 || ! parts[1].containsOnly ("0123456789") || ! parts[2].containsOnly ("0123456789")
        || parts[1].isEmpty() || parts[2].isEmpty() || parts[1].length() > 3 || parts[2].length() > 2)
        return fallback;

    Track t;

    if (parts[0] == "soft")
        t.curve = soft;
    else if (parts[0] == "linear")
        t.curve = linear;
    else if (parts[0] == "hard")
        t.curve = hard;
    else
        return fallback;

    t.minimum = parts[1].getIntValue();
    t.bendRange = parts[2].getIntValue();

    if (t.minimum > 127 || t.bendRange > maxBendRange || (parts[3] != "on" && parts[3] != "off"))
        return fallback;

    t.pressureMute = parts[3] == "on";
    return t;
}

int pressureFadeSamples (int pressure, double sampleRate) noexcept
{
    if (pressure < pressureThreshold || sampleRate <= 0.0)
        return 0;

    const auto depth = (juce::jmin (pressure, 127) - pressureThreshold) / (double) (127 - pressureThreshold);
    const auto seconds = longestPressureFade + (shortestPressureFade - longestPressureFade) * depth;
    return juce::jmax (1, (int) std::lround (seconds * sampleRate));
}

double bendSemitones (int wheelPosition, int range) noexcept
{
    const auto offset = juce::jlimit (0, 16383, wheelPosition) - 8192;
    return range * (offset >= 0 ? offset / 8191.0 : offset / 8192.0);
}

void addMenus (juce::PopupMenu& menu)
{
    juce::PopupMenu curves, minimums, bends, pressure;

    for (int c = soft; c <= hard; ++c)
        curves.addItem (curveMenuId + c, curveName (c));

    for (size_t i = 0; i < minimumChoices.size(); ++i)
        minimums.addItem (minimumMenuId + (int) i, juce::String (minimumChoices[i]));

    for (int r = 0; r <= maxBendRange; ++r)
        bends.addItem (bendMenuId + r, juce::String::fromUTF8 ("\u00b1") + juce::String (r) + (r == 1 ? " semitone" : " semitones"));

    pressure.addItem (pressureMenuId, "Off");
    pressure.addItem (pressureMenuId + 1, "On");

    menu.addSubMenu ("Velocity", curves);
    menu.addSubMenu ("Minimum level", minimums);
    menu.addSubMenu ("Bend range", bends);
    menu.addSubMenu ("Pressure mute", pressure);
}

void tickMenus (juce::PopupMenu& menu, const Track& current)
{
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
    {
        auto& item = it.getItem();
        Track chosen = current;

        // An item is ticked when choosing it would change nothing.
        if (item.subMenu == nullptr && applyMenuResult (item.itemID, chosen))
            item.isTicked = chosen == current;
    }
}

bool applyMenuResult (int id, Track& settings)
{
    if (id < curveMenuId || id > lastMenuId)
        return false;

    if (id <= curveMenuId + hard)
        settings.curve = id - curveMenuId;
    else if (id >= minimumMenuId && id < minimumMenuId + (int) minimumChoices.size())
        settings.minimum = minimumChoices[(size_t) (id - minimumMenuId)];
    else if (id >= bendMenuId && id <= bendMenuId + maxBendRange)
        settings.bendRange = id - bendMenuId;
    else if (id >= pressureMenuId)
        settings.pressureMute = id == pressureMenuId + 1;
    else
        return false;

    return true;
}
} // namespace PlayingStyle
