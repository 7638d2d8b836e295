// Feeds arbitrary bytes to the decoding a custom sample goes through when "Load Custom" or a
// restored session reads its file: the processor's formats (WAV, AIFF, FLAC, Ogg Vorbis) pick a
// reader, the audio is decoded once and resampled to the rate the plug-in plays at. A crash, a
// sanitizer report, audio longer than the decoder keeps, or a value that is not a finite number
// (it would silence the whole mix for good once it reached a reverb) is a finding.
//
// Run with VORNALTO_WRITE_AUDIO_SEEDS=<folder> it writes the seed corpus instead: a few tiny
// files of each format, made by the framework's own writers.

#include "core/TrackVoice.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <limits>

// The entry points libFuzzer calls.
extern "C" int LLVMFuzzerInitialize (int*, char***);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

namespace
{
juce::AudioFormatManager& formats()
{
    static auto* manager = [] {
        auto* made = new juce::AudioFormatManager();
        made->registerBasicFormats();
        return made;
    }();
    return *manager;
}

void writeSeeds (const juce::File& folder)
{
    folder.createDirectory();

    struct Seed
    {
        const char* extension;
        double rate;
        unsigned channels;
        int bits;
        int quality; // the writer's quality option index (Ogg Vorbis), else 0
    };

    const Seed seeds[] {
        { "wav", 48000.0, 1, 16, 0 },
        { "wav", 44100.0, 2, 24, 0 },
        { "wav", 96000.0, 2, 32, 0 },
        { "aiff", 44100.0, 1, 16, 0 },
        { "aiff", 22050.0, 2, 24, 0 },
        { "flac", 48000.0, 1, 16, 0 },
        { "flac", 96000.0, 2, 24, 0 },
        { "ogg", 44100.0, 1, 16, 0 },
        { "ogg", 48000.0, 2, 16, 0 },
    };

    for (const auto& seed : seeds)
    {
        auto* format = formats().findFormatForFileExtension (seed.extension);

        if (format == nullptr)
            continue;

        // A short decaying tone: a hit in a few hundred samples.
        const int length = 300;
        juce::AudioBuffer<float> audio ((int) seed.channels, length);

        for (int c = 0; c < audio.getNumChannels(); ++c)
            for (int i = 0; i < length; ++i)
                audio.setSample (c, i, 0.8f * std::exp ((float) -i / 60.0f) * std::sin (0.07f * (float) i * (float) (c + 1)));

        const auto file = folder.getChildFile (juce::String (seed.extension) + "-" + juce::String ((int) seed.rate) + "-"
                                               + juce::String (seed.channels) + "ch-" + juce::String (seed.bits) + "bit." + seed.extension);
        file.deleteFile();
        std::unique_ptr<juce::OutputStream> out (file.createOutputStream());
        std::unique_ptr<juce::AudioFormatWriter> writer (
            out != nullptr ? format->createWriterFor (out.get(), seed.rate, seed.channels, seed.bits, {}, seed.quality) : nullptr);

        if (writer == nullptr)
        {
            std::cerr << "cannot write " << file.getFullPathName() << "\n";
            continue;
        }

        out.release(); // the writer owns it now
        writer->writeFromAudioSampleBuffer (audio, 0, length);
        writer.reset();
        std::cout << file.getFullPathName() << " (" << file.getSize() << " bytes)\n";
    }
}
void check (bool condition)
{
    if (! condition)
        std::abort();
}

// Whether every value is a finite number. A sum of x * 0 is 0 unless some x is not finite;
// one pass without a branch per sample keeps the check from costing more than the decoding.
bool allFinite (const juce::AudioBuffer<float>& audio)
{
    float zero = 0.0f;

    for (int c = 0; c < audio.getNumChannels(); ++c)
    {
        const auto* x = audio.getReadPointer (c);

        for (int i = 0, n = audio.getNumSamples(); i < n; ++i)
            zero += x[i] * 0.0f;
    }

    return ! std::isnan (zero);
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    if (const char* folder = std::getenv ("VORNALTO_WRITE_AUDIO_SEEDS"))
    {
        writeSeeds (juce::File::getCurrentWorkingDirectory().getChildFile (folder));
        std::exit (0);
    }

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size == 0 || size > (size_t) std::numeric_limits<int>::max())
        return 0;

    // A bank of its own per input: the bank knows files by their address, and the fuzzer may
    // hand the next input at the same address.
    DecodedSampleCache bank (formats());
    const SampleFile file { data, (int) size };

    // As the processor does: decoded at the file's own rate, then kept at the host's rate.
    const auto original = bank.get (file);

    if (original == nullptr)
        return 0;

    check (original->length() > 0 && original->length() <= original->audio().getNumSamples()
           && original->audio().getNumChannels() >= 1 && original->audio().getNumChannels() <= 2
           && original->length() <= (int) std::ceil (DecodedSample::maxSeconds * original->sourceSampleRate()));
    check (allFinite (original->audio()));

    // Resampling costs in proportion to the length and reads nothing of the file beyond it:
    // a second of audio shows what it does, and a header that claims ten seconds of silence
    // does not slow the whole run down.
    if (original->length() <= (int) original->sourceSampleRate())
    {
        const auto atRate = bank.get (file, 44100.0);
        check (atRate != nullptr); // a decodable file must also play at the host's rate
        check (allFinite (atRate->audio()));
    }

    return 0;
}
