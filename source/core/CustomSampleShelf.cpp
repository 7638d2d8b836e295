#include "CustomSampleShelf.h"

CustomSamples::Problem CustomSampleShelf::keep (const juce::String& path, juce::MemoryBlock&& bytes, SampleFile& loaded, float* peak)
{
    using CustomSamples::Problem;

    for (const auto& existing : samples)
    {
        if (existing->path == path && existing->bytes == bytes)
        {
            loaded = existing->file();
            return Problem::none;
        }
    }

    auto sample = std::make_unique<Sample>();
    sample->path = path;
    sample->bytes = std::move (bytes);

    const auto decoded = bank.get (sample->file());

    if (decoded == nullptr)
        return Problem::notAudio;

    if (! (decoded->filePeak() <= CustomSamples::maxPeak))
    {
        if (peak != nullptr)
            *peak = decoded->filePeak();

        bank.forget (sample->file());
        return Problem::damaged;
    }

    loaded = sample->file();
    samples.push_back (std::move (sample));
    return Problem::none;
}

CustomSamples::Problem CustomSampleShelf::keepFile (const juce::String& path, SampleFile& loaded, float* peak)
{
    if (! juce::File::isAbsolutePath (path))
        return CustomSamples::Problem::missing;

    juce::MemoryBlock bytes;

    if (const auto problem = CustomSamples::readFile (juce::File (path), bytes); problem != CustomSamples::Problem::none)
        return problem;

    return keep (path, std::move (bytes), loaded, peak);
}

CustomSampleShelf::Sample* CustomSampleShelf::find (const void* data) const
{
    for (const auto& sample : samples)
        if (data != nullptr && sample->bytes.getData() == data)
            return sample.get();

    return nullptr;
}

void CustomSampleShelf::releaseUnplayed (const std::function<bool (const void*)>& isPlayed)
{
    for (auto it = samples.begin(); it != samples.end();)
    {
        if (isPlayed ((*it)->bytes.getData()))
        {
            ++it;
            continue;
        }

        bank.forget ((*it)->file());
        it = samples.erase (it);
    }
}
