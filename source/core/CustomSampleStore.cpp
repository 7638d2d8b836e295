#include "CustomSampleStore.h"

CustomSample::CustomSample (const juce::String& filePath, juce::MemoryBlock&& fileBytes, DecodedSample::Ptr decodedAudio)
    : path (filePath), bytes (std::move (fileBytes)), original (std::move (decodedAudio))
{
}

DecodedSample::Ptr CustomSample::atRate (double rate)
{
    if (rate <= 0.0 || std::abs (original->sourceSampleRate() - rate) < 1.0e-6)
        return original;

    for (const auto& copy : resampled)
        if (std::abs (copy->sourceSampleRate() - rate) < 1.0e-6)
            return copy;

    auto copy = DecodedSample::resample (original, rate);

    if (copy != nullptr)
        resampled.add (copy);

    return copy;
}

CustomSampleFiles::Problem CustomSampleStore::keep (const juce::String& path, juce::MemoryBlock&& bytes, CustomSample::Ptr& kept, float* peak)
{
    using CustomSampleFiles::Problem;

    for (auto* existing : samples)
    {
        if (existing->path == path && existing->bytes == bytes)
        {
            kept = existing;
            return Problem::none;
        }
    }

    // Decoded straight from the bytes, which the sample then keeps: the decoder reads them in
    // place, so the image is never copied.
    auto decoded = DecodedSample::decode (formats, { bytes.getData(), (int) bytes.getSize() });

    if (decoded == nullptr)
        return Problem::notAudio;

    if (! (decoded->filePeak() <= CustomSampleFiles::maxPeak))
    {
        if (peak != nullptr)
            *peak = decoded->filePeak();

        return Problem::damaged;
    }

    kept = new CustomSample (path, std::move (bytes), std::move (decoded));
    samples.add (kept);
    return Problem::none;
}

CustomSampleFiles::Problem CustomSampleStore::keepFile (const juce::String& path, CustomSample::Ptr& kept, float* peak)
{
    if (! juce::File::isAbsolutePath (path))
        return CustomSampleFiles::Problem::missing;

    juce::MemoryBlock bytes;

    if (const auto problem = CustomSampleFiles::readFile (juce::File (path), bytes); problem != CustomSampleFiles::Problem::none)
        return problem;

    return keep (path, std::move (bytes), kept, peak);
}

CustomSampleFiles::Problem CustomSampleStore::restore (const juce::String& path, const juce::MemoryBlock& packed, CustomSample::Ptr& kept,
                                                       bool& fromSession, float* peak)
{
    juce::MemoryBlock image;
    fromSession = ! packed.isEmpty() && CustomSampleFiles::unpack (packed.getData(), packed.getSize(), image)
               && keep (path, std::move (image), kept) == CustomSampleFiles::Problem::none;

    if (fromSession)
    {
        kept->packed = packed;
        return CustomSampleFiles::Problem::none;
    }

    return keepFile (path, kept, peak);
}

void CustomSampleStore::releaseUnused()
{
    for (int i = samples.size(); --i >= 0;)
    {
        auto* sample = samples.getObjectPointerUnchecked (i);

        if (sample->getReferenceCount() == 1)
        {
            samples.remove (i);
            continue;
        }

        for (int r = sample->resampled.size(); --r >= 0;)
            if (sample->resampled.getReference (r)->getReferenceCount() == 1)
                sample->resampled.remove (r);
    }
}
