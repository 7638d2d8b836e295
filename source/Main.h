#pragma once

// MultiOutSynth: the plug-in's audio processor. It owns the eight tracks (instrument code,
// sample, MIDI key), their synthesisers, the effects of tracks 3 to 6, the host parameters,
// and the controls and menus that every editor shows but none owns.

#include "PluginParameters.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

class MultiOutSynth : public juce::AudioProcessor,
                      public juce::MidiKeyboardState::Listener
{
public:
    static constexpr int numTracks = PluginParameters::numTracks;
    static constexpr int numUserKits = 10;
    static constexpr int numCategories = 6;
    static constexpr int voicesPerTrack = 3;

    MultiOutSynth();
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
    void setStateInformation (const void* data, int sizeInBytes) override;

    // Audition notes arrive here too; the render picks them up from keyboardState instead.
    void handleNoteOn (juce::MidiKeyboardState*, int, int, float) override {}
    void handleNoteOff (juce::MidiKeyboardState*, int, int, float) override {}

    //==============================================================================
    // Maps the eight codes to their samples, rebuilds every track's sound and shows the codes
    // on the instrument buttons.
    void trackPlay();

    //==============================================================================
    // The track model. Fields the audio thread reads are relaxed atomics.
    std::atomic<int> trackKey[numTracks];
    int pendingKey = 0;
    const int defaultKey[numTracks] { 36, 38, 40, 41, 43, 45, 47, 48 };
    std::atomic<int> lastPitch[numTracks];
    juce::Label kitNameLabel;
    juce::Label trackNameLabel;
    const void* pendingData = nullptr;
    int pendingSize = 0;
    int instrumentMenuTrack = 0;
    int keyMenuTrack = 0;
    const void* sampleData[numTracks] {};
    int sampleSize[numTracks] {};
    juce::String trackCode[numTracks];
    int kitKey[numTracks] {};
    juce::String userKitCode[numUserKits][numTracks];
    int userKitKey[numUserKits][numTracks] {};
    juce::String pendingCode;
    juce::TextButton instrumentButtons[numTracks];
    juce::String userKitName[numUserKits];
    juce::TextEditor kitNameEditor;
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
    juce::AudioBuffer<float> workBuffer;
    juce::ApplicationProperties appProperties;
    juce::IIRFilter fxFilter[16];
    juce::Reverb fxReverb[PluginParameters::numEffectTracks];
    juce::Reverb::Parameters reverbParams;
    juce::AudioFormatManager formatManager;
    juce::Synthesiser trackSynth[numTracks];
    juce::SynthesiserSound::Ptr trackSound[numTracks];

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultiOutSynth)
};
