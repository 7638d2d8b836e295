#pragma once

// The built-in instruments: for each, the menu category and id, the name shown in the menu,
// the code that tracks, kits and sessions store, and the embedded sample file it plays.

#include <juce_core/juce_core.h>

#include <array>

struct Instrument
{
    int category; // index into InstrumentCatalogue::categoryNames
    int menuId;
    const char* displayName;
    const char* code; // compared exactly, case-sensitively
    const char* file; // its sample files' stem: "<file>.wav", or layers in "<file>/"
};

// One embedded sample file: a complete WAV file image that lives for the whole run.
struct SampleFile
{
    const void* data = nullptr;
    int size = 0;

    bool isValid() const noexcept { return data != nullptr && size > 0; }
};

// A built-in sample file by its path below resources/samples: "surdo.wav", or a take of a
// velocity layer, "surdo/surdo-v1-t2.flac".
struct NamedSampleFile
{
    const char* name;
    SampleFile file;
};

// Every built-in sample file, placed in the binary by the linker (generated at build time).
extern const NamedSampleFile linkedSampleFiles[];
extern const int numLinkedSampleFiles;

namespace InstrumentCatalogue
{
inline constexpr std::array<const char*, 6> categoryNames { "Bass Drums", "Snares", "Hats", "Shells", "Wood", "Extensions" };

enum Category
{
    bassDrums,
    snares,
    hats,
    shells,
    wood,
    extensions
};

// In menu order: the categories in the order above, entries within a category as listed.
inline constexpr std::array<Instrument, 62> instruments { {
    { bassDrums, 11, "BDrum", "Bdrum", "bdrum" },
    { bassDrums, 12, "Surdo", "Surdo", "surdo" },
    { bassDrums, 13, "Surdo2", "Surdo2", "surdob" },
    { bassDrums, 14, "Alfaia", "Alfaia", "alfaia" },
    { bassDrums, 15, "BDIxexa", "BDIxexa", "bdixexa" },
    { bassDrums, 16, "Zabumba1", "Zab1", "zab1" },
    { bassDrums, 17, "Zabumba2", "Zab2", "zab2" },
    { snares, 21, "Snare", "Snare", "snare" },
    { snares, 22, "Caixa", "Caixa", "caixa" },
    { snares, 23, "CMaracatu", "Cmar", "cmar" },
    { snares, 24, "Caixa L", "Cloop", "caloop" },
    { snares, 25, "SDSamba", "SDSam", "sdsamba" },
    { hats, 31, "HiHat", "HiHat", "hh" },
    { hats, 32, "OpenHiHat", "OpenH", "openh" },
    { hats, 33, "Crash", "Crash", "crash" },
    { hats, 34, "HHBaiao", "HHb", "hhbaiao" },
    { hats, 355, "HHHigh", "HHh", "hhhigh" },
    { hats, 36, "HHIxexa", "HHixe", "hhixexa" },
    { hats, 37, "Hat", "Hat", "prato" },
    { shells, 51, "Tamborim", "Tamb", "tamborim" },
    { shells, 52, "Pandeiro1", "Pand1", "pandeiro1" },
    { shells, 53, "Pandeiro2", "Pand2", "pandeiro2" },
    { shells, 54, "Pandeiro Hi", "PanHi", "panhi" },
    { shells, 55, "PandeiroLow", "PanL", "panlow" },
    { shells, 56, "PandeiroLow2", "PanL2", "panlow2" },
    { shells, 57, "Cuica1", "Cuica1", "cuica1" },
    { shells, 58, "Cuica2", "Cuica2", "cuica2" },
    { shells, 59, "Bongo1", "Bongo1", "bongol" },
    { shells, 510, "Bongo2", "Bongo2", "bongoh" },
    { shells, 511, "Conga1", "Conga1", "congao" },
    { shells, 512, "Conga2", "Conga2", "congac" },
    { shells, 513, "Aguidavi1", "Agui1", "aguidavi1" },
    { shells, 514, "Aguidavi2", "Agui2", "aguidavi2" },
    { shells, 515, "BongoHi", "BongoHi", "bongohi" },
    { shells, 516, "PanCapoeira", "PanCap", "pancap" },
    { wood, 41, "Clave", "Clave", "clave" },
    { wood, 42, "Castanheira", "Castan", "castan" },
    { wood, 43, "Cowguiro", "Cowgui", "cowguiro" },
    { wood, 44, "Guiro", "Guiro", "guiro" },
    { wood, 45, "RecoReco", "Reco", "reco" },
    { wood, 46, "Cajon", "Cajon", "cajon2" },
    { wood, 47, "Cascara", "Casc", "casc" },
    { wood, 48, "Madeira", "Madei", "madeira" },
    { wood, 49, "Cajon1", "Cajon1", "cajon1" },
    { wood, 491, "Cajon2", "Cajon2", "cajon2" },
    { wood, 492, "Cajon3", "Cajon3", "cajon3" },
    { extensions, 71, "Shaker", "Shaker", "shaker" },
    { extensions, 72, "Claps", "Claps", "claps" },
    { extensions, 73, "Repinique", "Repiq", "repique" },
    { extensions, 74, "Triloop", "Trilp", "triloop" },
    { extensions, 75, "Agogo1", "Agogo1", "agogo1" },
    { extensions, 76, "Agogo2", "Agogo2", "agogo2" },
    { extensions, 77, "Timbal", "Timbal", "timbal" },
    { extensions, 78, "Atabaque", "Atabaq", "atabaq" },
    { extensions, 79, "Agogo3", "Ago3", "agocapo" },
    { extensions, 791, "Agogo4", "Ago4", "agofun" },
    { extensions, 792, "AgogoIxe", "AgoIxe", "agoixe" },
    { extensions, 793, "AgogoLow", "AgoLow", "agomar" },
    { extensions, 794, "Apito1", "Apito1", "apito" },
    { extensions, 795, "Apito2", "Apito2", "apito2" },
    { extensions, 796, "Chocalho", "Choc", "choc" },
    { extensions, 797, "Clap2", "Clap2", "clap2" },
} };

// The instrument with exactly this code, or null.
const Instrument* findByCode (const juce::String& code);

// The instrument whose menu entry has this id, or null.
const Instrument* findByMenuId (int menuId);

// The embedded recording of an instrument: "<file>.wav" (or .flac), else the loudest layer's
// first take; invalid if there is none.
SampleFile sampleFor (const Instrument& instrument);

// The embedded recording for a code; invalid for a code outside the catalogue.
SampleFile sampleForCode (const juce::String& code);

// The General MIDI percussion key of an instrument (bongós 60/61, congas 62/63, timbale 65,
// agogôs 67/68, cabasa 69, maracas 70, whistles 71/72, güiro 73/74, claves 75, wood blocks 76/77,
// cuícas 78/79, triangle 81, tambourine 54, cowbell 56, kit pieces 35-51), or -1 for an
// instrument General MIDI has no key for.
int generalMidiKey (const juce::String& code);

// Which keys the tracks follow: the kit's (each track's own default key) or General MIDI's.
enum KeyLayout
{
    kitKeys,
    generalMidiKeys
};

// The key "Default" stands for on a track that plays `code` under a layout: the instrument's
// General MIDI key under that layout where it has one, else the track's own default key.
int layoutKey (int layout, const juce::String& code, int trackDefaultKey);
} // namespace InstrumentCatalogue
