#include "CustomSampleShelf.h"

juce::Result CustomSampleShelf::keep (const juce::String& path, juce::MemoryBlock&& bytes, SampleFile& loaded)
{
    for (const auto& existing : samples)
    {
        if (existing->path == path && existing->bytes == bytes)
        {
            loaded = existing->file();
            return juce::Result::ok();
        }
    }

    auto sample = std::make_unique<Sample>();
    sample->path = path;
    sample->bytes = std::move (bytes);

    if (bank.get (sample->file()) == nullptr)
        return juce::Result::fail ("The file \"" + path.fromLastOccurrenceOf ("/", false, false)
                                   + "\" is not a sound Vornalto can play: use a WAV, AIFF, FLAC or Ogg Vorbis file.");

    loaded = sample->file();
    samples.push_back (std::move (sample));
    return juce::Result::ok();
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
