#include "SessionState.h"

#include "ChokeGroups.h"
#include "XmlCheck.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstring>

namespace SessionState
{
namespace
{
juce::String audioAttribute (int track) { return "audio" + juce::String (track); }

// A decimal number as the framework writes one: a sign, digits with at most one point, and an
// exponent of at most three digits, in no more than 64 characters.
bool isPlainNumber (const juce::String& text)
{
    const auto* s = text.toRawUTF8();
    const auto length = std::strlen (s);
    std::size_t i = 0, digits = 0, points = 0;

    if (length == 0 || length > 64)
        return false;

    if (s[i] == '-' || s[i] == '+')
        ++i;

    for (; i < length && ((s[i] >= '0' && s[i] <= '9') || s[i] == '.'); ++i)
        (s[i] == '.' ? points : digits) += 1;

    if (digits == 0 || points > 1)
        return false;

    if (i < length && (s[i] == 'e' || s[i] == 'E'))
    {
        ++i;

        if (i < length && (s[i] == '-' || s[i] == '+'))
            ++i;

        const auto exponentStart = i;

        while (i < length && s[i] >= '0' && s[i] <= '9')
            ++i;

        if (i == exponentStart || i - exponentStart > 3)
            return false;
    }

    return i == length;
}

// The framework reads a number's exponent into an int without a bound, so a value such as
// "1E99999999999" is undefined behaviour in its parser. The numbers a session holds (each
// parameter's value, the groove's tempo and human feel) are plain decimals; one that is not is dropped, and
// what it set takes its default.
void dropMalformedNumbers (juce::XmlElement& xml)
{
    const auto check = [] (juce::XmlElement& element, const juce::Identifier& name) {
        if (element.hasAttribute (name.toString()) && ! isPlainNumber (element.getStringAttribute (name)))
            element.removeAttribute (name);
    };

    check (xml, grooveTempoAttribute);
    check (xml, grooveHumanizeAttribute);

    for (auto* child : xml.getChildIterator())
        check (*child, "value");
}
} // namespace

std::unique_ptr<juce::XmlElement> write (const juce::ValueTree& parameters, const TrackAssignment& tracks, const juce::String& kitName,
                                         const std::array<const juce::MemoryBlock*, 8>& embedded)
{
    auto xml = parameters.createXml();

    if (xml == nullptr)
        xml = std::make_unique<juce::XmlElement> (tag);

    for (int i = 0; i < 8; ++i)
    {
        xml->setAttribute ("inst" + juce::String (i), tracks.codes[(size_t) i]);
        xml->setAttribute ("note" + juce::String (i), tracks.keys[(size_t) i]);
    }

    xml->setAttribute ("disKit", kitName);

    // Custom sample files are remembered by path, after the attributes older versions wrote.
    for (int i = 0; i < 8; ++i)
    {
        const auto name = "path" + juce::String (i);

        if (tracks.customPaths[(size_t) i].isNotEmpty())
            xml->setAttribute (name, tracks.customPaths[(size_t) i]);
        else
            xml->removeAttribute (name);
    }

    for (int i = 0; i < 8; ++i)
        xml->setAttribute ("choke" + juce::String (i), tracks.choke[(size_t) i]);

    // Audio kept in the session comes last, after every attribute that names the tracks.
    for (int i = 0; i < 8; ++i)
    {
        const auto* audio = embedded[(size_t) i];

        if (audio != nullptr && ! audio->isEmpty() && tracks.customPaths[(size_t) i].isNotEmpty())
            xml->setAttribute (audioAttribute (i), juce::Base64::toBase64 (audio->getData(), audio->getSize()));
        else
            xml->removeAttribute (audioAttribute (i));
    }

    return xml;
}

void writePlaying (juce::XmlElement& xml, const TrackAssignment& tracks)
{
    for (int i = 0; i < 8; ++i)
        xml.setAttribute ("play" + juce::String (i), PlayingStyle::toText (tracks.playing[(size_t) i]));

    xml.setAttribute ("keys", tracks.keyLayout == InstrumentCatalogue::generalMidiKeys ? "gm" : "kit");
}

void removeEmbeddedAudio (juce::XmlElement& element)
{
    for (int i = 0; i < 8; ++i)
        element.removeAttribute (audioAttribute (i));
}

std::unique_ptr<juce::XmlElement> parseBlock (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 magic = 0x21324356; // what copyXmlToBinary writes first

    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magic)
        return nullptr;

    const auto declared = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    const auto* text = static_cast<const char*> (data) + 8;
    auto length = juce::jmin (sizeInBytes - 8, declared);

    if (length <= 0)
        return nullptr;

    // The text ends at its terminating zero, if it has one within the block.
    if (const auto* end = static_cast<const char*> (std::memchr (text, 0, (size_t) length)))
        length = (int) (end - text);

    // Checked here, where the bytes come in: only valid UTF-8 that is plain XML reaches the
    // framework's string and XML code, and it gets exactly the bytes that were checked.
    if (! XmlCheck::isPlainWellFormedXml (text, (size_t) length))
        return nullptr;

    auto xml = juce::parseXML (juce::String::fromUTF8 (text, length));

    if (xml != nullptr)
        dropMalformedNumbers (*xml);

    return xml;
}

Restored read (const juce::XmlElement& element, const std::array<int, 8>& defaultKeys)
{
    Restored r;

    for (int i = 0; i < 8; ++i)
    {
        r.tracks.codes[(size_t) i] = element.getStringAttribute ("inst" + juce::String (i));
        r.tracks.keys[(size_t) i] = element.getIntAttribute ("note" + juce::String (i));
        r.tracks.customPaths[(size_t) i] = element.getStringAttribute ("path" + juce::String (i));
    }

    if (r.tracks.keys[0] == 0)
    {
        r.tracks.keys = defaultKeys;
        r.defaultKeysUsed = true;
    }

    for (size_t i = 0; i < 8; ++i)
        if (! juce::isPositiveAndBelow (r.tracks.keys[i], 128))
            r.tracks.keys[i] = defaultKeys[i];

    const auto defaultChoke = ChokeGroups::defaults (r.tracks.codes);

    for (size_t i = 0; i < 8; ++i)
    {
        const auto stored = ChokeGroups::parse (element.getStringAttribute ("choke" + juce::String ((int) i)));
        r.tracks.choke[i] = stored >= 0 ? stored : defaultChoke[i];
    }

    for (size_t i = 0; i < 8; ++i)
        r.tracks.playing[i] = PlayingStyle::parse (element.getStringAttribute ("play" + juce::String ((int) i)),
                                                   PlayingStyle::defaultsFor (r.tracks.codes[i]));

    r.tracks.keyLayout = element.getStringAttribute ("keys") == "gm" ? InstrumentCatalogue::generalMidiKeys : InstrumentCatalogue::kitKeys;
    r.kitName = element.getStringAttribute ("disKit");

    for (int i = 0; i < 8; ++i)
    {
        const auto& text = element.getStringAttribute (audioAttribute (i));
        auto& audio = r.embeddedAudio[(size_t) i];

        if (text.isEmpty() || text.length() > (maxEmbeddedBytes / 3 + 1) * 4)
            continue;

        juce::MemoryOutputStream out;

        if (juce::Base64::convertFromBase64 (out, text) && out.getDataSize() <= (size_t) maxEmbeddedBytes)
            audio = out.getMemoryBlock();
    }

    return r;
}
} // namespace SessionState
