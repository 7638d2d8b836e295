// The processor's host-facing answers, its buses, a fresh instance's tracks and preparation.

#include "Main.h"
#include "PluginEditor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

TEST (Processor, AnswersTheHostAsAnInstrumentWithMidiInput)
{
    MultiOutSynth p;

    EXPECT_EQ (p.getName(), "Multi Out Synth PlugIn");
    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    p.setCurrentProgram (3);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    p.changeProgramName (0, "x");
    EXPECT_EQ (p.getProgramName (0), "");
}

TEST (Processor, HasOneStereoOutputBusAndNoInput)
{
    MultiOutSynth p;

    EXPECT_EQ (p.getBusCount (true), 0);
    ASSERT_EQ (p.getBusCount (false), 9); // the main bus, then one per track, off until a host asks
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output #1");
    EXPECT_EQ (p.getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (p.getBus (false, 0)->isEnabled());
    EXPECT_EQ (p.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (p.getTotalNumInputChannels(), 0);
}

TEST (Processor, BusCountAnswersAllowTheMainOutputAndTheEightTrackOutputs)
{
    MultiOutSynth p;

    EXPECT_FALSE (p.canAddBus (true));
    EXPECT_FALSE (p.canRemoveBus (true));
    EXPECT_FALSE (p.canAddBus (false)); // all nine are there
    EXPECT_FALSE (p.addBus (false));
    EXPECT_TRUE (p.canRemoveBus (false));

    while (p.getBusCount (false) > 1)
        ASSERT_TRUE (p.removeBus (false));

    EXPECT_FALSE (p.canRemoveBus (false));
    EXPECT_FALSE (p.removeBus (false));
    EXPECT_TRUE (p.canAddBus (false));

    while (p.getBusCount (false) < 9)
        ASSERT_TRUE (p.addBus (false));

    EXPECT_FALSE (p.canAddBus (false));
    EXPECT_FALSE (p.addBus (false));
    EXPECT_FALSE (p.canAddBus (true));
}

TEST (Processor, ReportsATailAsLongAsTheLongestHitAndTheReverbRingOut)
{
    // Every track at its lowest pitch (its longest hit) through the reverb, all struck at once:
    // the tail reported covers the render until it has fallen 60 dB below its peak.
    MultiOutSynth p;
    const double rate = 48000.0;
    const int block = 512;

    const auto set = [&p] (const juce::String& id, float value) {
        auto* param = p.valueTreeState.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    };

    for (int t = 1; t <= 8; ++t)
        set ("pitch" + juce::String (t), -6.0f);

    for (const auto* id : { "ef3", "ef4", "ef5", "ef6", "rev" })
        set (id, 1.0f);

    set ("reverb", 0.3f);
    p.setRateAndBufferSizeDetails (rate, block);
    p.setNonRealtime (true);
    p.prepareToPlay (rate, block);
    p.waitUntilSoundsReady();

    const auto tail = p.getTailLengthSeconds();
    EXPECT_GT (tail, EffectReverbs::decaySeconds (0.8f));
    EXPECT_LT (tail, 20.0); // a real length, not a worst case of every sample there could be

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    std::vector<float> peaks; // per block

    for (int n = 0; n * block < (tail + 2.0) * rate; ++n)
    {
        midi.clear();

        if (n == 0)
            for (int t = 0; t < 8; ++t)
                midi.addEvent (juce::MidiMessage::noteOn (1, p.trackKey[t].load(), (juce::uint8) 127), 0);

        buffer.clear();
        p.processBlock (buffer, midi);
        peaks.push_back (buffer.getMagnitude (0, block));
    }

    const auto loudest = *std::max_element (peaks.begin(), peaks.end());
    ASSERT_GT (loudest, 0.01f);
    size_t last = 0;

    for (size_t n = 0; n < peaks.size(); ++n)
        if (peaks[n] > loudest * 0.001f)
            last = n;

    EXPECT_LE ((double) (last + 1) * block / rate, tail);
}

TEST (Processor, FreshInstancePlaysTheDefaultKitOnTheDefaultKeys)
{
    testing::internal::CaptureStdout();
    MultiOutSynth p;
    const auto printed = testing::internal::GetCapturedStdout();

    EXPECT_EQ (printed, "abre pela primeira vezzzzzzzzzzzz linha 380");
    EXPECT_EQ (p.kitNameLabel->getText(), "Samba Lento");

    const char* codes[] { "Surdo", "Bdrum", "Tamb", "PanL", "PanHi", "Shaker", "Cuica1", "Cuica2" };
    const int keys[] { 36, 38, 40, 41, 43, 45, 47, 48 };

    for (int t = 0; t < 8; ++t)
    {
        EXPECT_EQ (p.trackCode[t], codes[t]);
        EXPECT_EQ (p.instrumentButtons[t]->getButtonText(), codes[t]);
        EXPECT_EQ (p.kitKey[t], keys[t]);
        EXPECT_EQ (p.trackKey[t].load(), keys[t]);
        EXPECT_EQ (p.defaultKey[t], keys[t]);
        EXPECT_EQ (p.lastPitch[t].load(), 0);
        EXPECT_EQ (p.trackSynth[t].getNumVoices(), 3);
    }

    EXPECT_EQ (p.valueTreeState.state.getType().toString(), "Vornalto");
    EXPECT_EQ (p.valueTreeState.undoManager, &p.undoManager);
}

TEST (Processor, PrepareSizesTheWorkBufferAndTellsEverySynthTheRate)
{
    MultiOutSynth p;
    p.prepareToPlay (48000.0, 256);

    EXPECT_EQ (p.engine.sectionSize(), 256);

    for (auto& synth : p.trackSynth)
        EXPECT_EQ (synth.getSampleRate(), 48000.0);

    p.prepareToPlay (96000.0, 64);
    EXPECT_EQ (p.engine.sectionSize(), 64);
    EXPECT_EQ (p.trackSynth[7].getSampleRate(), 96000.0);
}

TEST (Processor, ReverbSettingsAreTheRoomOfTheEffectTracks)
{
    MultiOutSynth p;

    EXPECT_FLOAT_EQ (p.engine.reverbSettings().dryLevel, 0.7f);
    EXPECT_FLOAT_EQ (p.engine.reverbSettings().roomSize, 0.8f);
    EXPECT_FLOAT_EQ (p.engine.reverbSettings().damping, 1.0f);
    EXPECT_FLOAT_EQ (p.engine.reverbSettings().wetLevel, 0.33f);
    EXPECT_FLOAT_EQ (p.engine.reverbSettings().width, 1.0f);
    EXPECT_FLOAT_EQ (p.engine.reverbSettings().freezeMode, 0.0f);
}

TEST (Processor, CreatesAFixedSizeEditor)
{
    MultiOutSynth p;
    std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditor());

    ASSERT_NE (dynamic_cast<NewProject2AudioProcessorEditor*> (editor.get()), nullptr);
    EXPECT_EQ (editor->getWidth(), 720);
    EXPECT_EQ (editor->getHeight(), 480);
    EXPECT_FALSE (editor->isResizable());
}

TEST (Processor, UndoHistoryStaysWithinItsLimitsUnderAutomation)
{
    // Two automated parameters, each change taken into the parameter tree as a host's save
    // (or the tree's own timer) takes it.
    MultiOutSynth p;
    auto* volume = p.valueTreeState.getParameter ("vol1");
    auto* pan = p.valueTreeState.getParameter ("pan2");

    for (int i = 0; i < 10000; ++i)
    {
        (i % 2 == 0 ? volume : pan)->setValueNotifyingHost ((float) (i % 97) / 97.0f);
        p.valueTreeState.copyState();
    }

    EXPECT_TRUE (p.undoManager.canUndo());
    EXPECT_LE (p.undoManager.getNumberOfUnitsTakenUpByStoredCommands(), 30000);
    EXPECT_LE (p.undoManager.getUndoDescriptions().size(), 1000);
}
