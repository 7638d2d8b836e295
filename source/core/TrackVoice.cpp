#include "TrackVoice.h"

#include "PlayingStyle.h"

#include "AudioFileImage.h"

#include <cmath>
#include <vector>

#include <soxr.h>

DecodedSample::DecodedSample (int channels, int samples, double sampleRate)
    : data (channels, samples + 4), numSamples (samples), rate (sampleRate)
{
    data.clear();
}

DecodedSample::Ptr DecodedSample::decode (juce::AudioFormatManager& formats, SampleFile file, float gain)
{
    if (! file.isValid())
        return nullptr;

    const auto reader = AudioFileImage::openReader (formats, file.data, (size_t) file.size);

    // A header may state any rate: outside the rates recordings use, the lengths worked out
    // from it overflow or ask for gigabytes. It may also state thousands of channels, which the
    // reader would go through frame by frame for far longer than a host can wait, although
    // only two are kept.
    constexpr unsigned int maxChannels = 64;

    if (reader == nullptr || ! (reader->sampleRate >= minSampleRate && reader->sampleRate <= maxSampleRate)
        || reader->numChannels == 0 || reader->numChannels > maxChannels)
        return nullptr;

    // No recording has samples wider than 64 bits; the readers would take such a header's
    // word for it and step through whole kilobytes per frame.
    if (reader->bitsPerSample == 0 || reader->bitsPerSample > 64)
        return nullptr;

    auto maxLength = (juce::int64) std::floor (juce::jmin (maxSeconds * reader->sampleRate, maxFrames));
    auto bytesLimit = std::numeric_limits<juce::int64>::max(); // the frames the file's bytes can hold

    // An uncompressed file holds a fixed number of bytes per frame, so it cannot hold more
    // frames than its bytes allow. A header may claim millions more, which the reader would
    // produce as silence a frame at a time; only what the file can hold is read.
    const auto format = reader->getFormatName();

    // Their readers step through whole bytes per sample: a size they have no layout for (a
    // 1-bit AIFF gives frames of no bytes, and the reader divides by that) is refused.
    if (format == "WAV file" || format == "AIFF file")
    {
        if (! (reader->bitsPerSample % 8 == 0 && reader->bitsPerSample <= 64))
            return nullptr;

        const auto bytesPerFrame = (juce::int64) reader->numChannels * (reader->bitsPerSample / 8);
        bytesLimit = (juce::int64) file.size / bytesPerFrame;
        maxLength = juce::jmin (maxLength, bytesLimit);
    }

    const auto length = (int) juce::jlimit ((juce::int64) 0, maxLength, reader->lengthInSamples);
    const auto held = juce::jmin (reader->lengthInSamples, bytesLimit);

    if (length <= 0)
        return nullptr;

    // Two channels at most: the voice plays left and right, or one channel to both sides.
    const auto channels = (int) juce::jmin (2u, reader->numChannels);
    Ptr result (new DecodedSample (channels, length, reader->sampleRate));
    auto& audio = result->data;

    if (! reader->read (&audio, 0, length, 0, true, channels > 1))
        return nullptr;

    // A floating-point file may hold values that are not numbers, or so large that resampling
    // and mixing them overflows; one such value would reach the reverbs and silence the mix
    // for good. The first play as silence, the others at the loudest level a recording has.
    // What the file held is remembered, so a caller can refuse a damaged file.
    constexpr float loudest = 1000.0f; // +60 dBFS
    auto peak = 0.0f;

    for (int c = 0; c < channels; ++c)
    {
        for (auto *x = audio.getWritePointer (c), *end = x + length; x != end; ++x)
        {
            if (! std::isfinite (*x))
            {
                peak = std::numeric_limits<float>::infinity();
                *x = 0.0f;
                continue;
            }

            peak = juce::jmax (peak, std::abs (*x));
            *x = juce::jlimit (-loudest, loudest, *x);
        }
    }

    result->peak = peak;
    result->fileLength = juce::jmax ((juce::int64) length, held);

    if (! juce::approximatelyEqual (gain, 1.0f))
        audio.applyGain (0, length, gain);

    return result;
}

DecodedSample::Ptr DecodedSample::resample (const Ptr& source, double targetRate)
{
    if (source == nullptr || targetRate <= 0.0 || std::abs (source->rate - targetRate) < 1.0e-6)
        return source;

    // A linear-phase, band-limited resampler (soxr at its high quality): what lies above the
    // new Nyquist frequency is filtered away instead of folding back as aliases, and the
    // filter's delay is compensated exactly, fractions of a sample included, so the result
    // starts where the original does.
    const auto length = (int) std::ceil ((double) source->numSamples * targetRate / source->rate);
    const auto channels = source->data.getNumChannels();
    Ptr result (new DecodedSample (channels, length, targetRate));

    // All channels in one call, each given as its own array: the filter is designed once.
    const auto io = soxr_io_spec (SOXR_FLOAT32_S, SOXR_FLOAT32_S);
    const auto quality = soxr_quality_spec (SOXR_HQ, 0);
    std::vector<const float*> from;
    std::vector<float*> to;

    for (int c = 0; c < channels; ++c)
    {
        from.push_back (source->data.getReadPointer (c));
        to.push_back (result->data.getWritePointer (c));
    }

    size_t done = 0;
    const auto error = soxr_oneshot (source->rate, targetRate, (unsigned) channels,
                                     from.data(), (size_t) source->numSamples, nullptr,
                                     to.data(), (size_t) length, &done,
                                     &io, &quality, nullptr);

    if (error != nullptr)
        return nullptr;

    return result;
}

LayeredSamples LayeredSamples::single (DecodedSample::Ptr sample)
{
    LayeredSamples result;
    result.takes[0][0] = std::move (sample);
    result.numLayers = 1;
    result.numTakes[0] = 1;
    return result;
}

bool LayeredSamples::operator== (const LayeredSamples& other) const noexcept
{
    if (numLayers != other.numLayers)
        return false;

    for (int l = 0; l < numLayers; ++l)
    {
        if (numTakes[l] != other.numTakes[l])
            return false;

        for (int t = 0; t < numTakes[l]; ++t)
            if (takes[l][t] != other.takes[l][t])
                return false;
    }

    return true;
}

bool LayeredSamples::isValid() const noexcept
{
    if (numLayers <= 0 || numLayers > TakeChooser::maxLayers)
        return false;

    for (int l = 0; l < numLayers; ++l)
    {
        if (numTakes[l] <= 0 || numTakes[l] > TakeChooser::maxTakes)
            return false;

        for (int t = 0; t < numTakes[l]; ++t)
            if (takes[l][t] == nullptr)
                return false;
    }

    return true;
}

DecodedSample::Ptr DecodedSampleCache::get (SampleFile file, double rate)
{
    auto& entry = decoded[{ file.data, file.size }];

    for (const auto& resampled : entry.atRates)
        if (rate > 0.0 && std::abs (resampled->sourceSampleRate() - rate) < 1.0e-6)
            return resampled;

    if (entry.original == nullptr)
        entry.original = DecodedSample::decode (formats, file);

    if (entry.original == nullptr)
    {
        if (entry.atRates.isEmpty())
            decoded.erase ({ file.data, file.size });

        return nullptr;
    }

    if (rate <= 0.0 || std::abs (entry.original->sourceSampleRate() - rate) < 1.0e-6)
        return entry.original;

    auto resampled = DecodedSample::resample (entry.original, rate);

    if (resampled != nullptr)
        entry.atRates.add (resampled);

    return resampled;
}

DecodedSample::Ptr DecodedSampleCache::find (SampleFile file, double rate) const
{
    const auto found = decoded.find ({ file.data, file.size });

    if (found == decoded.end())
        return nullptr;

    const auto& entry = found->second;

    for (const auto& resampled : entry.atRates)
        if (rate > 0.0 && std::abs (resampled->sourceSampleRate() - rate) < 1.0e-6)
            return resampled;

    if (entry.original != nullptr && (rate <= 0.0 || std::abs (entry.original->sourceSampleRate() - rate) < 1.0e-6))
        return entry.original;

    return nullptr;
}

void DecodedSampleCache::keep (SampleFile file, DecodedSample::Ptr original, DecodedSample::Ptr atRate)
{
    if (original == nullptr)
        return;

    auto& entry = decoded[{ file.data, file.size }];

    if (entry.original == nullptr)
        entry.original = std::move (original);

    if (atRate != nullptr && atRate != entry.original)
        entry.atRates.addIfNotAlreadyThere (std::move (atRate));
}

void DecodedSampleCache::releaseUnused()
{
    for (auto it = decoded.begin(); it != decoded.end();)
    {
        auto& entry = it->second;

        for (int i = entry.atRates.size(); --i >= 0;)
            if (entry.atRates.getReference (i)->getReferenceCount() == 1)
                entry.atRates.remove (i);

        // The original goes too when only resampled copies are played: it is decoded again
        // should another rate be asked for.
        if (entry.original != nullptr && entry.original->getReferenceCount() == 1)
            entry.original = nullptr;

        if (entry.original == nullptr && entry.atRates.isEmpty())
            it = decoded.erase (it);
        else
            ++it;
    }
}

//==============================================================================
TrackSound::TrackSound (DecodedSample::Ptr s, int k, const std::atomic<int>& p)
    : TrackSound (LayeredSamples::single (std::move (s)), k, p)
{
}

TrackSound::TrackSound (LayeredSamples s, int k, const std::atomic<int>& p) : layers (std::move (s)), key (k), pitch (p)
{
    jassert (layers.isValid());
}

int TrackSound::getNumTakes (int layer) const noexcept
{
    return layers.numTakes[juce::jlimit (0, layers.numLayers - 1, layer)];
}

const DecodedSample& TrackSound::getSample (int layer, int take) const noexcept
{
    const auto l = juce::jlimit (0, layers.numLayers - 1, layer);
    return *layers.takes[l][juce::jlimit (0, layers.numTakes[l] - 1, take)];
}

//==============================================================================
void TrackSynthesiser::replaceSound (juce::SynthesiserSound::Ptr sound)
{
    auto* trackSound = dynamic_cast<TrackSound*> (sound.get());
    double longest = 0.0;

    if (trackSound != nullptr)
        for (int layer = 0; layer < trackSound->getNumLayers(); ++layer)
            for (int take = 0; take < trackSound->getNumTakes (layer); ++take)
                if (const auto& sample = trackSound->getSample (layer, take); sample.sourceSampleRate() > 0.0)
                    longest = juce::jmax (longest, sample.length() / sample.sourceSampleRate());

    longestHit.store (longest, std::memory_order_relaxed);

    // The new list is made before the lock and swapped in under it; the old list (and the
    // reference it holds to the old sound) goes after the lock, so the render never waits on
    // an allocation or a free.
    juce::ReferenceCountedArray<juce::SynthesiserSound> next;

    if (sound != nullptr)
        next.add (std::move (sound));

    {
        const juce::ScopedLock sl (lock);
        current = trackSound;
        currentKey.store (trackSound != nullptr ? trackSound->getKey() : -1, std::memory_order_relaxed);
        sounds.swapWith (next);
    }
}

void TrackSynthesiser::resetTakes (std::uint32_t seed) noexcept
{
    chooser.reset (seed);
    hostVelocities.clear();
    hit = {};
}

void TrackSynthesiser::noteOn (int midiChannel, int midiNoteNumber, float velocity)
{
    // The lock is the one the render already holds (and the framework's noteOn takes again):
    // it keeps the sound from being replaced between the choice and the start.
    const juce::ScopedLock sl (lock);
    const auto hostVelocity = hostVelocities.next (juce::roundToInt (velocity * 127.0f));
    hit = {};

    // `current` is checked against the sound held, in case sounds were changed some other way.
    if (current != nullptr && current->getKey() == midiNoteNumber && sounds.size() == 1 && sounds.getUnchecked (0).get() == current)
    {
        hit.layer = TakeChooser::layerFor (hostVelocity, current->getNumLayers());
        hit.take = chooser.nextTake (hit.layer, current->getNumTakes (hit.layer));
    }

    juce::Synthesiser::noteOn (midiChannel, midiNoteNumber, velocity);
}

void TrackSynthesiser::chokeSounding (int fadeSamples) noexcept
{
    const juce::ScopedLock sl (lock); // held elsewhere only for a pointer swap

    for (auto* voice : voices)
        if (voice->isVoiceActive())
            if (auto* v = dynamic_cast<TrackVoice*> (voice))
                v->choke (fadeSamples);
}

void TrackSynthesiser::handleAftertouch (int, int midiNoteNumber, int value)
{
    if (! pressureMutes || current == nullptr || midiNoteNumber != current->getKey())
        return;

    if (const auto fade = PlayingStyle::pressureFadeSamples (value, getSampleRate()); fade > 0)
        chokeSounding (fade);
}

void TrackSynthesiser::handleChannelPressure (int midiChannel, int value)
{
    if (! pressureMutes || current == nullptr)
        return;

    const auto fade = PlayingStyle::pressureFadeSamples (value, getSampleRate());
    bool held = false;

    for (auto* voice : voices)
        held = held || (voice->isVoiceActive() && voice->isKeyDown() && voice->isPlayingChannel (midiChannel));

    if (fade > 0 && held)
        chokeSounding (fade);
}

juce::SynthesiserVoice* TrackSynthesiser::findVoiceToSteal (juce::SynthesiserSound* sound, int, int) const
{
    juce::SynthesiserVoice* oldestReleased = nullptr;
    juce::SynthesiserVoice* oldest = nullptr;

    for (auto* voice : voices)
    {
        if (! voice->canPlaySound (sound))
            continue;

        if (oldest == nullptr || voice->wasStartedBefore (*oldest))
            oldest = voice;

        if (! voice->isKeyDown() && (oldestReleased == nullptr || voice->wasStartedBefore (*oldestReleased)))
            oldestReleased = voice;
    }

    return oldestReleased != nullptr ? oldestReleased : oldest;
}

//==============================================================================
bool TrackVoice::canPlaySound (juce::SynthesiserSound* sound)
{
    return dynamic_cast<const TrackSound*> (sound) != nullptr;
}

void TrackVoice::startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound* s, int pitchWheel)
{
    const auto* sound = dynamic_cast<const TrackSound*> (s);

    if (sound == nullptr || getSampleRate() <= 0.0)
    {
        jassertfalse;
        return;
    }

    const auto hit = synth != nullptr ? synth->currentHit() : TrackSynthesiser::Hit { sound->getNumLayers() - 1, 0 };
    playing = &sound->getSample (hit.layer, hit.take);
    pitchRatio = std::pow (2.0, (midiNoteNumber - sound->getRootNote()) / 12.0)
               * playing->sourceSampleRate() / getSampleRate();
    unitRatio = std::abs (pitchRatio - 1.0) < 1.0e-12;
    lastSample = (juce::int64) std::floor ((double) playing->length() / pitchRatio);
    played = 0;
    gain = velocity;
    releasedAt = notReleased;
    releaseStep = 0.0f;
    chokedAt = notReleased;
    chokeLength = 0;
    chokeStep = 0.0f;

    // A hit started with the wheel away from the centre starts at that bend, without a glide.
    wheel = pitchWheel;
    bendTarget = bendNow = targetBend();
    bendStep = 0.0;
    bent = ! juce::exactlyEqual (bendNow, 0.0);
    readPosition = 0.0;
    bentRatio = pitchRatio * std::exp2 (bendNow / 12.0);
}

double TrackVoice::targetBend() const noexcept
{
    return PlayingStyle::bendSemitones (wheel, synth != nullptr ? synth->bendRange() : PlayingStyle::defaultBendRange);
}

void TrackVoice::pitchWheelMoved (int newPitchWheelValue)
{
    wheel = newPitchWheelValue;
}

void TrackVoice::choke (int fadeSamples) noexcept
{
    if (playing == nullptr || fadeSamples <= 0)
        return;

    // A hit already fading would only take longer with a new fade: it keeps the one it has.
    if (chokedAt != notReleased && chokedAt + chokeLength <= played + fadeSamples)
        return;

    chokedAt = played;
    chokeLength = fadeSamples;
    chokeStep = 1.0f / (float) fadeSamples;
}

void TrackVoice::stopNote (float, bool allowTailOff)
{
    if (allowTailOff && getSampleRate() > 0.0)
    {
        if (releasedAt == notReleased)
        {
            releasedAt = played;
            releaseStep = 1.0f / (float) (releaseSeconds * getSampleRate());
        }
    }
    else
    {
        clearCurrentNote();
        playing = nullptr;
    }
}

template <bool stereoIn, bool stereoOut>
int TrackVoice::renderSpan (juce::AudioBuffer<float>& output, int startSample, int numSamples)
{
    const auto& audio = playing->audio();
    const float* inL = audio.getReadPointer (0);
    const float* inR = audio.getReadPointer (stereoIn ? 1 : 0);
    float* outL = output.getWritePointer (0, startSample);
    float* outR = output.getWritePointer (stereoOut ? 1 : 0, startSample);

    // Samples until the read position passes the end of the recording, or the release ends.
    auto last = lastSample;

    if (releasedAt != notReleased)
        last = juce::jmin (last, releasedAt + (juce::int64) std::ceil (1.0f / releaseStep) - 1);

    if (chokedAt != notReleased)
        last = juce::jmin (last, chokedAt + chokeLength - 1);

    const auto n = (int) juce::jlimit ((juce::int64) 0, (juce::int64) numSamples, last - played + 1);
    const auto first = played;

    // Before the release the level is the note's gain throughout, so that stretch runs as a
    // plain multiply-add the compiler can vectorise; the release ramp follows as its own loop.
    const auto steady = (int) juce::jlimit ((juce::int64) 0, (juce::int64) n, juce::jmin (releasedAt, chokedAt) - first);

    const auto mix = [&] (int from, int to, auto levelOf) {
        if (unitRatio)
        {
            // At its own speed the recording is read sample by sample: no interpolation.
            const float* l = inL + first;
            const float* r = inR + first;

            for (int i = from; i < to; ++i)
            {
                const float g = levelOf (i);

                if constexpr (stereoOut)
                {
                    outL[i] += l[i] * g;
                    outR[i] += (stereoIn ? r[i] : l[i]) * g;
                }
                else
                {
                    outL[i] += (stereoIn ? (l[i] + r[i]) * 0.5f : l[i]) * g;
                }
            }
        }
        else
        {
            for (int i = from; i < to; ++i)
            {
                const auto at = (double) (first + i) * pitchRatio;
                const auto index = (int) at;
                const auto alpha = (float) (at - (double) index);
                const auto inverse = 1.0f - alpha;

                // The decoded audio carries padding after its end, so index + 1 is always readable.
                const float left = inL[index] * inverse + inL[index + 1] * alpha;
                const float right = stereoIn ? inR[index] * inverse + inR[index + 1] * alpha : left;
                const float g = levelOf (i);

                if constexpr (stereoOut)
                {
                    outL[i] += left * g;
                    outR[i] += right * g;
                }
                else
                {
                    outL[i] += (left + right) * 0.5f * g;
                }
            }
        }
    };

    const float steadyGain = gain;
    mix (0, steady, [steadyGain] (int) { return steadyGain; });

    // In the release, sample i is (first + i - releasedAt) samples after it: a count below the
    // release's length, so 32 bits hold it and the conversion to float vectorises.
    if (steady < n && chokedAt != notReleased)
    {
        // A choked hit: the choke's fade times the release ramp where the release has begun.
        // Rare and short, so plainness wins over speed here.
        mix (steady, n, [this, first] (int i) { return levelAt (first + i); });
    }
    else if (steady < n)
    {
        const auto sinceRelease = (int) (first - releasedAt);
        const float releaseGain = gain, step = releaseStep;
        mix (steady, n, [=] (int i) { return releaseGain * (1.0f - (float) (sinceRelease + i) * step); });
    }

    played += n;
    return n;
}

float TrackVoice::levelAt (juce::int64 at) const noexcept
{
    float g = gain;

    if (at >= releasedAt)
        g *= 1.0f - (float) (at - releasedAt) * releaseStep;

    if (at >= chokedAt)
        g *= 1.0f - (float) (at - chokedAt) * chokeStep;

    return g;
}

int TrackVoice::renderBent (juce::AudioBuffer<float>& output, int startSample, int numSamples)
{
    const auto& audio = playing->audio();
    const auto length = (double) playing->length();
    const float* inL = audio.getReadPointer (0);
    const float* inR = audio.getReadPointer (audio.getNumChannels() > 1 ? 1 : 0);
    const bool stereoOut = output.getNumChannels() > 1;
    float* outL = output.getWritePointer (0, startSample);
    float* outR = stereoOut ? output.getWritePointer (1, startSample) : nullptr;

    auto last = notReleased;

    if (releasedAt != notReleased)
        last = releasedAt + (juce::int64) std::ceil (1.0f / releaseStep) - 1;

    if (chokedAt != notReleased)
        last = juce::jmin (last, chokedAt + chokeLength - 1);

    int i = 0;

    for (; i < numSamples && played <= last && readPosition <= length; ++i, ++played)
    {
        // The decoded audio carries padding after its end, so index + 1 is always readable.
        const auto index = (int) readPosition;
        const auto alpha = (float) (readPosition - (double) index);
        const float left = inL[index] + (inL[index + 1] - inL[index]) * alpha;
        const float right = inR[index] + (inR[index + 1] - inR[index]) * alpha;
        const float g = levelAt (played);

        if (outR != nullptr)
        {
            outL[i] += left * g;
            outR[i] += right * g;
        }
        else
        {
            outL[i] += (left + right) * 0.5f * g;
        }

        readPosition += bentRatio;

        if (! juce::exactlyEqual (bendStep, 0.0))
        {
            bendNow += bendStep;

            if ((bendStep > 0.0 && bendNow >= bendTarget) || (bendStep < 0.0 && bendNow <= bendTarget))
            {
                bendNow = bendTarget;
                bendStep = 0.0;
            }

            bentRatio = pitchRatio * std::exp2 (bendNow / 12.0);
        }
    }

    return i;
}

void TrackVoice::renderNextBlock (juce::AudioBuffer<float>& output, int startSample, int numSamples)
{
    if (playing == nullptr || getCurrentlyPlayingSound() == nullptr || output.getNumChannels() == 0)
        return;

    // A new wheel position (or bend range) starts a glide from where the bend is now.
    if (const auto target = targetBend(); ! juce::exactlyEqual (target, bendTarget))
    {
        if (! bent)
        {
            bent = true;
            readPosition = (double) played * pitchRatio;
        }

        bendTarget = target;
        bendStep = (bendTarget - bendNow) / juce::jmax (1.0, bendGlideSeconds * getSampleRate());
    }

    if (bent)
    {
        if (renderBent (output, startSample, numSamples) < numSamples)
            stopNote (0.0f, false);

        return;
    }

    const bool stereoIn = playing->audio().getNumChannels() > 1;
    const bool stereoOut = output.getNumChannels() > 1;
    const auto rendered = stereoIn ? (stereoOut ? renderSpan<true, true> (output, startSample, numSamples)
                                                : renderSpan<true, false> (output, startSample, numSamples))
                                   : (stereoOut ? renderSpan<false, true> (output, startSample, numSamples)
                                                : renderSpan<false, false> (output, startSample, numSamples));

    if (rendered < numSamples)
        stopNote (0.0f, false);
}
