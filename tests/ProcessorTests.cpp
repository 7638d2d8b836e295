// The processor's host-facing answers, its buses, a fresh instance's tracks and preparation.

#include "Main.h"
#include "PluginEditor.h"

#include <gtest/gtest.h>

TEST (Processor, AnswersTheHostAsAnInstrumentWithMidiInput)
{
    MultiOutSynth p;

    EXPECT_EQ (p.getName(), "Multi Out Synth PlugIn");
    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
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

TEST (Processor, BusCountAnswersAllowOneToSixteenOutputs)
{
    MultiOutSynth p;

    EXPECT_FALSE (p.canAddBus (true));
    EXPECT_FALSE (p.canRemoveBus (true));
    EXPECT_TRUE (p.canAddBus (false));
    EXPECT_TRUE (p.canRemoveBus (false));

    while (p.getBusCount (false) < 16)
        ASSERT_TRUE (p.addBus (false));

    EXPECT_FALSE (p.canAddBus (false));
    EXPECT_FALSE (p.addBus (false));
    EXPECT_TRUE (p.canRemoveBus (false));
    EXPECT_FALSE (p.canAddBus (true));

    while (p.getBusCount (false) > 1)
        ASSERT_TRUE (p.removeBus (false));

    EXPECT_FALSE (p.canRemoveBus (false));
    EXPECT_FALSE (p.removeBus (false));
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

    EXPECT_EQ (p.workBuffer.getNumChannels(), 2);
    EXPECT_EQ (p.workBuffer.getNumSamples(), 256);

    for (auto& synth : p.trackSynth)
        EXPECT_EQ (synth.getSampleRate(), 48000.0);

    p.prepareToPlay (96000.0, 64);
    EXPECT_EQ (p.workBuffer.getNumSamples(), 64);
    EXPECT_EQ (p.trackSynth[7].getSampleRate(), 96000.0);
}

TEST (Processor, ReverbSettingsAreTheRoomOfTheEffectTracks)
{
    MultiOutSynth p;

    EXPECT_FLOAT_EQ (p.reverbParams.dryLevel, 0.7f);
    EXPECT_FLOAT_EQ (p.reverbParams.roomSize, 0.8f);
    EXPECT_FLOAT_EQ (p.reverbParams.damping, 1.0f);
    EXPECT_FLOAT_EQ (p.reverbParams.wetLevel, 0.33f);
    EXPECT_FLOAT_EQ (p.reverbParams.width, 1.0f);
    EXPECT_FLOAT_EQ (p.reverbParams.freezeMode, 0.0f);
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
