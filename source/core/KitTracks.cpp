#include "KitTracks.h"

#include <utility>

KitTracks::KitTracks()
{
    for (int t = 0; t < numTracks; ++t)
    {
        key[t] = defaultKey[t];
        choke[t].store (ChokeGroups::off);
        playing[t].store (PlayingStyle::pack ({}));
    }
}

TrackAssignment KitTracks::assignment() const
{
    const juce::ScopedLock locked (lock);
    TrackAssignment a;

    for (int t = 0; t < numTracks; ++t)
    {
        a.codes[(size_t) t] = code[t];
        a.keys[(size_t) t] = key[t];
    }

    a.choke = chokeSettings();
    a.playing = playingSettings();
    a.keyLayout = keyLayout;
    return a;
}

ChokeGroups::Codes KitTracks::codes() const
{
    const juce::ScopedLock locked (lock);
    ChokeGroups::Codes codes;
    std::copy (std::begin (code), std::end (code), codes.begin());
    return codes;
}

KitTracks::Keys KitTracks::keys() const
{
    const juce::ScopedLock locked (lock);
    Keys keys {};
    std::copy (std::begin (key), std::end (key), keys.begin());
    return keys;
}

KitTracks::Keys KitTracks::defaultKeys() const
{
    Keys keys {};
    std::copy (std::begin (defaultKey), std::end (defaultKey), keys.begin());
    return keys;
}

ChokeGroups::Settings KitTracks::chokeSettings() const
{
    ChokeGroups::Settings settings {};

    for (int t = 0; t < numTracks; ++t)
        settings[(size_t) t] = choke[t].load (std::memory_order_relaxed);

    return settings;
}

void KitTracks::setChokeSettings (const ChokeGroups::Settings& settings)
{
    for (int t = 0; t < numTracks; ++t)
        choke[t].store (juce::jlimit (0, ChokeGroups::numSettings - 1, settings[(size_t) t]), std::memory_order_relaxed);
}

PlayingStyle::Tracks KitTracks::playingSettings() const
{
    PlayingStyle::Tracks settings;

    for (int t = 0; t < numTracks; ++t)
        settings[(size_t) t] = PlayingStyle::unpack (playing[t].load (std::memory_order_relaxed));

    return settings;
}

void KitTracks::setPlayingSettings (const PlayingStyle::Tracks& settings)
{
    for (int t = 0; t < numTracks; ++t)
        playing[t].store (PlayingStyle::pack (settings[(size_t) t]), std::memory_order_relaxed);
}

void KitTracks::followDefaults (const ChokeGroups::Codes& oldCodes)
{
    const juce::ScopedLock locked (lock);
    const auto now = codes();
    setChokeSettings (ChokeGroups::followDefaults (chokeSettings(), oldCodes, now));
    setPlayingSettings (PlayingStyle::followDefaults (playingSettings(), oldCodes, now));

    // A track on its old instrument's layout key moves to the new one's (under the kit layout
    // that is the track's own default key either way, so nothing moves).
    for (int t = 0; t < numTracks; ++t)
        if (key[t] == InstrumentCatalogue::layoutKey (keyLayout, oldCodes[(size_t) t], defaultKey[t]))
            key[t] = InstrumentCatalogue::layoutKey (keyLayout, now[(size_t) t], defaultKey[t]);
}

int KitTracks::layoutDefaultKey (int t) const
{
    const juce::ScopedLock locked (lock);
    return InstrumentCatalogue::layoutKey (keyLayout, code[t], defaultKey[t]);
}

int KitTracks::getKeyLayout() const
{
    const juce::ScopedLock locked (lock);
    return keyLayout;
}

void KitTracks::setKeyLayout (int layout)
{
    const juce::ScopedLock locked (lock);
    const auto from = std::exchange (keyLayout, layout == InstrumentCatalogue::generalMidiKeys ? layout : InstrumentCatalogue::kitKeys);

    for (int t = 0; t < numTracks; ++t)
    {
        const auto gm = InstrumentCatalogue::generalMidiKey (code[t]);

        if (keyLayout == InstrumentCatalogue::generalMidiKeys && gm >= 0)
            key[t] = gm;
        else if (from == InstrumentCatalogue::generalMidiKeys && keyLayout == InstrumentCatalogue::kitKeys && key[t] == gm)
            key[t] = defaultKey[t];
    }
}

void KitTracks::takeUserKit (const UserKitMirror& kits, int k)
{
    const juce::ScopedLock locked (lock);

    for (int t = 0; t < numTracks; ++t)
    {
        code[t] = kits.codes[k][t];
        key[t] = kits.keys[k][t];
        choke[t].store (kits.chokes[k][t], std::memory_order_relaxed);
    }

    setPlayingSettings (kits.playing[k]);
}

void KitTracks::takeAssignment (const TrackAssignment& tracks)
{
    const juce::ScopedLock locked (lock);

    for (int t = 0; t < numTracks; ++t)
    {
        code[t] = tracks.codes[(size_t) t];
        key[t] = tracks.keys[(size_t) t];
        choke[t].store (tracks.choke[(size_t) t], std::memory_order_relaxed);
    }

    setPlayingSettings (tracks.playing);
    keyLayout = tracks.keyLayout;
}

juce::String KitTracks::getKitName() const
{
    const juce::ScopedLock locked (lock);
    return kitName;
}

void KitTracks::setKitName (const juce::String& name)
{
    const juce::ScopedLock locked (lock);
    kitName = name;
}

//==============================================================================
namespace
{
// Slot by slot, between the stored slots and the mirror (both name their fields alike).
template <typename From, typename To>
void copyKits (const From& from, To& to)
{
    for (size_t i = 0; i < (size_t) UserKitMirror::numSlots; ++i)
    {
        to.names[i] = from.names[i];

        for (size_t j = 0; j < (size_t) UserKitMirror::numTracks; ++j)
        {
            to.codes[i][j] = from.codes[i][j];
            to.keys[i][j] = from.keys[i][j];
            to.chokes[i][j] = from.chokes[i][j];
        }

        to.playing[i] = from.playing[i];
    }
}
} // namespace

void UserKits::mirror (const UserKitSlots& slots, UserKitMirror& kits)
{
    copyKits (slots, kits);
}

UserKitSlots UserKits::slotsOf (const UserKitMirror& kits, int count)
{
    UserKitSlots slots;
    slots.count = count;
    copyKits (kits, slots);
    return slots;
}
