#pragma once

// A mono recording made in a test, decoded as a custom file would be: written as a 32-bit
// float WAV image in memory, then decoded from it.

#include "core/TrackVoice.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

inline DecodedSample::Ptr decodedMono (const juce::AudioBuffer<float>& audio, double rate)
{
    juce::MemoryBlock wav;
    auto* stream = new juce::MemoryOutputStream (wav, false);
    std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (stream, rate, 1, 32, {}, 0));
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    writer.reset();

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    return DecodedSample::decode (formats, { wav.getData(), (int) wav.getSize() });
}
