#include "InstrumentCatalogue.h"

#include "SampleLibrary.h"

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
    const auto files = findInstrumentFiles (instrument.file, linkedSampleFiles, numLinkedSampleFiles);

    if (files.numLayers == 0)
        return {};

    // The one file of the loudest layer's first take, when it is there as "<file>.wav" too.
    const juce::String stem (instrument.file);

    for (int i = 0; i < numLinkedSampleFiles; ++i)
        if (stem + ".wav" == linkedSampleFiles[i].name || stem + ".flac" == linkedSampleFiles[i].name)
            return linkedSampleFiles[i].file;

    return files.takes[files.numLayers - 1][0];
}

SampleFile sampleForCode (const juce::String& code)
{
    if (const auto* instrument = findByCode (code))
        return sampleFor (*instrument);

    return {};
}
} // namespace InstrumentCatalogue
