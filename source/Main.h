#pragma once

// MultiOutSynth: the plug-in's audio processor. It owns the eight tracks (instrument code,
// sample, MIDI key), the render engine (their synthesisers, the effects of tracks 3 to 6, pan
// and mix), which it feeds each block's merged MIDI and parameter values, the host
// parameters, and the controls and menus that every editor shows but none owns. Nothing a host calls here
// (construction, state, prepare, process, buses) makes a window or any display machinery: the
// controls are made when a window first asks for them, and what the user should know is
// queued in `notices` for the window (or the renderer) to show.

#include "PluginParameters.h"
#include "core/InstrumentCatalogue.h"
#include "core/SessionState.h"
#include "core/UserKitStore.h"
#include "core/KitTracks.h"
#include "core/CustomSampleFiles.h"
#include "core/CustomSampleStore.h"
#include "core/TrackSounds.h"
#include "core/TrackVoice.h"
#include "core/ChokeGroups.h"
#include "core/PlayingStyle.h"
#include "core/TrackBuses.h"
#include "core/TrackEngine.h"
#include "core/GroovePlayer.h"
#include "core/Menus.h"
#include "core/UndoHistoryLimit.h"
#include "core/MadeOnFirstUse.h"
#include "core/Notices.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_audio_plugin_client/LV2/juce_LV2NoteNames.h>

#include <array>
#include <atomic>
#include <functional>

class MultiOutSynth : public juce::AudioProcessor,
                      public juce::MidiKeyboardState::Listener,
                      public juce::LV2NoteNameSource,
                      private juce::AsyncUpdater,
                      private juce::Timer
{
public:
    static constexpr int numTracks = PluginParameters::numTracks;
    static constexpr int numUserKits = 10;
    static constexpr int numCategories = 6;
    static constexpr int voicesPerTrack = TrackEngine::voicesPerTrack;

    // Hosts get instances that decode their built-in instruments on the loader thread
    // (createPluginFilter); one made directly decodes them on the thread that asks, so each
    // change has its sounds in place when it returns, as an offline render wants.
    explicit MultiOutSynth (TrackSounds::Loading loading = TrackSounds::Loading::onAskingThread);
    ~MultiOutSynth() override;

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    // Audio thread.
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    bool canAddBus (bool isInput) const override;
    bool canRemoveBus (bool isInput) const override;
    bool isBusesLayoutSupported (const BusesLayout& layout) const override;
    void processorLayoutsChanged() override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int) override;
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    // The instruments of the tracks on a key, for hosts that show drum names (VST3 pitch names).
    std::optional<juce::String> getNameForMidiNoteNumber (int note, int midiChannel) override;
    // The same names for LV2 hosts that read MIDNAM documents (NoteNameDocument), under a
    // model name of this instance's own. Any thread but the audio thread.
    juce::String getMidnamDocument() override;
    juce::String getMidnamModel() override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // Audition notes arrive here too; the render picks them up from keyboardState instead.
    void handleNoteOn (juce::MidiKeyboardState*, int, int, float) override {}
    void handleNoteOff (juce::MidiKeyboardState*, int, int, float) override {}

    //==============================================================================
    // What the file chooser is asked: its title, the folder it opens in, and the name of the
    // file it looks for (empty when any will do).
    struct FileRequest
    {
        juce::String title;
        juce::File folder;
        juce::String fileName;
    };

    // How an open window asks the user on the processor's behalf: a popup menu (the chosen
    // item's id, 0 when dismissed) and a file chooser (an empty File when cancelled). The
    // processor holds no window code of its own: each editor lends its dialogs while it is open
    // (message thread), and with no window open every menu counts as dismissed and no file as
    // chosen, so no call a host makes can open a window.
    struct UserDialogs
    {
        int (*showMenu) (juce::PopupMenu&);
        juce::File (*chooseFile) (const FileRequest&);
    };
    void windowOpened (const UserDialogs& dialogs);
    void windowClosed();

    // Shows a menu and returns the chosen item's id, or 0 when it is dismissed: the open
    // window's menu at the mouse. Tests answer menus through it.
    std::function<int (juce::PopupMenu&)> showMenu = [this] (juce::PopupMenu& m) {
        return windowDialogs != nullptr ? windowDialogs->showMenu (m) : 0;
    };

    // Asks for a custom sample file; an empty File when cancelled: the open window's file
    // chooser. Only called from the instrument menu, that is from a user's click in the window.
    std::function<juce::File (const FileRequest&)> chooseCustomFile = [this] (const FileRequest& request) {
        return windowDialogs != nullptr ? windowDialogs->chooseFile (request) : juce::File();
    };

    // What the user should know (a file that cannot be used, a kit that cannot be saved, the
    // files a restored session could not find): the open window shows these in itself, the
    // renderer prints them. Posting never opens a window.
    Notices notices;

    //==============================================================================
    // Instrument menu of a track (1 to 8): a catalogue instrument or a custom file; for a track
    // that plays a custom file also "Keep in session", and "Locate…" when its file is missing.
    void openButtonClicked (int track);
    void openFileMenu();
    // Puts the pending instrument (code, sample and, for a custom file, its path) into track
    // instrumentMenuTrack and rebuilds it; the track keeps its key.
    void loadwave();
    // Key menu of a track (1 to 8): "Default" or a key from C1 to B5.
    void openKeyClicked (int track);
    void openKeyMenu();
    // Puts pendingKey into track keyMenuTrack and rebuilds it.
    void changenote();

    static constexpr juce::int64 maxCustomSampleBytes = CustomSampleFiles::maxFileBytes;

    // Asks for the missing file of a track (1 to 8) and plays it there; other missing files of
    // the session found under the same name in that folder are relinked too.
    void locateCustomSample (int track);
    // Turns "Keep in session" on or off for a track (1 to 8) that plays a custom file: its
    // audio, losslessly compressed, then travels inside the session. Beyond 8 MB compressed
    // it says so and stays off.
    void setKeepInSession (int track, bool keep);

    // A track that plays a custom file, and one whose file could not be used when a session was
    // restored (it keeps its path and code, and stays silent until located).
    bool isCustomTrack (int trackIndex) const;
    bool isMissingTrack (int trackIndex) const;
    bool isKeptInSession (int trackIndex) const;
    // The kit name the session stores and the kit label shows.
    juce::String getKitName() const;
    void setKitName (const juce::String& name);

    // The eight tracks' codes, keys and custom sample paths, as kits and sessions store them.
    TrackAssignment currentAssignment() const;

    // What a track (index 0 to 7) plays, as the window names it: a custom file's own name
    // (whatever its code), else the built-in instrument's name.
    juce::String instrumentNameOf (int trackIndex) const;

    //==============================================================================
    // User kits, stored in the per-user settings file shared by every instance.
    // Sets up the settings file (called once by the constructor).
    void initProperties();
    // Reloads the stored kits' names and rebuilds userKitMenu.
    void retrievePop();
    // Reloads every slot's codes and keys.
    void retrieveKit();
    // Shows userKitMenu and applies the chosen kit (codes, keys, label).
    void getKits();
    // Applies slot selectedUserKit - 1 to the tracks.
    void getKitArray();
    // Stores the current codes and keys as a new kit named by kitNameEditor's text. A full
    // store or an unwritable settings file refuses with a message; nothing is overwritten.
    void savingKits();
    void writeToSett();
    void writePop();
    // Shows userKitMenu and deletes the chosen kit; later kits move down one slot.
    void deleteKit();
    void delKitArray();

    // Shows the factory kit menu and applies the chosen kit.
    void factKit();
    // Applies factory kit `id` (1 to 16): its instruments on all tracks, and its name on the
    // kit label. Keys and parameters stay. False for an id outside the menu.
    bool applyFactoryKit (int id);

    //==============================================================================
    // Gives every track the sample of its code (a code outside the catalogue keeps the
    // track's sample), then rebuilds all eight tracks.
    void trackPlay();
    // Rebuilds all eight tracks and shows each track's code on its button.
    void loadKitArray();
    // Shows each track's code on its button (coloured for a custom file, and for a missing one)
    // and the kit name on its label: at once on the message thread, else soon after on it.
    void refreshDisplay();
    // Rebuild of one track: its key becomes kitKey, and a sound made from its sample on that
    // key replaces the previous one. A sample that cannot be decoded keeps the previous sound.
    // Any thread but the audio thread; rebuilds never overlap.
    void updateReader1() { updateReader (0); }
    void updateReader2() { updateReader (1); }
    void updateReader3() { updateReader (2); }
    void updateReader4() { updateReader (3); }
    void updateReader5() { updateReader (4); }
    void updateReader6() { updateReader (5); }
    void updateReader7() { updateReader (6); }
    void updateReader8() { updateReader (7); }
    void updateReader (int trackIndex);

    // Built-in instruments are decoded by the process's sound loader, so construction,
    // prepareToPlay, kit changes and restores return before their recordings are ready. Until
    // then a track keeps the sound it had (none, in a new instance): a note it gets meanwhile
    // plays that. Rendered offline (isNonRealtime), a block waits for the sounds first.
    // True when no track waits for its recordings. Any thread.
    bool areSoundsReady() const noexcept { return sounds.isReady(); }

    // What this instance keeps beyond the sounds its tracks play: replaced sounds a voice may
    // still hold (until the release timer lets go of them) and custom files kept in memory.
    struct HeldMemory
    {
        int retiredSounds = 0, customFiles = 0;
    };
    HeldMemory heldMemory() const;
    // How often the message thread lets go of what no track plays any more.
    static constexpr int releaseIntervalMs = 250;
    // Returns once every track plays what its instrument and key say, decoding on the calling
    // thread what is still missing; what renders after it is the same as if everything had
    // been decoded when asked for. Any thread but a real-time audio thread; never with
    // rebuildLock held.
    void waitUntilSoundsReady();

    //==============================================================================
    // The track model. Fields the audio thread reads are relaxed atomics. The others (codes,
    // keys, samples, custom paths, the pending choice) are the track table's storage: a host
    // may restore a session on its own thread while the window reads them, so they are read
    // through read() and written through modify(), both under the table's lock.

    // One track's row: what it plays and on which key.
    struct TrackRow
    {
        juce::String code;
        int key = 0;
        juce::String customPath; // empty for a built-in instrument
        bool missing = false, keptInSession = false;
        const void* data = nullptr;
        int size = 0;
    };
    using TrackTable = std::array<TrackRow, numTracks>;
    // A consistent copy of every track's row. Any thread but the audio thread.
    TrackTable read() const;
    // Runs fn with the table's lock held and returns what it returns: every change of the
    // named fields goes through here. Any thread but the audio thread; fn may call modify again.
    template <typename Fn>
    decltype (auto) modify (Fn&& fn)
    {
        const juce::ScopedLock locked (rebuildLock);
        return fn();
    }

    // The instrument side of the tracks (codes, keys, choke, playing styles, key layout, kit
    // name) and the stored user kits as the processor shows them; the named fields below are
    // views of these.
    KitTracks kitTracks;
    UserKitMirror userKitSlots;

    std::atomic<int> trackKey[numTracks];
    int pendingKey = 0;
    const int (&defaultKey)[numTracks] = kitTracks.defaultKey;
    // The processor's components are made when a window first uses one (see MadeOnFirstUse).
    MadeOnFirstUse<juce::Label> kitNameLabel;
    MadeOnFirstUse<juce::Label> trackNameLabel;
    MadeOnFirstUse<juce::Label> keyNameLabels[numTracks]; // each track's key, as the key menu names it
    int instrumentMenuTrack = 0;
    int keyMenuTrack = 0;
    const void* sampleData[numTracks] {};
    int sampleSize[numTracks] {};
    juce::String (&trackCode)[numTracks] = kitTracks.code;
    int (&kitKey)[numTracks] = kitTracks.key;
    juce::String (&userKitCode)[numUserKits][numTracks] = userKitSlots.codes;
    int (&userKitKey)[numUserKits][numTracks] = userKitSlots.keys;
    juce::String pendingCode;
    MadeOnFirstUse<juce::TextButton> instrumentButtons[numTracks];
    juce::String (&userKitName)[numUserKits] = userKitSlots.names;
    MadeOnFirstUse<juce::TextEditor> kitNameEditor;
    juce::PopupMenu instrumentMenu;
    juce::PopupMenu categoryMenu[numCategories];
    juce::PopupMenu keyMenu;
    juce::PopupMenu factoryKitMenu;
    juce::PopupMenu userKitMenu;
    int selectedUserKit = 0;
    juce::MidiKeyboardState keyboardState;
    juce::AudioProcessorValueTreeState valueTreeState;
    juce::UndoManager undoManager;
    PluginParameters params;
    UndoHistoryLimit undoLimit { valueTreeState.state, undoManager };
    juce::ApplicationProperties appProperties;
    juce::AudioFormatManager formatManager;
    // The render: the tracks' synthesisers, their effects, pan and mix. The processor merges the
    // block's MIDI and hands it the parameters' values; trackSynth and lastPitch are its own.
    // The rate the host prepared is kept here alone (engine.sampleRate(), 0 until prepared);
    // the grooves play at it, and the sounds are made for it (until then, at the recordings'
    // own rates).
    TrackEngine engine;
    TrackSynthesiser (&trackSynth)[numTracks] = engine.synths;
    std::atomic<int> (&lastPitch)[numTracks] = engine.lastPitch;
    TrackSound::Ptr trackSound[numTracks];
    juce::String customSamplePath[numTracks];  // the file a track's custom sample came from, found or missing
    CustomSample::Ptr customSample[numTracks]; // the custom sample a track plays; null for a built-in one or a missing file
    CustomSample::Ptr pendingCustom;           // the custom file chosen in the instrument menu, about to be applied

    // The colours of an instrument button's code: a built-in instrument, the user's own file,
    // and a file that was not found.
    static inline const juce::Colour builtInColour { 0xfff5deb3 }; // wheat
    static inline const juce::Colour customColour { 0xff8fd3ff };
    static inline const juce::Colour missingColour { 0xffff7a6b };
    juce::Colour buttonColourShown[numTracks]; // the colour each instrument button was last given

    //==============================================================================
    // Grooves (MainGrooves.cpp): the player whose notes join the host's before anything else
    // reads the block's MIDI, and the choice the session saves.
    GroovePlayer groovePlayer;
    // Chooses the groove "Kit / Groove" (at once: at the next bar line rather than at the end of
    // the playing cycle); false (and nothing changes) for an unknown name.
    bool chooseGroove (const juce::String& fullName, bool atOnce = false);
    // "Kit / Groove" of the chosen groove, or empty.
    juce::String chosenGrooveName() const;
    // The session attributes "groove", "groovePlay", "grooveBpm", "grooveHumanize" (percent) and
    // "grooveBpmSet" (the user chose the tempo); a state without them leaves the groove chosen,
    // stops it and turns the human feel off.
    void writeGrooveState (juce::XmlElement& state) const;
    void readGrooveState (const juce::XmlElement& state);

    // Choke: each track's setting (ChokeGroups: off, self or a group), read by the render.
    std::atomic<int> (&trackChoke)[numTracks] = kitTracks.choke;
    int (&userKitChoke)[numUserKits][numTracks] = userKitSlots.chokes; // per user kit slot and track
    ChokeGroups::Settings chokeSettings() const;
    void setChokeSettings (const ChokeGroups::Settings& settings);
    // After tracks changed instruments: tracks that follow their default get the new one
    // (choke, pressure mute and, under the General MIDI layout, key).
    void followChokeDefaults (const ChokeGroups::Codes& oldCodes);

    // How each track answers the player (PlayingStyle, packed), read by the render, and per
    // user kit slot.
    std::atomic<std::uint32_t> (&trackPlaying)[numTracks] = kitTracks.playing;
    PlayingStyle::Tracks (&userKitPlaying)[numUserKits] = userKitSlots.playing;
    PlayingStyle::Tracks playingSettings() const;
    void setPlayingSettings (const PlayingStyle::Tracks& settings);

    // The key layout, "Keys: Kit / General MIDI" (InstrumentCatalogue::KeyLayout). Choosing
    // General MIDI puts every track whose instrument has a General MIDI key on it; choosing Kit
    // puts the tracks on their General MIDI key back on their own default key. Message thread.
    int getKeyLayout() const { return kitTracks.getKeyLayout(); }
    void setKeyLayout (int layout);
    // The key "Default" stands for on a track (0 to 7) under the current layout.
    int layoutDefaultKey (int trackIndex) const;

    //==============================================================================
    // Shows the full name of a track's instrument (track index 0 to 7) in trackNameLabel.
    void showTrackName (int trackIndex);
    // The window size the user chose last, in percent (100 when none was stored), kept in the
    // per-user settings file next to the user kits.
    int getWindowScale();
    void setWindowScale (int percent);

private:
    // The dialogs of the open windows (all lend the same ones) and how many are open.
    const UserDialogs* windowDialogs = nullptr;
    int openWindows = 0;

    // Lets go of the custom files no track plays any more.
    void releaseUnusedCustomSamples();
    // Reads a custom sample file for a track (1 to 8; 0 when none is meant): at most 64 MB,
    // decodable as WAV, AIFF, FLAC or Ogg Vorbis, and not damaged. A failure's message names
    // the track, the file and the cause; a file longer than a sample plays loads its beginning,
    // and `trimmed` (when given) gets a message that says so. Under rebuildLock.
    juce::Result loadCustomSample (const juce::File& file, CustomSample::Ptr& loaded, int track, juce::String* trimmed = nullptr);
    // The custom sample a track plays, or null.
    CustomSample* customSampleOf (int trackIndex) const;
    // Puts a custom sample on track t, found or located, or takes the track's away (null): its
    // path, sample and bytes change together. Under rebuildLock.
    void putCustomSample (int t, CustomSample::Ptr sample);
    // Relinks every missing track whose file name exists in `folder`.
    void relinkMissingIn (const juce::File& folder);
    // Asks the user for a custom file for a track (1 to 8; Load Custom, and Locate), remembers
    // its folder and reads it; null when cancelled, or when the file cannot be used (then it
    // says why).
    CustomSample::Ptr chooseCustomSample (const FileRequest& request, int track);
    void handleAsyncUpdate() override;
    // Tells the host when the note names differ from those it was last told. Message thread.
    void tellHostNoteNames();
    juce::String noteNamesTold; // message thread
    // Where Load Custom (and Locate, for a path that names no folder) opens: the last folder
    // a custom file came from, kept per user, else the user's music folder.
    juce::File customFolder();
    void rememberCustomFolder (const juce::File& folder);
    // "Load Custom": asks for a file and puts it on instrumentMenuTrack, or says why not.
    void loadChosenCustomFile();
    // A restore's custom sample of track t (under rebuildLock): from the session's packed copy,
    // else from its file; a file that cannot be used is added to `problems` and the track waits
    // to be located; the folder of a file found is added to `foundIn`.
    void restoreCustomSample (int t, const juce::String& path, const juce::MemoryBlock& packed,
                              juce::Array<juce::File>& foundIn, std::vector<CustomSampleFiles::Unusable>& problems);
    // Relinks what the folders found hold, and says once what is still unusable.
    void finishCustomRestore (const juce::Array<juce::File>& foundIn, std::vector<CustomSampleFiles::Unusable> problems);
    // Reloads the user kits into the mirror fields; reports a damaged file once per call.
    juce::Result reloadUserKits();
    // Reloads the user kits and shows their menu; true when a stored kit was chosen.
    bool chooseUserKit();
    void report (const juce::Result& result);
    std::unique_ptr<UserKitStore> userKits;
    juce::Result startupProblem = juce::Result::ok();

    // The values the render plays the block with, from the parameters and track settings.
    TrackEngine::Snapshot renderSnapshot() const noexcept;
    // Message thread, a few times a second: sounds no voice plays any more and custom files no
    // track plays any more are let go of.
    void timerCallback() override;
    // Adds the groove player's notes for this block to mergedMidi. Audio thread.
    void addGrooveNotes (int numSamples) noexcept;

    ChokeGroups::Codes currentCodes() const;

    int namedTrack = -1;                  // the track trackNameLabel names, if any
    int& keyLayout = kitTracks.keyLayout; // under rebuildLock: a restore on the host's thread writes it

    // Where each track sounds: the first channel of its own bus, or -1 for the main mix.
    // Under LV2 every bus is always on and the plug-in cannot tell which ports a host uses,
    // so there a track bus carries a copy and the track stays in the main mix too.
    void updateTrackRouting();
    const bool trackBusesAreCopies = wrapperType == wrapperType_LV2;

    juce::CriticalSection& rebuildLock = kitTracks.lock; // held by rebuilds, never by the audio thread
    CustomSampleStore customSamples { formatManager };   // the custom files tracks play; under rebuildLock
    bool customMissing[numTracks] {};                    // under rebuildLock, as the other track fields
    bool keepInSession[numTracks] {};
    juce::String& kitName = kitTracks.kitName; // under rebuildLock
    juce::String buttonCode[numTracks];        // what the buttons show: the codes of the last rebuild
    juce::File lastCustomFolder;               // where Load Custom opens; message thread
    juce::MidiBuffer mergedMidi;               // reserved in advance

    // Each track's sound, made from what its row says it plays; the loader hands nothing over
    // once the processor starts to go (this goes first).
    TrackSounds sounds;
    // What track t plays, as its sound is made from it. Under rebuildLock.
    TrackSounds::Source soundSourceOf (int t) const;
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultiOutSynth)
};
