#pragma once

// The session state a host saves with its project: the parameter tree as XML under the tag
// "Vornalto", with each track's instrument code and key and the kit name as attributes
// ("inst0", "note0" … "inst7", "note7", "disKit"), plus "path<i>" for a track that plays a
// custom sample file, each track's choke setting ("choke0" … "choke7") and "audio<i>" (base64)
// for a track that keeps its file's audio, packed, in the session. writePlaying adds each
// track's playing settings ("play0" … "play7", PlayingStyle's text) and the key layout ("keys":
// "kit" or "gm"). Pure conversion; the processor applies the result.

#include "InstrumentCatalogue.h"
#include "PlayingStyle.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <memory>

struct TrackAssignment
{
    std::array<juce::String, 8> codes;
    std::array<int, 8> keys {};
    std::array<juce::String, 8> customPaths; // empty for a catalogue instrument
    std::array<int, 8> choke {};             // ChokeGroups settings
    PlayingStyle::Tracks playing;
    int keyLayout = InstrumentCatalogue::kitKeys; // the layout the keys follow
};

namespace SessionState
{
inline const juce::Identifier tag { "Vornalto" };

// The packed audio of a custom sample kept in the session: at most this many bytes.
inline constexpr int maxEmbeddedBytes = 8 * 1024 * 1024;

// The state element: the parameter tree's XML with the track attributes set on its root.
// `embedded` holds, for a track that keeps its custom sample in the session, its packed audio.
std::unique_ptr<juce::XmlElement> write (const juce::ValueTree& parameters, const TrackAssignment& tracks, const juce::String& kitName,
                                         const std::array<const juce::MemoryBlock*, 8>& embedded = {});

// Sets "play0" … "play7" and "keys" on a state element, after every attribute set before.
void writePlaying (juce::XmlElement& element, const TrackAssignment& tracks);

// Takes the "audio<i>" attributes off a state element whose audio has been read.
void removeEmbeddedAudio (juce::XmlElement& element);

struct Restored
{
    TrackAssignment tracks;
    juce::String kitName;
    bool defaultKeysUsed = false;                   // "note0" was missing or 0, so every track got its default key
    std::array<juce::MemoryBlock, 8> embeddedAudio; // empty unless the track kept its audio here
};

// The XML element of a state block written by juce::AudioProcessor::copyXmlToBinary, or null
// when the block is not one, is cut short, or holds text that is not valid UTF-8 or not plain
// well-formed XML (the framework's parser must never see such text: some of it makes the
// parser read past its end or never finish). A parameter value, groove tempo or human feel that is not a
// plain decimal number is left out of the element, so it takes its default.
std::unique_ptr<juce::XmlElement> parseBlock (const void* data, int sizeInBytes);

// The session attribute that holds the groove's own tempo, a number.
inline constexpr const char* grooveTempoAttribute = "grooveBpm";
// The session attribute that holds the groove's human feel in percent, a number (after grooveBpm).
inline constexpr const char* grooveHumanizeAttribute = "grooveHumanize";

// Reads the track attributes of a state element whose tag is `tag`. A missing "inst" reads as
// an empty code, a missing "note" as key 0; when track 1's key is 0 all tracks get their
// default keys. A key outside 0 to 127 (a damaged or hand-made state) gives that track its
// default key, so no track ends up on a key no MIDI note can reach. Embedded audio that is
// not base64 or larger than maxEmbeddedBytes reads as none. A track without a valid "choke"
// attribute (a state saved before chokes existed) gets its instrument's default, and so does a
// track without valid playing settings; a state without "keys" follows the kit's keys.
Restored read (const juce::XmlElement& element, const std::array<int, 8>& defaultKeys);
} // namespace SessionState
