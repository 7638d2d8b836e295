#include "GrooveLibrary.h"

#include "FactoryKits.h"
#include "GrooveHumanize.h"
#include "GrooveMidi.h"
#include "GrooveTexts.h"

const GrooveLibrary& GrooveLibrary::get()
{
    static const GrooveLibrary library;
    return library;
}

GrooveLibrary::GrooveLibrary()
{
    files.reserve ((size_t) GrooveTexts::numTexts);

    for (int i = 0; i < GrooveTexts::numTexts; ++i)
    {
        GrooveNotation::File file;
        GrooveNotation::Error error;

        if (GrooveNotation::parse (GrooveTexts::texts[i].text, file, error))
            files.push_back (std::move (file));
        else
            fileProblems.add (juce::String (GrooveTexts::texts[i].fileName) + ": " + juce::String (error.toString()));
    }

    // Kit menu order, whatever order the files were embedded in.
    for (const auto& kit : FactoryKits::kits)
        for (const auto& file : files)
            if (file.kit == kit.name)
                for (const auto& groove : file.grooves)
                    entries.push_back ({ juce::String::fromUTF8 (kit.name), juce::String::fromUTF8 (groove.name.c_str()), &groove });
}

const GrooveEntry* GrooveLibrary::find (const juce::String& fullName) const
{
    for (const auto& entry : entries)
        if (entry.fullName() == fullName)
            return &entry;

    return nullptr;
}

std::vector<const GrooveEntry*> GrooveLibrary::forKit (const juce::String& kit) const
{
    std::vector<const GrooveEntry*> result;

    for (const auto& entry : entries)
        if (entry.kit == kit)
            result.push_back (&entry);

    return result;
}

juce::MemoryBlock GrooveLibrary::midiFile (const GrooveEntry& entry, double bpm, double humanize)
{
    const auto repeats = humanize > 0.0 ? GrooveHumanize::passesPerCycle : 1;
    const auto bytes = GrooveMidi::write (*entry.groove, GrooveNotation::defaultKeys, entry.fullName().toStdString(), bpm, repeats, humanize);
    return { bytes.data(), bytes.size() };
}

juce::Result GrooveLibrary::writeMidiFile (const GrooveEntry& entry, const juce::File& file, double bpm, double humanize)
{
    const auto data = midiFile (entry, bpm, humanize);

    if (! file.getParentDirectory().createDirectory() || ! file.replaceWithData (data.getData(), data.getSize()))
        return juce::Result::fail ("cannot write '" + file.getFullPathName() + "'");

    return juce::Result::ok();
}
