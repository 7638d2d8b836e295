#include "BuiltInLibrary.h"

#include <algorithm>
#include <map>
#include <vector>

namespace
{
// The layer and take numbers of "<stem>/<stem>-v<layer>-t<take>.flac" or ".wav"; false for any
// other name.
bool parseTakeName (const juce::String& name, const juce::String& stem, int& layer, int& take)
{
    const auto prefix = stem + "/" + stem + "-v";

    if (! name.startsWith (prefix) || ! (name.endsWith (".flac") || name.endsWith (".wav")))
        return false;

    const auto numbers = name.substring (prefix.length()).upToLastOccurrenceOf (".", false, false);
    const auto layerText = numbers.upToFirstOccurrenceOf ("-t", false, false);
    const auto takeText = numbers.fromFirstOccurrenceOf ("-t", false, false);
    const auto isNumber = [] (const juce::String& s) { return s.isNotEmpty() && s.length() <= 4 && s.containsOnly ("0123456789"); };

    if (! isNumber (layerText) || ! isNumber (takeText) || layerText.length() + takeText.length() + 2 != numbers.length())
        return false;

    layer = layerText.getIntValue();
    take = takeText.getIntValue();
    return true;
}
} // namespace

InstrumentFiles findInstrumentFiles (const juce::String& stem, const NamedSampleFile* files, int numFiles)
{
    InstrumentFiles result;
    std::map<int, std::map<int, SampleFile>> layers; // ordered by layer number, then take number
    SampleFile single;

    for (int i = 0; i < numFiles; ++i)
    {
        const juce::String name (files[i].name);
        int layer = 0, take = 0;

        if (parseTakeName (name, stem, layer, take))
            layers[layer][take] = files[i].file;
        else if (! single.isValid() && (name == stem + ".wav" || name == stem + ".flac"))
            single = files[i].file;
    }

    for (const auto& [number, takes] : layers)
    {
        if (result.numLayers == TakeChooser::maxLayers)
            break;

        auto& count = result.numTakes[result.numLayers];

        for (const auto& [takeNumber, file] : takes)
            if (count < TakeChooser::maxTakes && file.isValid())
                result.takes[result.numLayers][count++] = file;

        if (count > 0)
            ++result.numLayers;
    }

    if (result.numLayers == 0 && single.isValid())
    {
        result.takes[0][0] = single;
        result.numLayers = 1;
        result.numTakes[0] = 1;
    }

    return result;
}

std::map<juce::String, InstrumentFiles> groupInstrumentFiles (const NamedSampleFile* files, int numFiles)
{
    std::map<juce::String, std::vector<NamedSampleFile>> named;

    for (int i = 0; i < numFiles; ++i)
    {
        const juce::String name (files[i].name);
        const auto stem = name.containsChar ('/') ? name.upToFirstOccurrenceOf ("/", false, false)
                                                  : name.upToLastOccurrenceOf (".", false, false);
        named[stem].push_back (files[i]);
    }

    std::map<juce::String, InstrumentFiles> byStem;

    for (const auto& [stem, ofStem] : named)
        byStem[stem] = findInstrumentFiles (stem, ofStem.data(), (int) ofStem.size());

    return byStem;
}

const InstrumentFiles& linkedInstrumentFiles (const juce::String& stem)
{
    // The linked table never changes: it is grouped once, the first time it is asked.
    static const auto index = groupInstrumentFiles (linkedSampleFiles, numLinkedSampleFiles);
    static const InstrumentFiles none;
    const auto found = index.find (stem);
    return found != index.end() ? found->second : none;
}

//==============================================================================
BuiltInLibrary::BuiltInLibrary() : BuiltInLibrary (linkedSampleFiles, numLinkedSampleFiles) {}

BuiltInLibrary::BuiltInLibrary (const NamedSampleFile* files, int numFiles) : instruments (groupInstrumentFiles (files, numFiles))
{
    formats.registerBasicFormats();
}

const InstrumentFiles& BuiltInLibrary::filesOf (const juce::String& stem) const
{
    static const InstrumentFiles none;
    const auto found = instruments.find (stem);
    return found != instruments.end() ? found->second : none;
}

LayeredSamples BuiltInLibrary::get (const juce::String& stem, double rate)
{
    // Decoding and resampling run outside `lock`, so look-ups from other threads go on
    // meanwhile; `decoding` keeps a second get() from decoding the same file again.
    const juce::ScopedLock oneAtATime (decoding);
    const auto& files = filesOf (stem);
    LayeredSamples result;

    for (int l = 0; l < files.numLayers; ++l)
    {
        for (int t = 0; t < files.numTakes[l]; ++t)
        {
            const auto file = files.takes[l][t];
            DecodedSample::Ptr found, original;

            {
                const juce::ScopedLock sl (lock);
                found = bank.find (file, rate);
                original = found != nullptr ? nullptr : bank.find (file);
            }

            if (found == nullptr)
            {
                if (original == nullptr)
                    original = DecodedSample::decode (formats, file, libraryGain());

                if ((found = DecodedSample::resample (original, rate)) == nullptr)
                    return {};

                const juce::ScopedLock sl (lock);
                bank.keep (file, original, found);
            }

            result.takes[l][t] = std::move (found);
        }
    }

    result.numLayers = files.numLayers;
    std::copy (std::begin (files.numTakes), std::end (files.numTakes), std::begin (result.numTakes));
    return result;
}

LayeredSamples BuiltInLibrary::find (const juce::String& stem, double rate) const
{
    const auto& files = filesOf (stem);
    const juce::ScopedLock sl (lock);
    LayeredSamples result;

    for (int l = 0; l < files.numLayers; ++l)
        for (int t = 0; t < files.numTakes[l]; ++t)
            if ((result.takes[l][t] = bank.find (files.takes[l][t], rate)) == nullptr)
                return {};

    result.numLayers = files.numLayers;
    std::copy (std::begin (files.numTakes), std::end (files.numTakes), std::begin (result.numTakes));
    return result;
}

void BuiltInLibrary::releaseUnused()
{
    const juce::ScopedLock sl (lock);
    bank.releaseUnused();
}
