#include "ControlTexts.h"

#include "InstrumentCatalogue.h"
#include "Menus.h"

#include <cmath>

namespace ControlTexts
{
juce::String note (int midiNote) { return Menus::keyName (midiNote) + " (" + juce::String (midiNote) + ")"; }

juce::String instrumentName (const juce::String& code)
{
    if (const auto* instrument = InstrumentCatalogue::findByCode (code))
        return instrument->displayName;

    return code;
}

juce::String drumName (int midiNote, const std::array<int, 8>& keys, const std::array<juce::String, 8>& codes)
{
    juce::StringArray names;

    for (size_t t = 0; t < keys.size(); ++t)
        if (keys[t] == midiNote)
            names.addIfNotAlreadyThere (instrumentName (codes[t]));

    return names.joinIntoString (" + ");
}

juce::String instrument (const juce::String& name, int midiNote)
{
    return name + juce::String (juce::CharPointer_UTF8 (" \xe2\x80\x94 ")) + note (midiNote);
}

juce::String shortenedInMiddle (const juce::String& text, const std::function<bool (const juce::String&)>& fits)
{
    if (fits (text))
        return text;

    const juce::String ellipsis (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));
    const auto length = text.length();

    for (int keep = length - 1; keep > 0; --keep)
    {
        const auto tail = keep < 2 ? 0 : juce::jmax (1, keep * 3 / 8);
        const auto shortened = text.substring (0, keep - tail).trimEnd() + ellipsis + text.substring (length - tail).trimStart();

        if (fits (shortened))
            return shortened;
    }

    return ellipsis;
}

juce::String semitones (int value)
{
    const auto sign = value > 0 ? juce::String ("+") : value < 0 ? juce::String ("-")
                                                                 : juce::String();
    return sign + juce::String (std::abs (value)) + (std::abs (value) == 1 ? " semitone" : " semitones");
}

juce::String pan (double value)
{
    const auto percent = juce::roundToInt (std::abs (value - 0.5) * 200.0);

    if (percent == 0)
        return "Centre";

    return juce::String (percent) + (value < 0.5 ? " % left" : " % right");
}

juce::String hertz (double value)
{
    if (value >= 10000.0)
        return juce::String (value / 1000.0, 1) + " kHz";

    return juce::String (juce::roundToInt (value)) + " Hz";
}

juce::String decibels (double gain)
{
    if (gain <= 0.0)
        return "-inf dB";

    const auto db = 20.0 * std::log10 (gain);
    const auto tenths = (int) std::lround (db * 10.0); // whole tenths, so -0.04 dB reads 0.0
    return (tenths > 0 ? "+" : "") + juce::String ((double) tenths / 10.0, 1) + " dB";
}
std::optional<double> typedNumber (const juce::String& text, const juce::String& unit)
{
    auto number = text.trim();

    if (unit.isNotEmpty() && number.endsWithIgnoreCase (unit))
        number = number.dropLastCharacters (unit.length()).trimEnd();

    const auto digits = number.replaceCharacter (',', '.');

    if (! digits.containsOnly ("0123456789.") || ! digits.containsAnyOf ("0123456789")
        || digits.indexOfChar ('.') != digits.lastIndexOfChar ('.'))
        return std::nullopt;

    return digits.getDoubleValue();
}
} // namespace ControlTexts
