#include "Menus.h"

#include "ChokeGroups.h"
#include "InstrumentCatalogue.h"

namespace Menus
{
juce::String keyName (int note)
{
    static const char* const names[] { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    const auto octave = 1 + (int) std::floor ((note - 33) / 12.0);
    return juce::String (names[((note - 36) % 12 + 12) % 12]) + juce::String (octave);
}

void fillInstrumentMenu (juce::PopupMenu& instrumentMenu, juce::PopupMenu (&categoryMenus)[6])
{
    for (const auto& instrument : InstrumentCatalogue::instruments)
        categoryMenus[instrument.category].addItem (instrument.menuId, instrument.displayName);

    for (size_t c = 0; c < InstrumentCatalogue::categoryNames.size(); ++c)
        instrumentMenu.addSubMenu (InstrumentCatalogue::categoryNames[c], categoryMenus[c]);

    instrumentMenu.addColouredItem (loadCustomId, "Load Custom", juce::Colours::orange);
}

void addChokeMenu (juce::PopupMenu& instrumentMenu)
{
    juce::PopupMenu choke;

    for (int s = 0; s < ChokeGroups::numSettings; ++s)
        choke.addItem (ChokeGroups::menuIdFor (s), ChokeGroups::name (s));

    instrumentMenu.addSubMenu ("Choke", choke);
}

void tickChoke (juce::PopupMenu& instrumentMenu, int setting)
{
    for (juce::PopupMenu::MenuItemIterator it (instrumentMenu); it.next();)
    {
        auto& item = it.getItem();

        if (item.subMenu == nullptr || item.text != "Choke")
            continue;

        for (juce::PopupMenu::MenuItemIterator entry (*item.subMenu); entry.next();)
            entry.getItem().isTicked = ChokeGroups::settingForMenuId (entry.getItem().itemID) == setting;
    }
}

void fillKeyMenu (juce::PopupMenu& keyMenu)
{
    keyMenu.addColouredItem (defaultKeyId, "Default", juce::Colours::orange);

    for (int note = lowestKey; note <= highestKey; ++note)
        keyMenu.addItem (note - 34, keyName (note));
}

int keyForMenuResult (int result, int defaultKey)
{
    if (result == defaultKeyId)
        return defaultKey;

    if (result >= lowestKey - 34 && result <= highestKey - 34)
        return result + 34;

    return -1;
}
} // namespace Menus

Menus::InstrumentChoice Menus::readInstrumentChoice (int result, bool customTrack, PlayingStyle::Track& playing)
{
    if (result == 0)
        return {};

    if (PlayingStyle::applyMenuResult (result, playing))
        return { InstrumentChoice::Kind::playingStyle, -1, nullptr };

    if (const auto setting = ChokeGroups::settingForMenuId (result); setting >= 0)
        return { InstrumentChoice::Kind::choke, setting, nullptr };

    if (customTrack && result == locateId)
        return { InstrumentChoice::Kind::locate, -1, nullptr };

    if (customTrack && result == keepInSessionId)
        return { InstrumentChoice::Kind::keepInSession, -1, nullptr };

    if (result == loadCustomId)
        return { InstrumentChoice::Kind::loadCustom, -1, nullptr };

    if (const auto* chosen = InstrumentCatalogue::findByMenuId (result))
        return { InstrumentChoice::Kind::instrument, -1, chosen };

    return {};
}

juce::PopupMenu Menus::withCustomFileItems (juce::PopupMenu menu, bool missing, bool kept, juce::Colour missingColour)
{
    menu.addSeparator();

    if (missing)
        menu.addColouredItem (locateId, juce::String::fromUTF8 ("Locate\u2026"), missingColour);
    else
        menu.addItem (keepInSessionId, "Keep in session", true, kept);

    return menu;
}
