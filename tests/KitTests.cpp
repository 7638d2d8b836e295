// Factory kits: what choosing one from the menu changes, and what it leaves alone.

#include "Main.h"
#include "core/FactoryKits.h"
#include "core/KitTracks.h"

#include <gtest/gtest.h>

namespace
{
void setParameter (MultiOutSynth& p, const char* id, float value)
{
    auto* param = p.valueTreeState.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

std::vector<float> parameterValues (MultiOutSynth& p)
{
    std::vector<float> values;

    for (auto* param : p.getParameters())
        values.push_back (param->getValue());

    return values;
}
} // namespace

TEST (FactoryKits, MenuListsTheSixteenKitsByIdAndEveryCodeIsAnInstrument)
{
    const char* names[] { "Samba Lento", "Samba", "Samba PA", "Samba Reggae", "Batucada", "Samba de Roda",
                          "Partido Alto", "Muzenza", "Bossa Nova", "Afro", "Afro2", "Ixexa", "Rumba",
                          "Bolero", "Guaguanco", "Salsa" };
    MultiOutSynth p;
    int index = 0;

    for (juce::PopupMenu::MenuItemIterator it (p.factoryKitMenu); it.next();)
    {
        const auto& item = it.getItem();
        EXPECT_EQ (item.itemID, index + 1);
        EXPECT_EQ (item.text, names[index]);
        EXPECT_TRUE (item.isEnabled);
        EXPECT_FALSE (item.isTicked);
        ++index;
    }

    EXPECT_EQ (index, 16);

    for (const auto& kit : FactoryKits::kits)
        for (const auto* code : kit.codes)
            EXPECT_NE (InstrumentCatalogue::findByCode (code), nullptr) << kit.name << ": " << code;
}

TEST (FactoryKits, ChoosingAKitSetsInstrumentsAndLabelOnly)
{
    MultiOutSynth p;
    p.kitKey[2] = 52; // a key chosen from the key menu ("E2")
    p.updateReader3();
    setParameter (p, "vol4", 0.3f);
    setParameter (p, "pan2", 0.1f);
    setParameter (p, "pitch6", 2.0f);
    setParameter (p, "ismu7", 1.0f);
    setParameter (p, "ef5", 1.0f);
    const auto before = parameterValues (p);

    p.showMenu = [] (const juce::PopupMenu&) { return 16; };
    p.factKit();

    const auto& salsa = FactoryKits::kits[15];
    EXPECT_EQ (p.kitNameLabel->getText(), "Salsa");

    for (int t = 0; t < 8; ++t)
    {
        EXPECT_EQ (p.trackCode[t], salsa.codes[(size_t) t]);
        EXPECT_EQ (p.instrumentButtons[t]->getButtonText(), salsa.codes[(size_t) t]);
        EXPECT_EQ (p.sampleData[t], InstrumentCatalogue::sampleForCode (salsa.codes[(size_t) t]).data);
    }

    EXPECT_EQ (p.trackKey[2].load(), 52);
    EXPECT_EQ (p.kitKey[2], 52);
    EXPECT_TRUE (p.trackSound[2]->appliesToNote (52));
    EXPECT_EQ (parameterValues (p), before);
}

TEST (FactoryKits, DismissingTheMenuChangesNothingAndApplyingTwiceEqualsOnce)
{
    MultiOutSynth p;
    p.trackCode[0] = "Conga1";
    p.trackCode[7] = "Apito1";
    p.trackPlay();
    const auto sound = p.trackSound[0];

    p.showMenu = [] (const juce::PopupMenu&) { return 0; };
    p.factKit();
    EXPECT_EQ (p.trackCode[0], "Conga1");
    EXPECT_EQ (p.trackSound[0], sound);
    EXPECT_EQ (p.kitNameLabel->getText(), "Samba Lento");

    p.showMenu = [] (const juce::PopupMenu&) { return 1; };
    p.factKit();
    const auto once = std::vector<juce::String> (std::begin (p.trackCode), std::end (p.trackCode));
    p.factKit();
    EXPECT_EQ (std::vector<juce::String> (std::begin (p.trackCode), std::end (p.trackCode)), once);
    EXPECT_EQ (p.trackCode[0], "Surdo");
    EXPECT_EQ (p.trackCode[7], "Cuica2");
    EXPECT_EQ (p.instrumentButtons[7]->getButtonText(), "Cuica2");
}

TEST (KitTracks, KeyLayoutsMoveOnlyTheTracksThatFollowThem)
{
    KitTracks kit;
    kit.code[0] = "Surdo"; // General MIDI 35
    kit.code[1] = "Snare"; // General MIDI 38
    kit.code[2] = "NoSuchInstrument";

    kit.setKeyLayout (InstrumentCatalogue::generalMidiKeys);
    EXPECT_EQ (kit.keys()[0], 35);
    EXPECT_EQ (kit.keys()[1], 38);
    EXPECT_EQ (kit.keys()[2], kit.defaultKey[2]);

    // A new instrument on a track that sits on its old one's layout key moves to the new one's;
    // a track the user put on a key of its own stays there, through instrument and layout changes.
    const auto before = kit.codes();
    kit.key[1] = 50;
    kit.code[0] = "Clave";
    kit.code[1] = "Caixa";
    kit.followDefaults (before);
    EXPECT_EQ (kit.keys()[0], 75);
    EXPECT_EQ (kit.keys()[1], 50);

    kit.setKeyLayout (InstrumentCatalogue::kitKeys);
    EXPECT_EQ (kit.keys()[0], kit.defaultKey[0]);
    EXPECT_EQ (kit.keys()[1], 50);
    EXPECT_EQ (kit.keys()[2], kit.defaultKey[2]);
    EXPECT_EQ (kit.getKeyLayout(), InstrumentCatalogue::kitKeys);
}
