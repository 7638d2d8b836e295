#pragma once

// The names of the keys the eight tracks play, as a MIDNAM document (the MIDI Manufacturers
// Association's XML for a device's patch and note names), which LV2 hosts such as Ardour read
// to label the keys of a MIDI track. Pure text building; any thread.

#include <juce_core/juce_core.h>

#include <array>

namespace NoteNameDocument
{
// A device named `model` with one patch, the kit (`kitName`), on all sixteen channels, whose
// note list names each key a track is on with the track's instrument, as a host shows it for
// that key (ControlTexts::drumName): `keys` and `codes` of the eight tracks.
juce::String midnam (const juce::String& model, const juce::String& kitName, const std::array<int, 8>& keys,
                     const std::array<juce::String, 8>& codes);
} // namespace NoteNameDocument
