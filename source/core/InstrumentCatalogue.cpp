#include "InstrumentCatalogue.h"

#include "Images.h"

#include <cstring>

namespace InstrumentCatalogue
{
const Instrument* findByCode (const juce::String& code)
{
    for (const auto& i : instruments)
        if (code == i.code)
            return &i;

    return nullptr;
}

const Instrument* findByMenuId (int menuId)
{
    for (const auto& i : instruments)
        if (i.menuId == menuId)
            return &i;

    return nullptr;
}

SampleFile sampleFor (const Instrument& instrument)
{
    const auto wanted = juce::String (instrument.file) + ".wav";

    for (int i = 0; i < numEmbeddedFiles; ++i)
        if (wanted == embeddedFiles[i].name)
            return { embeddedFiles[i].data, embeddedFiles[i].size };

    return {};
}

SampleFile sampleForCode (const juce::String& code)
{
    if (const auto* instrument = findByCode (code))
        return sampleFor (*instrument);

    return {};
}
} // namespace InstrumentCatalogue
