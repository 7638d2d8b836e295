#include "RenderOutputs.h"

#include <sys/stat.h>

bool RenderOutputs::sameFile (const juce::File& a, const juce::File& b)
{
    if (a == b)
        return true;

    struct stat x
    {
    }, y {};
    return ::stat (a.getFullPathName().toRawUTF8(), &x) == 0 && ::stat (b.getFullPathName().toRawUTF8(), &y) == 0
        && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

juce::String RenderOutputs::check (const juce::Array<juce::File>& inputs, const juce::Array<juce::File>& targets)
{
    for (int i = 0; i < targets.size(); ++i)
    {
        const auto& target = targets.getReference (i);
        const auto name = "'" + target.getFullPathName() + "'";

        for (const auto& input : inputs)
            if (sameFile (target, input))
                return "will not write " + name + ": it is one of the inputs";

        if (target.isDirectory())
            return "will not write " + name + ": it is a folder";

        // A device or pipe would be replaced by the file moved over it, not written to.
        struct stat info
        {};

        if (::stat (target.getFullPathName().toRawUTF8(), &info) == 0 && ! S_ISREG (info.st_mode))
            return "will not write " + name + ": it is not a regular file";

        if (! target.getParentDirectory().isDirectory())
            return "cannot write " + name + ": the folder '" + target.getParentDirectory().getFullPathName()
                 + "' does not exist (vornalto-render makes no folders)";

        for (int j = 0; j < i; ++j)
            if (sameFile (target, targets.getReference (j)))
                return "will not write " + name + " twice: two outputs name it";
    }

    return {};
}

juce::File RenderOutputs::add (const juce::File& target)
{
    files.push_back (std::make_unique<juce::TemporaryFile> (target, juce::TemporaryFile::useHiddenFile));
    return files.back()->getFile();
}

juce::Result RenderOutputs::commit()
{
    for (const auto& file : files)
        if (! file->getFile().replaceFileIn (file->getTargetFile()))
            return juce::Result::fail ("cannot write '" + file->getTargetFile().getFullPathName() + "'");

    return juce::Result::ok();
}
