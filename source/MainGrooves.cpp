// The processor's groove glue: the player's notes go into the block's MIDI, and the groove
// chosen in the window, its tempo without a host and its human feel are part of the session.

#include "Main.h"

#include "core/GrooveLibrary.h"

namespace
{
const juce::Identifier grooveAttribute { "groove" }, playAttribute { "groovePlay" }, tempoAttribute { SessionState::grooveTempoAttribute },
    humanizeAttribute { SessionState::grooveHumanizeAttribute }, tempoSetAttribute { "grooveBpmSet" };
}

void MultiOutSynth::addGrooveNotes (int numSamples) noexcept
{
    // The host's position for this block; a host without a transport leaves the player on its own tempo.
    auto* head = getPlayHead();
    const auto transport = GrooveTransport::fromPosition (head != nullptr ? head->getPosition()
                                                                          : juce::Optional<juce::AudioPlayHead::PositionInfo>());
    GroovePlayer::Keys keys {};

    for (int t = 0; t < numTracks; ++t)
        keys[(size_t) t] = trackKey[t].load (std::memory_order_relaxed);

    groovePlayer.renderBlock (transport, numSamples, engine.sampleRate(), keys, mergedMidi);
}

bool MultiOutSynth::chooseGroove (const juce::String& fullName, bool atOnce)
{
    // No name is no groove: the library (every factory groove, parsed on first use) is not
    // read for a session that never chose one.
    if (fullName.isEmpty())
        return false;

    const auto* entry = GrooveLibrary::get().find (fullName);

    if (entry == nullptr)
        return false;

    groovePlayer.setGroove (entry->groove, atOnce);
    return true;
}

juce::String MultiOutSynth::chosenGrooveName() const
{
    if (const auto* groove = groovePlayer.getGroove())
        for (const auto& entry : GrooveLibrary::get().all())
            if (entry.groove == groove)
                return entry.fullName();

    return {};
}

void MultiOutSynth::writeGrooveState (juce::XmlElement& state) const
{
    state.setAttribute (grooveAttribute, chosenGrooveName());
    state.setAttribute (playAttribute, groovePlayer.isPlaying() ? 1 : 0);
    state.setAttribute (tempoAttribute, groovePlayer.getOwnTempo());
    state.setAttribute (humanizeAttribute, groovePlayer.getHumanize() * 100.0);
    state.setAttribute (tempoSetAttribute, groovePlayer.ownTempoIsSet() ? 1 : 0);
}

void MultiOutSynth::readGrooveState (const juce::XmlElement& state)
{
    // An unknown name (a groove renamed since) keeps the current choice.
    chooseGroove (state.getStringAttribute (grooveAttribute));
    groovePlayer.setPlaying (state.getIntAttribute (playAttribute, 0) != 0 && groovePlayer.getGroove() != nullptr);

    // "grooveBpm" is the tempo without a host transport; "grooveBpmSet" says whether the user
    // chose it or it is the groove's written tempo. A session from before the flag had the tempo
    // set by the user unless it held the old default, which every groove then played at.
    const auto bpm = state.getDoubleAttribute (tempoAttribute, GroovePlayer::defaultOwnTempo);
    const auto userTempo = state.hasAttribute (tempoSetAttribute.toString())
                             ? state.getIntAttribute (tempoSetAttribute) != 0
                             : std::abs (bpm - GroovePlayer::defaultOwnTempo) > 1.0e-6;

    groovePlayer.setOwnTempo (bpm); // also the tempo of a groove that names none

    if (! userTempo)
        groovePlayer.followWrittenTempo();

    groovePlayer.setHumanize (state.getDoubleAttribute (humanizeAttribute, 0.0) / 100.0);
}
