#include "TrackSounds.h"

TrackSounds::TrackSounds (Parts parts, juce::CriticalSection& ownerLock, juce::AudioFormatManager& formats, SourceOf source, Loading howToLoad)
    : tracks (parts), lock (ownerLock), sourceOf (std::move (source)), loading (howToLoad), files (formats)
{
    loaderClient = std::make_unique<SoundLoader::Client> (
        [this] (const juce::String& stem, double rate) { return isWaitingFor (stem, rate); },
        [this] (const juce::String& stem, double rate, const LayeredSamples& samples) { arrived (stem, rate, samples); });
}

TrackSounds::~TrackSounds()
{
    loaderClient.reset();
}

TrackSounds::Source TrackSounds::sourceFor (const juce::String& code, SampleFile file, CustomSample::Ptr custom, int key, bool missing)
{
    if (missing)
        return { {}, nullptr, {}, key, true };

    if (custom != nullptr)
        return { {}, std::move (custom), {}, key, false };

    juce::String stem;

    if (const auto* instrument = InstrumentCatalogue::findByCode (code))
        if (InstrumentCatalogue::sampleFor (*instrument).data == file.data)
            stem = instrument->file;

    return { stem, nullptr, file, key, false };
}

void TrackSounds::rebuild (int t)
{
    rebuild (t, nullptr);
}

void TrackSounds::rebuild (int t, const LayeredSamples* arrivedSamples)
{
    jassert (juce::isPositiveAndBelow (t, numTracks));
    const juce::ScopedLock locked (lock);
    const auto source = sourceOf (t);

    tracks.keys[t].store (source.key, std::memory_order_relaxed);

    // The track stops waiting once its sound is settled, not before: isReady (read without the
    // lock) never says a track is ready while its new sound is still being put in place.
    auto waitsAgain = false;
    const juce::ScopeGuard settled { [&] {
        if (! waitsAgain)
            waiting.stop (t);
    } };

    // A track whose file is missing stays silent until the file is found: playing whatever
    // it had before would pass another sound off as the user's.
    if (source.silent)
    {
        builtFrom[t] = {};
        replace (t, nullptr);
        return;
    }

    // A built-in instrument on the same key at the same rate is the sound the track has: a
    // session or kit that changes one track rebuilds that one.
    const BuiltFrom from { source.stem, soundRate };
    auto& current = tracks.sounds[t];

    if (current != nullptr && current->getKey() == source.key && builtFrom[t] == from)
        return;

    builtFrom[t] = {};

    // A built-in instrument comes from the shared library: at once when it is decoded already
    // (or has just arrived), else from the loader, and the track keeps its sound meanwhile.
    // A custom file was decoded when it was kept; nothing is decoded in the render.
    LayeredSamples samples;

    if (source.stem.isNotEmpty())
    {
        samples = arrivedSamples != nullptr ? *arrivedSamples : library->find (source.stem, soundRate);

        if (arrivedSamples == nullptr && ! samples.isValid())
        {
            if (loading == Loading::inBackground)
            {
                waitsAgain = true;
                waiting.start (t, source.stem, soundRate);
                loader->request (*loaderClient, source.stem, soundRate);
                return;
            }

            samples = library->get (source.stem, soundRate);
        }
    }

    if (! samples.isValid())
    {
        auto sample = source.custom != nullptr ? source.custom->atRate (soundRate) : files.get (source.file, soundRate);

        if (sample == nullptr)
            return;

        samples = LayeredSamples::single (std::move (sample));
    }

    if (source.custom == nullptr)
        builtFrom[t] = from;

    // A track whose recordings and key stay as they are keeps its sound: restoring a session or
    // a kit rebuilds only the tracks it changes, and a hit ringing on the others is not cut.
    if (current != nullptr && current->plays (samples, source.key))
        return;

    replace (t, new TrackSound (samples, source.key, tracks.pitches[t]));
}

void TrackSounds::replace (int t, TrackSound::Ptr sound)
{
    // The synthesiser exchanges pointers under its lock; the old sound stays here until no
    // voice holds it, so the audio thread never frees it.
    tracks.synths[t].replaceSound (sound);

    if (tracks.sounds[t] != nullptr)
        retired.add (tracks.sounds[t]);

    // Copied, not moved: the framework's move swaps, which would leave the old sound held here
    // past the release below.
    tracks.sounds[t] = sound;
    releaseRetiredHere();
}

void TrackSounds::setRate (double rate)
{
    const juce::ScopedLock locked (lock);

    if (rate <= 0.0 || std::abs (rate - soundRate) <= 1.0e-6)
        return;

    soundRate = rate;

    for (int t = 0; t < numTracks; ++t)
        rebuild (t);
}

double TrackSounds::rate() const
{
    const juce::ScopedLock locked (lock);
    return soundRate;
}

void TrackSounds::releaseRetiredHere()
{
    // Sounds are freed on the message thread: the loader thread leaves them to the timer.
    // Without any message thread (a command-line render) the caller frees them.
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr || juce::MessageManager::existsAndIsCurrentThread())
        releaseRetired();
}

void TrackSounds::releaseRetired()
{
    const juce::ScopedLock locked (lock);

    // A voice may still hold a replaced sound; letting go of it here, once nothing else holds
    // it, keeps the last release (and the free) off the audio thread.
    auto letGo = false;

    for (int i = retired.size(); --i >= 0;)
    {
        if (retired.getReference (i)->getReferenceCount() == 1)
        {
            retired.remove (i);
            letGo = true;
        }
    }

    // Instruments no instance plays any more leave the shared library's memory. Only a sound
    // let go of here can have been the last holder of one of this instance's recordings.
    if (letGo)
    {
        library->releaseUnused();
        files.releaseUnused();
    }
}

int TrackSounds::numRetired() const
{
    const juce::ScopedLock locked (lock);
    return retired.size();
}

bool TrackSounds::isWaitingFor (const juce::String& stem, double rate) const
{
    // The waiting set has its own lock: the loader never holds the table's lock to ask.
    return waiting.anyWaitsFor (stem, rate);
}

void TrackSounds::arrived (const juce::String& stem, double rate, const LayeredSamples& samples)
{
    // Recordings nobody waits for any more are dropped without taking the table's lock.
    if (! waiting.anyWaitsFor (stem, rate))
        return;

    const juce::ScopedLock locked (lock);

    // A track that changed since it asked (a restore writes its table before it rebuilds) is
    // rebuilt from what it has now, and may ask again.
    for (int t = 0; t < numTracks; ++t)
        if (waiting.waitsFor (t, stem, rate))
            rebuild (t, juce::exactlyEqual (soundRate, rate) && sourceOf (t).stem == stem ? &samples : nullptr);
}

void TrackSounds::waitUntilReady()
{
    // What the tracks wait for is decoded right here rather than waited for: the library
    // decodes each recording once, whichever thread asks first, so this never takes longer
    // than the loader would, and needs nothing from it.
    for (;;)
    {
        const auto wanted = waiting.wanted();

        if (wanted.empty())
            return;

        for (const auto& [stem, rate] : wanted)
            arrived (stem, rate, library->get (stem, rate));
    }
}
