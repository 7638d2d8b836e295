#include "InstrumentCatalogue.h"

#include "BuiltInLibrary.h"

#include <cstring>
#include <map>
#include <unordered_map>

namespace InstrumentCatalogue
{
const Instrument* findByCode (const juce::String& code)
{
    // Every restored track looks its code up: one hashed look-up instead of a scan.
    static const auto byCode = [] {
        std::unordered_map<juce::String, const Instrument*> map;

        for (const auto& i : instruments)
            map.emplace (i.code, &i);

        return map;
    }();

    const auto found = byCode.find (code);
    return found != byCode.end() ? found->second : nullptr;
}

const Instrument* findByMenuId (int menuId)
{
    for (const auto& i : instruments)
        if (i.menuId == menuId)
            return &i;

    return nullptr;
}

namespace
{
SampleFile lookUpSample (const Instrument& instrument)
{
    // The instrument's one file, "<file>.wav", comes first (and holds the loudest layer's first
    // take when there are layers); else that take itself.
    static const auto singles = [] {
        std::map<juce::String, SampleFile> byName;

        for (int i = 0; i < numLinkedSampleFiles; ++i)
            byName.emplace (linkedSampleFiles[i].name, linkedSampleFiles[i].file);

        return byName;
    }();

    for (const auto* extension : { ".wav", ".flac" })
        if (const auto found = singles.find (juce::String (instrument.file) + extension); found != singles.end())
            return found->second;

    const auto& files = linkedInstrumentFiles (instrument.file);
    return files.numLayers > 0 ? files.takes[files.numLayers - 1][0] : SampleFile {};
}
} // namespace

SampleFile sampleFor (const Instrument& instrument)
{
    // Found once per catalogue entry: a restored session asks for all eight tracks' files.
    static const auto catalogueFiles = [] {
        std::array<SampleFile, instruments.size()> files;

        for (size_t i = 0; i < instruments.size(); ++i)
            files[i] = lookUpSample (instruments[i]);

        return files;
    }();

    const auto index = &instrument - instruments.data();
    return juce::isPositiveAndBelow (index, (std::ptrdiff_t) instruments.size()) ? catalogueFiles[(size_t) index]
                                                                                 : lookUpSample (instrument);
}

SampleFile sampleForCode (const juce::String& code)
{
    if (const auto* instrument = findByCode (code))
        return sampleFor (*instrument);

    return {};
}
int generalMidiKey (const juce::String& code)
{
    // One key per instrument: the General MIDI sound nearest to what the recording is.
    // clang-format off
    static constexpr std::pair<const char*, int> keys[] {
        { "Surdo", 35 },  { "Bdrum", 36 },  { "BDIxexa", 36 }, { "SDSam", 37 },  { "Snare", 38 },  { "Caixa", 38 },
        { "Cmar", 38 },   { "Claps", 39 },  { "Clap2", 39 },   { "HiHat", 42 },  { "HHh", 42 },    { "HHixe", 42 },
        { "HHb", 44 },    { "OpenH", 46 },  { "Crash", 49 },   { "Hat", 51 },    { "Pand1", 54 },  { "Pand2", 54 },
        { "PanHi", 54 },  { "PanCap", 54 }, { "Cowgui", 56 },  { "Bongo2", 60 }, { "BongoHi", 60 }, { "Bongo1", 61 },
        { "Conga2", 62 }, { "Conga1", 63 }, { "Timbal", 65 },  { "Agogo1", 67 }, { "Ago3", 67 },   { "AgoIxe", 67 },
        { "Agogo2", 68 }, { "Ago4", 68 },   { "AgoLow", 68 },  { "Choc", 69 },   { "Shaker", 70 }, { "Apito1", 71 },
        { "Apito2", 72 }, { "Guiro", 73 },  { "Reco", 74 },    { "Clave", 75 },  { "Madei", 76 },  { "Castan", 77 },
        { "Cuica1", 78 }, { "Cuica2", 79 }, { "Trilp", 81 },
    };
    // clang-format on

    for (const auto& [c, key] : keys)
        if (code == c)
            return key;

    return -1;
}

int layoutKey (int layout, const juce::String& code, int trackDefaultKey)
{
    if (layout == generalMidiKeys)
        if (const auto key = generalMidiKey (code); key >= 0)
            return key;

    return trackDefaultKey;
}
} // namespace InstrumentCatalogue
