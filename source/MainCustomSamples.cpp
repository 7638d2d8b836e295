// The processor's custom-sample glue: the user's own files loaded, located, kept in the
// session and restored with it. What cannot be used is told apart by cause (missing,
// unreadable, too large, not audio, damaged), kept in the processor and said in `notices`;
// nothing here opens a window but the file chooser a user's menu choice asks for.

#include "Main.h"

#include "core/ControlTexts.h"

#include <algorithm>

namespace
{
constexpr const char* customFolderKey = "customFolder"; // in the user kits' settings file: where Load Custom last found a file
} // namespace

void MultiOutSynth::loadChosenCustomFile()
{
    const FileRequest request { "Load a custom sample for track " + juce::String (instrumentMenuTrack), customFolder(), {} };
    const auto file = chooseCustomFile != nullptr ? chooseCustomFile (request) : juce::File();

    if (file == juce::File())
        return;

    rememberCustomFolder (file.getParentDirectory());
    SampleFile loaded;
    juce::String trimmed;

    // From keeping the file to putting it on the track, a restore on another thread must not
    // let go of it: the table's lock is held throughout (the audio thread never takes it).
    const juce::ScopedLock locked (rebuildLock);

    if (const auto read = loadCustomSample (file, loaded, instrumentMenuTrack, &trimmed); read.failed())
    {
        report (read);
        return;
    }

    notices.post (trimmed);
    pendingCode = file.getFileNameWithoutExtension();
    pendingData = loaded.data;
    pendingSize = loaded.size;
    pendingPath = file.getFullPathName();
    loadwave();
}

juce::String MultiOutSynth::instrumentNameOf (int t) const
{
    if (! juce::isPositiveAndBelow (t, numTracks))
        return {};

    // Codes and paths may be written by a restore on another thread.
    const juce::ScopedLock rebuilding (rebuildLock);

    if (customSamplePath[t].isNotEmpty())
        return customSamplePath[t].fromLastOccurrenceOf ("/", false, false);

    return ControlTexts::instrumentName (trackCode[t]);
}

std::vector<CustomSamples::Unusable> MultiOutSynth::unusableFiles() const
{
    // A file located since, or a track given another instrument, is no longer listed.
    const juce::ScopedLock rebuilding (rebuildLock);
    std::vector<CustomSamples::Unusable> still;

    for (const auto& u : unusable)
        if (customMissing[u.track - 1] && customSamplePath[u.track - 1] == u.path)
            still.push_back (u);

    return still;
}

juce::Result MultiOutSynth::loadCustomSample (const juce::File& file, SampleFile& loaded, int track, juce::String* trimmed)
{
    juce::MemoryBlock bytes;
    const auto path = file.getFullPathName();

    if (const auto problem = CustomSamples::readFile (file, bytes); problem != CustomSamples::Problem::none)
        return juce::Result::fail (CustomSamples::describe (problem, track, path));

    if (const auto kept = keepCustomSample (path, std::move (bytes), loaded, track); kept.failed())
        return kept;

    if (trimmed != nullptr)
    {
        const juce::ScopedLock rebuilding (rebuildLock);

        if (const auto decoded = sampleBank.find (loaded); decoded != nullptr && decoded->isTrimmed())
            *trimmed = CustomSamples::describeTrimmed (track, path, decoded->fileSeconds(), DecodedSample::maxSeconds);
    }

    return juce::Result::ok();
}

juce::Result MultiOutSynth::keepCustomSample (const juce::String& path, juce::MemoryBlock&& bytes, SampleFile& loaded, int track)
{
    const juce::ScopedLock rebuilding (rebuildLock);
    auto peak = 0.0f;

    if (const auto problem = customSamples.keep (path, std::move (bytes), loaded, &peak); problem != CustomSamples::Problem::none)
        return juce::Result::fail (CustomSamples::describe (problem, track, path, peak));

    return juce::Result::ok();
}

CustomSampleShelf::Sample* MultiOutSynth::customSampleOf (int t) const
{
    const juce::ScopedLock rebuilding (rebuildLock);
    return customSamplePath[t].isEmpty() || customMissing[t] ? nullptr : customSamples.find (sampleData[t]);
}

void MultiOutSynth::putCustomSample (int t, const juce::String& path, SampleFile file)
{
    const juce::ScopedLock rebuilding (rebuildLock);
    sampleData[t] = file.data;
    sampleSize[t] = file.size;
    customSamplePath[t] = path;
    customMissing[t] = false;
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

juce::StringArray MultiOutSynth::relinkMissingIn (const juce::File& folder)
{
    juce::StringArray relinked;

    for (int t = 0; t < numTracks; ++t)
    {
        // A restore on another thread neither changes the track nor lets go of the file read
        // for it until the file is on it.
        const juce::ScopedLock rebuilding (rebuildLock);

        if (! customMissing[t])
            continue;

        const auto candidate = folder.getChildFile (customSamplePath[t].fromLastOccurrenceOf ("/", false, false));
        SampleFile found;

        if (candidate.existsAsFile() && loadCustomSample (candidate, found, t + 1).wasOk())
        {
            putCustomSample (t, candidate.getFullPathName(), found);
            updateReader (t);
            relinked.add (candidate.getFileName());
        }
    }

    return relinked;
}

void MultiOutSynth::locateCustomSample (int track)
{
    const auto t = track - 1;

    if (! juce::isPositiveAndBelow (t, numTracks) || ! isMissingTrack (t))
        return;

    // The chooser opens where the file was (or the nearest folder of that path still there),
    // and says which file it looks for.
    juce::String oldPath;

    {
        const juce::ScopedLock rebuilding (rebuildLock);
        oldPath = customSamplePath[t];
    }

    const auto name = oldPath.fromLastOccurrenceOf ("/", false, false);
    const FileRequest request { "Locate \"" + name + "\" for track " + juce::String (track),
                                CustomSamples::folderToLocate (oldPath, customFolder()), name };
    const auto file = chooseCustomFile != nullptr ? chooseCustomFile (request) : juce::File();

    if (file == juce::File())
        return;

    rememberCustomFolder (file.getParentDirectory());
    SampleFile located;
    juce::String trimmed;

    {
        // From keeping the file to putting it on the track, a restore on another thread must
        // not let go of it.
        const juce::ScopedLock rebuilding (rebuildLock);

        if (const auto read = loadCustomSample (file, located, track, &trimmed); read.failed())
        {
            report (read);
            return;
        }

        notices.post (trimmed);
        trackCode[t] = file.getFileNameWithoutExtension();
        buttonCode[t] = trackCode[t];
        putCustomSample (t, file.getFullPathName(), located);
        updateReader (t);
    }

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
            result = CustomSamples::pack (formatManager, sample->bytes, sample->path.fromLastOccurrenceOf ("/", false, false), sample->packed);

        keepInSession[t] = keep && result.wasOk();
    }

    report (result);
}

void MultiOutSynth::releaseUnusedCustomSamples()
{
    const juce::ScopedLock rebuilding (rebuildLock);

    customSamples.releaseUnplayed ([this] (const void* data) {
        return data == pendingData || std::any_of (std::begin (sampleData), std::end (sampleData), [data] (const void* d) { return d == data; });
    });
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
                                         juce::Array<juce::File>& foundIn, std::vector<CustomSamples::Unusable>& problems)
{
    const juce::ScopedLock rebuilding (rebuildLock);
    customSamplePath[t] = {};
    customMissing[t] = false;
    keepInSession[t] = false;

    if (path.isEmpty())
        return;

    // A custom sample comes back from the session's own copy of its audio, else from its
    // file. A file that cannot be used keeps its path and code, so the next save still has
    // them, and the track waits silently to be located.
    SampleFile custom;
    juce::MemoryBlock image;

    if (! packed.isEmpty() && CustomSamples::unpack (packed.getData(), packed.getSize(), image)
        && customSamples.keep (path, std::move (image), custom) == CustomSamples::Problem::none)
    {
        putCustomSample (t, path, custom);
        customSampleOf (t)->packed = packed;
        keepInSession[t] = true;
        return;
    }

    auto peak = 0.0f;

    if (const auto problem = customSamples.keepFile (path, custom, &peak); problem != CustomSamples::Problem::none)
    {
        customSamplePath[t] = path;
        customMissing[t] = true;
        sampleData[t] = nullptr;
        sampleSize[t] = 0;
        problems.push_back ({ t + 1, path, problem, peak });
        return;
    }

    putCustomSample (t, path, custom);
    foundIn.addIfNotAlreadyThere (juce::File (path).getParentDirectory());
}

void MultiOutSynth::finishCustomRestore (const juce::Array<juce::File>& foundIn, std::vector<CustomSamples::Unusable> problems)
{
    // A missing file found under its name beside another of the session's files (a project
    // folder that moved as a whole) is relinked without asking.
    for (const auto& folder : foundIn)
        relinkMissingIn (folder);

    // What is still unusable stays listed here, and the window says it once.
    {
        const juce::ScopedLock rebuilding (rebuildLock);
        problems.erase (std::remove_if (problems.begin(), problems.end(), [this] (const auto& p) { return ! customMissing[p.track - 1]; }),
                        problems.end());
        unusable = problems;
    }

    notices.post (CustomSamples::restoreNotice (problems), "restore");

    // A restored file longer than a custom sample plays says so too, as loading it did.
    juce::StringArray trimmed;

    {
        const juce::ScopedLock rebuilding (rebuildLock);

        for (int t = 0; t < numTracks; ++t)
            if (customSamplePath[t].isNotEmpty() && ! customMissing[t])
                if (const auto decoded = sampleBank.find ({ sampleData[t], sampleSize[t] }); decoded != nullptr && decoded->isTrimmed())
                    trimmed.add (CustomSamples::describeTrimmed (t + 1, customSamplePath[t], decoded->fileSeconds(), DecodedSample::maxSeconds));
    }

    notices.post (trimmed.joinIntoString ("\n"), "restore-trimmed");
}
