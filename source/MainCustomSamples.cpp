// The processor's custom-sample glue: the user's own files loaded, located, kept in the
// session and restored with it. The files themselves are kept by `customSamples` and each
// track holds its own; what cannot be used is told apart by cause (missing, unreadable, too
// large, not audio, damaged), kept in the processor and said in `notices`. Nothing here opens
// a window but the file chooser a user's menu choice asks for.

#include "Main.h"

#include "core/ControlTexts.h"

#include <algorithm>

namespace
{
constexpr const char* customFolderKey = "customFolder"; // in the user kits' settings file: where Load Custom last found a file
} // namespace

CustomSample::Ptr MultiOutSynth::chooseCustomSample (const FileRequest& request, int track)
{
    const auto file = chooseCustomFile != nullptr ? chooseCustomFile (request) : juce::File();

    if (file == juce::File())
        return nullptr;

    rememberCustomFolder (file.getParentDirectory());
    CustomSample::Ptr loaded;
    juce::String trimmed;

    if (const auto read = loadCustomSample (file, loaded, track, &trimmed); read.failed())
    {
        report (read);
        return nullptr;
    }

    notices.post (trimmed);
    return loaded;
}

void MultiOutSynth::loadChosenCustomFile()
{
    const auto track = instrumentMenuTrack;

    // The sample is held here until a track holds it, whatever a restore on another thread does.
    if (const auto loaded = chooseCustomSample ({ "Load a custom sample for track " + juce::String (track), customFolder(), {} }, track))
    {
        modify ([&] {
            pendingCode = juce::File (loaded->path).getFileNameWithoutExtension();
            pendingCustom = loaded;
            instrumentMenuTrack = track;
            loadwave();
        });
    }
}

juce::String MultiOutSynth::instrumentNameOf (int t) const
{
    if (! juce::isPositiveAndBelow (t, numTracks))
        return {};

    // Codes and paths may be written by a restore on another thread.
    const juce::ScopedLock rebuilding (rebuildLock);

    if (customSamplePath[t].isNotEmpty())
        return CustomSampleFiles::fileNameOf (customSamplePath[t]);

    return ControlTexts::instrumentName (trackCode[t]);
}

juce::Result MultiOutSynth::loadCustomSample (const juce::File& file, CustomSample::Ptr& loaded, int track, juce::String* trimmed)
{
    const juce::ScopedLock rebuilding (rebuildLock);
    const auto path = file.getFullPathName();
    auto peak = 0.0f;

    if (const auto problem = customSamples.keepFile (path, loaded, &peak); problem != CustomSampleFiles::Problem::none)
        return juce::Result::fail (CustomSampleFiles::describe (problem, track, path, peak));

    if (trimmed != nullptr && loaded->decoded().isTrimmed())
        *trimmed = CustomSampleFiles::describeTrimmed (track, path, loaded->decoded().fileSeconds(), DecodedSample::maxSeconds);

    return juce::Result::ok();
}

CustomSample* MultiOutSynth::customSampleOf (int t) const
{
    const juce::ScopedLock rebuilding (rebuildLock);
    return customSample[t].get();
}

void MultiOutSynth::putCustomSample (int t, CustomSample::Ptr sample)
{
    const juce::ScopedLock rebuilding (rebuildLock);

    // The track's bytes are the sample's own: they live as long as the track holds it. A track
    // whose custom sample is taken away gets its bytes from its code next (trackPlay).
    const auto file = sample != nullptr ? sample->file() : SampleFile {};
    sampleData[t] = file.data;
    sampleSize[t] = file.size;
    customSamplePath[t] = sample != nullptr ? sample->path : juce::String();
    customSample[t] = std::move (sample);
    customMissing[t] = false;
    keepInSession[t] = false;
}

bool MultiOutSynth::isCustomTrack (int t) const
{
    const juce::ScopedLock rebuilding (rebuildLock);
    return customSamplePath[t].isNotEmpty();
}

bool MultiOutSynth::isMissingTrack (int t) const
{
    const juce::ScopedLock rebuilding (rebuildLock);
    return customMissing[t];
}

bool MultiOutSynth::isKeptInSession (int t) const
{
    const juce::ScopedLock rebuilding (rebuildLock);
    return keepInSession[t];
}

void MultiOutSynth::relinkMissingIn (const juce::File& folder)
{
    const auto listing = folder.findChildFiles (juce::File::findFiles, false);

    // A restore on another thread neither changes a track nor lets go of the file read for it
    // until the file is on it.
    const juce::ScopedLock rebuilding (rebuildLock);
    std::vector<juce::String> missing ((size_t) numTracks);

    for (int t = 0; t < numTracks; ++t)
        if (customMissing[t])
            missing[(size_t) t] = customSamplePath[t];

    for (const auto& [t, file] : CustomSampleFiles::relink (missing, listing))
    {
        CustomSample::Ptr found;

        if (loadCustomSample (file, found, t + 1).wasOk())
        {
            putCustomSample (t, found);
            updateReader (t);
        }
    }
}

void MultiOutSynth::locateCustomSample (int track)
{
    const auto t = track - 1;

    if (! juce::isPositiveAndBelow (t, numTracks) || ! isMissingTrack (t))
        return;

    // The chooser opens where the file was (or the nearest folder of that path still there),
    // and says which file it looks for.
    const auto oldPath = modify ([&] { return customSamplePath[t]; });
    const auto name = CustomSampleFiles::fileNameOf (oldPath);
    const auto located = chooseCustomSample ({ "Locate \"" + name + "\" for track " + juce::String (track),
                                               CustomSampleFiles::folderToLocate (oldPath, customFolder()), name },
                                             track);

    if (located == nullptr)
        return;

    const juce::File file (located->path);

    modify ([&] {
        trackCode[t] = file.getFileNameWithoutExtension();
        buttonCode[t] = trackCode[t];
        putCustomSample (t, located);
        updateReader (t);
    });

    // Files that went missing together usually turn up together.
    relinkMissingIn (file.getParentDirectory());
    releaseUnusedCustomSamples();
    refreshDisplay();
}

void MultiOutSynth::setKeepInSession (int track, bool keep)
{
    const auto t = track - 1;

    if (! juce::isPositiveAndBelow (t, numTracks))
        return;

    auto result = juce::Result::ok();

    {
        const juce::ScopedLock rebuilding (rebuildLock);
        auto* sample = customSampleOf (t);

        if (sample == nullptr)
            return;

        if (keep && sample->packed.isEmpty())
            result = CustomSampleFiles::pack (formatManager, sample->bytes, CustomSampleFiles::fileNameOf (sample->path), sample->packed);

        keepInSession[t] = keep && result.wasOk();
    }

    report (result);
}

void MultiOutSynth::releaseUnusedCustomSamples()
{
    const juce::ScopedLock rebuilding (rebuildLock);
    customSamples.releaseUnused();
}

juce::File MultiOutSynth::customFolder()
{
    if (lastCustomFolder == juce::File())
        lastCustomFolder = juce::File (userKits->readSetting (customFolderKey));

    for (const auto& folder : { lastCustomFolder, juce::File::getSpecialLocation (juce::File::userMusicDirectory) })
        if (folder.isDirectory())
            return folder;

    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

void MultiOutSynth::rememberCustomFolder (const juce::File& folder)
{
    // Every instance opens there next; a settings file that cannot be written only costs that.
    lastCustomFolder = folder;
    userKits->writeSetting (customFolderKey, folder.getFullPathName());
}

void MultiOutSynth::restoreCustomSample (int t, const juce::String& path, const juce::MemoryBlock& packed,
                                         juce::Array<juce::File>& foundIn, std::vector<CustomSampleFiles::Unusable>& problems)
{
    const juce::ScopedLock rebuilding (rebuildLock);
    CustomSample::Ptr custom;

    if (path.isEmpty())
    {
        // A built-in instrument: the track's custom sample, if any, goes (its bytes come from
        // its code next).
        if (customSample[t] != nullptr || customMissing[t])
            putCustomSample (t, nullptr);

        return;
    }

    // A custom sample comes back from the session's own copy of its audio, else from its
    // file. A file that cannot be used keeps its path and code, so the next save still has
    // them, and the track waits silently to be located.
    auto fromSession = false;
    auto peak = 0.0f;

    if (const auto problem = customSamples.restore (path, packed, custom, fromSession, &peak); problem != CustomSampleFiles::Problem::none)
    {
        putCustomSample (t, nullptr);
        customSamplePath[t] = path;
        customMissing[t] = true;
        problems.push_back ({ t + 1, path, problem, peak });
        return;
    }

    putCustomSample (t, custom);
    keepInSession[t] = fromSession;

    if (! fromSession)
        foundIn.addIfNotAlreadyThere (juce::File (path).getParentDirectory());
}

void MultiOutSynth::finishCustomRestore (const juce::Array<juce::File>& foundIn, std::vector<CustomSampleFiles::Unusable> problems)
{
    // A missing file found under its name beside another of the session's files (a project
    // folder that moved as a whole) is relinked without asking.
    for (const auto& folder : foundIn)
        relinkMissingIn (folder);

    // What is still unusable the window says once.
    {
        const juce::ScopedLock rebuilding (rebuildLock);
        problems.erase (std::remove_if (problems.begin(), problems.end(), [this] (const auto& p) { return ! customMissing[p.track - 1]; }),
                        problems.end());
    }

    notices.post (CustomSampleFiles::restoreNotice (problems), "restore");

    // A restored file longer than a custom sample plays says so too, as loading it did.
    juce::StringArray trimmed;

    {
        const juce::ScopedLock rebuilding (rebuildLock);

        for (int t = 0; t < numTracks; ++t)
            if (const auto* sample = customSample[t].get(); sample != nullptr && sample->decoded().isTrimmed())
                trimmed.add (CustomSampleFiles::describeTrimmed (t + 1, sample->path, sample->decoded().fileSeconds(), DecodedSample::maxSeconds));
    }

    notices.post (trimmed.joinIntoString ("\n"), "restore-trimmed");
}
