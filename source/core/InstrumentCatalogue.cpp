#include "InstrumentCatalogue.h"

#include "SampleLibrary.h"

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
} // namespace InstrumentCatalogue
