// The names of the keys the tracks play, as the LV2 wrapper hands them to hosts that read
// MIDNAM documents. When they change, both the LV2 and the VST3 wrapper tell their host.

#include "Main.h"
#include "core/NoteNameDocument.h"

juce::String MultiOutSynth::getMidnamModel()
{
    // Hosts keep every instance's document side by side, under its model name.
    return "Vornalto " + juce::String::toHexString ((juce::pointer_sized_int) this);
}

juce::String MultiOutSynth::getMidnamDocument()
{
    std::array<int, numTracks> keys {};
    std::array<juce::String, numTracks> codes;
    juce::String kit;

    {
        const juce::ScopedLock rebuilding (rebuildLock);
        std::copy (std::begin (kitKey), std::end (kitKey), keys.begin());
        std::copy (std::begin (trackCode), std::end (trackCode), codes.begin());
        kit = kitName;
    }

    return NoteNameDocument::midnam (getMidnamModel(), kit, keys, codes);
}

void MultiOutSynth::tellHostNoteNames()
{
    if (auto document = getMidnamDocument(); document != noteNamesTold)
    {
        noteNamesTold = std::move (document);
        noteNamesChanged();
    }
}
