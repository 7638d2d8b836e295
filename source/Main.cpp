#include "Main.h"
#include "PluginEditor.h"

#include "core/FactoryKits.h"
#include "core/Menus.h"
#include "core/MidiRewrite.h"
#include "core/ControlTexts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

namespace
{
constexpr const char* windowScaleKey = "windowScale"; // in the user kits' settings file

} // namespace

MultiOutSynth::MultiOutSynth (TrackSounds::Loading loading)
    : juce::AudioProcessor (TrackBuses::outputs<BusesProperties>()),
      valueTreeState (*this, &undoManager),
      undoManager (30000, 30),
      params (valueTreeState),
      sounds (
          { trackSynth, trackSound, lastPitch, trackKey }, rebuildLock, formatManager, [this] (int t) { return soundSourceOf (t); }, loading)
{
    for (int t = 0; t < numTracks; ++t)
        trackKey[t].store (defaultKey[t]);

    params.createAllParameters();
    valueTreeState.state = juce::ValueTree (juce::Identifier ("Vornalto"));
    formatManager.registerBasicFormats();

    // The processor is deliberately not registered with its own keyboardState: its note
    // handlers do nothing, and a registered listener would make the audio thread (merging the
    // block's notes) and the message thread (audition clicks) walk the same listener list at
    // once, which that list does not allow and which allocates on every note.

    Menus::fillInstrumentMenu (instrumentMenu, categoryMenu);
    PlayingStyle::addMenus (instrumentMenu);
    Menus::addChokeMenu (instrumentMenu);

    for (int id = 1; id <= (int) FactoryKits::kits.size(); ++id)
        factoryKitMenu.addItem (id, FactoryKits::kits[(size_t) id - 1].name);

    Menus::fillKeyMenu (keyMenu);
    initProperties();

    // The window's components, made when a window first asks for one; each starts out showing
    // what the processor shows now.
    const auto showNow = [this] { handleAsyncUpdate(); };
    const auto makeLabel = [] { return std::make_unique<juce::Label> (juce::String(), juce::String()); };
    kitNameLabel.setMaker (makeLabel, showNow);
    trackNameLabel.setMaker (makeLabel, showNow);

    for (auto& label : keyNameLabels)
        label.setMaker (makeLabel, showNow);

    for (auto& button : instrumentButtons)
        button.setMaker ([] { return std::make_unique<juce::TextButton>(); }, showNow);

    kitNameEditor.setMaker ([] { return std::make_unique<juce::TextEditor> (juce::String(), (juce::juce_wchar) 0); });

    // The default assignment: the first factory kit's instruments on the default keys.
    std::fputs ("abre pela primeira vezzzzzzzzzzzz linha 380", stdout);
    std::fflush (stdout);

    const auto& defaultKit = FactoryKits::kits[0];

    for (int t = 0; t < numTracks; ++t)
        trackCode[t] = defaultKit.codes[(size_t) t];

    setKitName (defaultKit.name);
    setChokeSettings (ChokeGroups::defaults (currentCodes()));
    setPlayingSettings (PlayingStyle::defaults (currentCodes()));

    trackPlay();

    // Room for a dense block of events, so merging the block's MIDI never grows the buffer.
    mergedMidi.ensureSize (reservedMidiBytes);
    startTimer (releaseIntervalMs);
}

MultiOutSynth::~MultiOutSynth()
{
    // The LV2 wrapper frees us on the host's thread while its message thread may be inside our
    // async update or timer: the message manager's lock waits until it is between messages.
    std::optional<juce::MessageManagerLock> betweenMessages;
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        betweenMessages.emplace();
    stopTimer();
    cancelPendingUpdate();
}

//==============================================================================
MultiOutSynth::TrackTable MultiOutSynth::read() const
{
    const juce::ScopedLock locked (rebuildLock);
    TrackTable table;

    for (int t = 0; t < numTracks; ++t)
        table[(size_t) t] = { trackCode[t], kitKey[t], customSamplePath[t], customMissing[t], keepInSession[t], sampleData[t], sampleSize[t] };

    return table;
}

TrackAssignment MultiOutSynth::currentAssignment() const
{
    const juce::ScopedLock locked (rebuildLock);
    auto a = kitTracks.assignment();
    std::copy (std::begin (customSamplePath), std::end (customSamplePath), a.customPaths.begin());
    return a;
}

ChokeGroups::Codes MultiOutSynth::currentCodes() const { return kitTracks.codes(); }
ChokeGroups::Settings MultiOutSynth::chokeSettings() const { return kitTracks.chokeSettings(); }
void MultiOutSynth::setChokeSettings (const ChokeGroups::Settings& settings) { kitTracks.setChokeSettings (settings); }
PlayingStyle::Tracks MultiOutSynth::playingSettings() const { return kitTracks.playingSettings(); }
void MultiOutSynth::setPlayingSettings (const PlayingStyle::Tracks& settings) { kitTracks.setPlayingSettings (settings); }
void MultiOutSynth::followChokeDefaults (const ChokeGroups::Codes& oldCodes) { kitTracks.followDefaults (oldCodes); }
int MultiOutSynth::layoutDefaultKey (int t) const { return kitTracks.layoutDefaultKey (t); }

void MultiOutSynth::setKeyLayout (int layout)
{
    kitTracks.setKeyLayout (layout);
    loadKitArray();
}

void MultiOutSynth::showTrackName (int t)
{
    if (! juce::isPositiveAndBelow (t, numTracks))
        return;

    namedTrack = t;

    if (auto* label = trackNameLabel.ifMade())
        label->setText (instrumentNameOf (t), juce::dontSendNotification);
}

int MultiOutSynth::getWindowScale()
{
    return userKits->readSetting (windowScaleKey).getIntValue();
}

void MultiOutSynth::setWindowScale (int percent)
{
    report (userKits->writeSetting (windowScaleKey, juce::String (percent), "The window size"));
}

void MultiOutSynth::windowOpened (const UserDialogs& dialogs)
{
    ++openWindows;
    windowDialogs = &dialogs;
}

void MultiOutSynth::windowClosed()
{
    if (--openWindows <= 0)
    {
        openWindows = 0;
        windowDialogs = nullptr;
    }
}

//==============================================================================
void MultiOutSynth::openButtonClicked (int track)
{
    instrumentMenuTrack = track;
    openFileMenu();
}

void MultiOutSynth::openFileMenu()
{
    const auto t = instrumentMenuTrack - 1;
    const auto onTrack = juce::isPositiveAndBelow (t, numTracks);

    if (onTrack)
        Menus::tickChoke (instrumentMenu, trackChoke[t].load (std::memory_order_relaxed));

    auto playing = onTrack ? PlayingStyle::unpack (trackPlaying[t].load()) : PlayingStyle::Track {};
    PlayingStyle::tickMenus (instrumentMenu, playing);

    const auto custom = onTrack && isCustomTrack (t);
    auto customMenu = custom ? Menus::withCustomFileItems (instrumentMenu, isMissingTrack (t), isKeptInSession (t), missingColour) : juce::PopupMenu();
    const auto choice = Menus::readInstrumentChoice (showMenu (custom ? customMenu : instrumentMenu), custom, playing);

    switch (choice.kind)
    {
        case Menus::InstrumentChoice::Kind::playingStyle:
            if (onTrack)
                trackPlaying[t].store (PlayingStyle::pack (playing));
            break;
        case Menus::InstrumentChoice::Kind::choke:
            if (onTrack)
                trackChoke[t].store (choice.choke, std::memory_order_relaxed);
            break;
        case Menus::InstrumentChoice::Kind::locate: locateCustomSample (instrumentMenuTrack); break;
        case Menus::InstrumentChoice::Kind::keepInSession: setKeepInSession (instrumentMenuTrack, ! isKeptInSession (t)); break;
        case Menus::InstrumentChoice::Kind::loadCustom: loadChosenCustomFile(); break;
        case Menus::InstrumentChoice::Kind::instrument:
            modify ([&] {
                pendingCode = choice.instrument->code;
                pendingCustom = nullptr;
            });
            loadwave();
            break;
        case Menus::InstrumentChoice::Kind::nothing: break;
    }
}

void MultiOutSynth::loadwave()
{
    const auto t = instrumentMenuTrack - 1;

    if (! juce::isPositiveAndBelow (t, numTracks))
        return;

    const auto oldCodes = currentCodes();

    {
        const juce::ScopedLock rebuilding (rebuildLock);
        trackCode[t] = pendingCode;
        buttonCode[t] = pendingCode;
        putCustomSample (t, std::exchange (pendingCustom, nullptr));

        // A built-in choice plays its instrument's file; a code the catalogue does not know
        // plays nothing new.
        if (customSample[t] == nullptr)
        {
            const auto file = InstrumentCatalogue::sampleForCode (pendingCode);
            sampleData[t] = file.data;
            sampleSize[t] = file.size;
        }

        followChokeDefaults (oldCodes);
        updateReader (t);
        pendingCode = {};
    }

    releaseUnusedCustomSamples();
    refreshDisplay();
}

void MultiOutSynth::openKeyClicked (int track)
{
    keyMenuTrack = track;
    openKeyMenu();
}

void MultiOutSynth::openKeyMenu()
{
    const auto result = showMenu (keyMenu);
    const auto t = keyMenuTrack - 1;
    const auto key = Menus::keyForMenuResult (result, juce::isPositiveAndBelow (t, numTracks) ? layoutDefaultKey (t) : -1);

    if (key < 0)
        return;

    pendingKey = key;
    changenote();
}

void MultiOutSynth::changenote()
{
    const auto t = keyMenuTrack - 1;

    if (! juce::isPositiveAndBelow (t, numTracks))
        return;

    modify ([this, t] {
        trackKey[t].store (pendingKey, std::memory_order_relaxed);
        kitKey[t] = pendingKey;
        updateReader (t);
    });

    refreshDisplay();
}

//==============================================================================
void MultiOutSynth::initProperties()
{
    startupProblem = UserKitStore::openSettings (appProperties);
    userKits = std::make_unique<UserKitStore> (*appProperties.getUserSettings(), kitTracks.defaultKeys());
}

void MultiOutSynth::report (const juce::Result& result)
{
    if (result.failed())
        notices.post (result.getErrorMessage());
}

juce::Result MultiOutSynth::reloadUserKits()
{
    // A damaged file found at start-up is reported once, at the first use of the kits.
    report (std::exchange (startupProblem, juce::Result::ok()));

    UserKitSlots slots;
    const auto result = userKits->read (slots);
    UserKits::mirror (slots, userKitSlots);
    userKitMenu.clear();

    for (int i = 0; i < slots.count; ++i)
        userKitMenu.addItem (i + 1, userKitName[i]);

    return result;
}

void MultiOutSynth::retrievePop() { reloadUserKits(); }
void MultiOutSynth::retrieveKit() { reloadUserKits(); }

bool MultiOutSynth::chooseUserKit()
{
    if (const auto loaded = reloadUserKits(); loaded.failed())
    {
        report (loaded);
        return false;
    }

    selectedUserKit = showMenu (userKitMenu);
    return selectedUserKit > 0 && selectedUserKit <= userKitMenu.getNumItems();
}

void MultiOutSynth::getKits()
{
    if (chooseUserKit())
        getKitArray();
}

void MultiOutSynth::getKitArray()
{
    const auto k = selectedUserKit - 1;

    if (! juce::isPositiveAndBelow (k, numUserKits))
        return;

    {
        const juce::ScopedLock rebuilding (rebuildLock);
        kitTracks.takeUserKit (userKitSlots, k);

        // A kit's built-in instrument replaces a custom file; a code the catalogue does not
        // know keeps whatever the track plays.
        for (int j = 0; j < numTracks; ++j)
            if (InstrumentCatalogue::findByCode (trackCode[j]) != nullptr)
                putCustomSample (j, nullptr);

        trackPlay();
    }

    setKitName (userKitName[k]);
}

void MultiOutSynth::savingKits()
{
    const auto assignment = currentAssignment();
    const auto* editor = kitNameEditor.ifMade(); // not made: nothing was typed
    report (userKits->save (editor != nullptr ? editor->getText() : juce::String(), assignment.codes, assignment.keys, assignment.choke, assignment.playing));
    reloadUserKits();
}

void MultiOutSynth::writeToSett()
{
    report (userKits->write (UserKits::slotsOf (userKitSlots, UserKitStore::countIn (*appProperties.getUserSettings()))));
}

void MultiOutSynth::writePop() { writeToSett(); }

void MultiOutSynth::deleteKit()
{
    if (chooseUserKit())
        delKitArray();
}

void MultiOutSynth::delKitArray()
{
    report (userKits->remove (selectedUserKit - 1));
    reloadUserKits();
}

//==============================================================================
void MultiOutSynth::factKit()
{
    applyFactoryKit (showMenu (factoryKitMenu));
}

bool MultiOutSynth::applyFactoryKit (int id)
{
    if (! juce::isPositiveAndNotGreaterThan (id, (int) FactoryKits::kits.size()) || id == 0)
        return false;

    const auto& kit = FactoryKits::kits[(size_t) id - 1];
    const auto oldCodes = currentCodes();

    {
        const juce::ScopedLock rebuilding (rebuildLock);

        for (int t = 0; t < numTracks; ++t)
        {
            trackCode[t] = kit.codes[(size_t) t];
            putCustomSample (t, nullptr);
        }

        followChokeDefaults (oldCodes);
        trackPlay();
    }

    setKitName (kit.name);
    return true;
}

//==============================================================================
void MultiOutSynth::trackPlay()
{
    {
        const juce::ScopedLock rebuilding (rebuildLock);

        // A track that plays a custom file keeps it, whatever its code: the file, not the
        // name, says what the track plays.
        for (int t = 0; t < numTracks; ++t)
        {
            if (customSamplePath[t].isNotEmpty())
                continue;

            if (const auto* instrument = InstrumentCatalogue::findByCode (trackCode[t]))
            {
                const auto file = InstrumentCatalogue::sampleFor (*instrument);
                sampleData[t] = file.data;
                sampleSize[t] = file.size;
            }
        }

        loadKitArray();
    }

    releaseUnusedCustomSamples();
}

void MultiOutSynth::loadKitArray()
{
    {
        const juce::ScopedLock rebuilding (rebuildLock);

        for (int t = 0; t < numTracks; ++t)
        {
            updateReader (t);
            buttonCode[t] = trackCode[t];
        }
    }

    refreshDisplay();
}

void MultiOutSynth::updateReader (int t)
{
    sounds.rebuild (t);
}

TrackSounds::Source MultiOutSynth::soundSourceOf (int t) const
{
    return TrackSounds::sourceFor (trackCode[t], { sampleData[t], sampleSize[t] }, customSample[t], kitKey[t], customMissing[t]);
}

void MultiOutSynth::timerCallback()
{
    // A rebuild on another thread holds the lock: the next tick tries again.
    const juce::ScopedTryLock rebuilding (rebuildLock);

    if (! rebuilding.isLocked())
        return;

    sounds.releaseRetired();
    releaseUnusedCustomSamples();
}

MultiOutSynth::HeldMemory MultiOutSynth::heldMemory() const
{
    const juce::ScopedLock rebuilding (rebuildLock);
    return { sounds.numRetired(), customSamples.size() };
}

void MultiOutSynth::waitUntilSoundsReady()
{
    sounds.waitUntilReady();
}

void MultiOutSynth::setKitName (const juce::String& name)
{
    kitTracks.setKitName (name);
    refreshDisplay();
}

juce::String MultiOutSynth::getKitName() const { return kitTracks.getKitName(); }

void MultiOutSynth::refreshDisplay()
{
    // Components belong to the message thread; a host may restore a session on another.
    if (juce::MessageManager::existsAndIsCurrentThread())
        handleAsyncUpdate();
    else
        triggerAsyncUpdate();
}

void MultiOutSynth::handleAsyncUpdate()
{
    cancelPendingUpdate();
    juce::String codes[numTracks], name;
    juce::Colour colours[numTracks];
    int keys[numTracks] {};

    {
        const juce::ScopedLock rebuilding (rebuildLock);

        for (int t = 0; t < numTracks; ++t)
        {
            codes[t] = buttonCode[t];
            keys[t] = kitKey[t];
            colours[t] = customMissing[t]                 ? missingColour
                       : customSamplePath[t].isNotEmpty() ? customColour
                                                          : builtInColour;
        }

        name = kitName;
    }

    // Only components a window has asked for exist; the others show this when they are made.
    for (int t = 0; t < numTracks; ++t)
    {
        if (auto* keyName = keyNameLabels[t].ifMade())
            keyName->setText (Menus::keyName (keys[t]), juce::dontSendNotification);

        auto* button = instrumentButtons[t].ifMade();

        if (button == nullptr)
            continue;

        button->setButtonText (codes[t]);

        // Setting a colour looks up its property by name: a restore that changes nothing on
        // a track costs nothing here.
        if (colours[t] != buttonColourShown[t])
        {
            button->setColour (juce::TextButton::textColourOffId, colours[t]);
            buttonColourShown[t] = colours[t];
        }
    }

    // The track the display names may have a new instrument.
    if (auto* label = trackNameLabel.ifMade(); label != nullptr && juce::isPositiveAndBelow (namedTrack, numTracks))
        label->setText (instrumentNameOf (namedTrack), juce::dontSendNotification);

    if (auto* label = kitNameLabel.ifMade())
        label->setText (name, juce::dontSendNotification);

    tellHostNoteNames();
}

//==============================================================================
const juce::String MultiOutSynth::getName() const { return "Multi Out Synth PlugIn"; }

void MultiOutSynth::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    engine.prepare (sampleRate, maximumExpectedSamplesPerBlock);

    // The recordings are kept resampled to the rate the host plays at, so a track at its own
    // pitch plays its samples one for one.
    sounds.setRate (sampleRate);

    mergedMidi.ensureSize (reservedMidiBytes);
    updateTrackRouting();
}

void MultiOutSynth::releaseResources() {}

void MultiOutSynth::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    // An offline render plays every note with the sound it is meant to have, however soon
    // after a change it comes; blocking is allowed there. A real-time one never waits.
    if (! areSoundsReady() && isNonRealtime())
        waitUntilSoundsReady();

    const auto numSamples = buffer.getNumSamples();

    // The host's events plus the audition notes queued by the editor, in a buffer of our own
    // whose space was reserved in advance.
    copyPlayableMidi (midi, mergedMidi, numSamples);
    addGrooveNotes (numSamples);
    keyboardState.processNextMidiBuffer (mergedMidi, 0, numSamples, true);

    engine.render (buffer, mergedMidi, renderSnapshot());
    midi.clear();
}

TrackEngine::Snapshot MultiOutSynth::renderSnapshot() const noexcept
{
    constexpr auto relaxed = std::memory_order_relaxed;
    auto s = params.snapshot();

    for (int t = 0; t < numTracks; ++t)
    {
        s.key[t] = trackKey[t].load (relaxed);
        s.choke[t] = trackChoke[t].load (relaxed);
        s.playing[t] = PlayingStyle::unpack (trackPlaying[t].load (relaxed));
    }

    return s;
}

bool MultiOutSynth::canAddBus (bool isInput) const { return TrackBuses::canAddBus (isInput, getBusCount (false)); }
bool MultiOutSynth::canRemoveBus (bool isInput) const { return TrackBuses::canRemoveBus (isInput, getBusCount (false)); }

bool MultiOutSynth::isBusesLayoutSupported (const BusesLayout& layout) const
{
    return TrackBuses::isLayoutSupported (layout);
}

void MultiOutSynth::processorLayoutsChanged()
{
    updateTrackRouting();
}

void MultiOutSynth::updateTrackRouting()
{
    engine.setRouting (TrackBuses::routingFor (getBusesLayout()), trackBusesAreCopies);
}

double MultiOutSynth::getTailLengthSeconds() const
{
    return engine.tailSeconds (renderSnapshot(), areSoundsReady());
}

// The plug-in is an instrument played by MIDI: hosts route MIDI to it only when this is true.
bool MultiOutSynth::acceptsMidi() const { return true; }
bool MultiOutSynth::producesMidi() const { return false; }

juce::AudioProcessorEditor* MultiOutSynth::createEditor() { return new NewProject2AudioProcessorEditor (*this); }
bool MultiOutSynth::hasEditor() const { return true; }

int MultiOutSynth::getNumPrograms() { return 1; }
int MultiOutSynth::getCurrentProgram() { return 0; }
void MultiOutSynth::setCurrentProgram (int) {}
const juce::String MultiOutSynth::getProgramName (int) { return {}; }
void MultiOutSynth::changeProgramName (int, const juce::String&) {}

std::optional<juce::String> MultiOutSynth::getNameForMidiNoteNumber (int note, int)
{
    const juce::ScopedLock rebuilding (rebuildLock);

    if (auto name = ControlTexts::drumName (note, kitTracks.keys(), kitTracks.codes()); name.isNotEmpty())
        return name;

    return std::nullopt;
}

//==============================================================================
void MultiOutSynth::getStateInformation (juce::MemoryBlock& destData)
{
    const auto parameters = valueTreeState.copyState();
    std::unique_ptr<juce::XmlElement> xml;
    TrackAssignment tracks;

    {
        const juce::ScopedLock rebuilding (rebuildLock);
        std::array<const juce::MemoryBlock*, numTracks> embedded {};

        for (int t = 0; t < numTracks; ++t)
            if (keepInSession[t])
                if (const auto* sample = customSampleOf (t))
                    embedded[(size_t) t] = &sample->packed;

        tracks = currentAssignment();
        xml = SessionState::write (parameters, tracks, kitName, embedded);
    }

    writeGrooveState (*xml);
    SessionState::writePlaying (*xml, tracks);
    copyXmlToBinary (*xml, destData);
}

void MultiOutSynth::setStateInformation (const void* data, int sizeInBytes)
{
    if (auto xml = SessionState::parseBlock (data, sizeInBytes))
    {
        std::fputs ("no nulllllllllllllllllllll", stdout);

        if (xml->hasTagName (valueTreeState.state.getType()))
        {
            std::fputs ("has tag naaaaaaaaaaaaameeeeeeee", stdout);

            const auto restored = SessionState::read (*xml, kitTracks.defaultKeys());

            if (restored.defaultKeysUsed)
                std::fputs ("no abre pela primeira vezzzzzzzzzzzz", stdout);

            juce::Array<juce::File> foundIn;
            std::vector<CustomSampleFiles::Unusable> problems;

            {
                const juce::ScopedLock rebuilding (rebuildLock);
                kitTracks.takeAssignment (restored.tracks);

                for (int t = 0; t < numTracks; ++t)
                    restoreCustomSample (t, restored.tracks.customPaths[(size_t) t], restored.embeddedAudio[(size_t) t], foundIn, problems);
            }

            finishCustomRestore (foundIn, std::move (problems));

            // The parameter tree keeps the attributes it is given; the audio was read already.
            SessionState::removeEmbeddedAudio (*xml);
            valueTreeState.replaceState (juce::ValueTree::fromXml (*xml));
            setKitName (restored.kitName);
            readGrooveState (*xml);
        }

        std::fflush (stdout);
    }

    if (modify ([this] { return trackCode[0].isNotEmpty(); }))
        trackPlay();
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new MultiOutSynth (TrackSounds::Loading::inBackground);
}
