#include "ChokeGroups.h"

#include <algorithm>

namespace ChokeGroups
{
namespace
{
bool isClosedHat (const juce::String& code) { return code == "HiHat" || code == "HHh" || code == "HHb" || code == "HHixe"; }
bool isOpenHat (const juce::String& code) { return code == "OpenH"; }
} // namespace

juce::String name (int setting)
{
    if (setting == off)
        return "Off";

    if (setting == self)
        return "Self";

    if (setting >= firstGroup && setting < numSettings)
        return "Group " + juce::String (setting - firstGroup + 1);

    return {};
}

int parse (const juce::String& text)
{
    const auto trimmed = text.trim();

    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789"))
        return -1;

    const auto value = trimmed.getIntValue();
    return trimmed.length() <= 2 && juce::isPositiveAndBelow (value, numSettings) ? value : -1;
}

Settings defaults (const Codes& codes)
{
    Settings result {};
    const auto hasClosed = std::any_of (codes.begin(), codes.end(), isClosedHat);
    const auto hasOpen = std::any_of (codes.begin(), codes.end(), isOpenHat);

    if (hasClosed && hasOpen)
        for (size_t t = 0; t < codes.size(); ++t)
            if (isClosedHat (codes[t]) || isOpenHat (codes[t]))
                result[t] = firstGroup;

    return result;
}

Settings followDefaults (const Settings& current, const Codes& oldCodes, const Codes& newCodes)
{
    const auto before = defaults (oldCodes);
    const auto after = defaults (newCodes);
    auto result = current;

    for (size_t t = 0; t < result.size(); ++t)
        if (oldCodes[t] != newCodes[t] || current[t] == before[t])
            result[t] = after[t];

    return result;
}
} // namespace ChokeGroups
