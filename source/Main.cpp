#include "Main.h"
#include "PluginEditor.h"

#include <cstdio>

namespace
{
const juce::String defaultKitName { "Samba Lento" };
const juce::String defaultCodes[MultiOutSynth::numTracks] { "Surdo", "Bdrum", "Tamb", "PanL", "PanHi", "Shaker", "Cuica1", "Cuica2" };
} // namespace

MultiOutSynth::MultiOutSynth()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output #1", juce::AudioChannelSet::stereo(), true)),
      kitNameLabel ({}, {}),
      trackNameLabel ({}, {}),
      kitNameEditor ({}, 0),
      valueTreeState (*this, &undoManager),
      undoManager (30000, 30),
      params (valueTreeState)
{
    for (int t = 0; t < numTracks; ++t)
    {
        trackKey[t].store (defaultKey[t]);
        lastPitch[t].store (0);
    }

    params.createAllParameters();
    valueTreeState.state = juce::ValueTree (juce::Identifier ("Vornalto"));
    formatManager.registerBasicFormats();
    keyboardState.addListener (this);

    reverbParams.dryLevel = 0.7f;
    reverbParams.roomSize = 0.8f;
    reverbParams.damping = 1.0f;

    // The default assignment: the "Samba Lento" instruments on the default keys.
    std::fputs ("abre pela primeira vezzzzzzzzzzzz linha 380", stdout);
    std::fflush (stdout);

    for (int t = 0; t < numTracks; ++t)
    {
        trackCode[t] = defaultCodes[t];
        kitKey[t] = defaultKey[t];
    }

    kitNameLabel.setText (defaultKitName, juce::dontSendNotification);

    trackPlay();

    for (auto& synth : trackSynth)
        for (int v = 0; v < voicesPerTrack; ++v)
            synth.addVoice (new juce::SamplerVoice());
}

MultiOutSynth::~MultiOutSynth() = default;

//==============================================================================
void MultiOutSynth::trackPlay()
{
    for (int t = 0; t < numTracks; ++t)
    {
        trackKey[t].store (kitKey[t], std::memory_order_relaxed);
        instrumentButtons[t].setButtonText (trackCode[t]);
    }
}

//==============================================================================
const juce::String MultiOutSynth::getName() const { return "Multi Out Synth PlugIn"; }

void MultiOutSynth::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    for (auto& synth : trackSynth)
        synth.setCurrentPlaybackSampleRate (sampleRate);

    // Every reverb is tuned for the host's rate, so reverb times are the same at any rate.
    for (auto& reverb : fxReverb)
        reverb.setSampleRate (sampleRate);

    workBuffer.setSize (2, juce::jmax (1, maximumExpectedSamplesPerBlock), false, false, false);
}

void MultiOutSynth::releaseResources() {}

void MultiOutSynth::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    keyboardState.processNextMidiBuffer (midi, 0, buffer.getNumSamples(), true);
    buffer.clear();
}

bool MultiOutSynth::canAddBus (bool isInput) const
{
    return ! isInput && getBusCount (false) < 16;
}

bool MultiOutSynth::canRemoveBus (bool isInput) const
{
    return ! isInput && getBusCount (false) > 1;
}

double MultiOutSynth::getTailLengthSeconds() const { return 0.0; }

// The plug-in is an instrument played by MIDI: hosts route MIDI to it only when this is true.
bool MultiOutSynth::acceptsMidi() const { return true; }
bool MultiOutSynth::producesMidi() const { return false; }

juce::AudioProcessorEditor* MultiOutSynth::createEditor() { return new NewProject2AudioProcessorEditor (*this, params); }
bool MultiOutSynth::hasEditor() const { return true; }

int MultiOutSynth::getNumPrograms() { return 1; }
int MultiOutSynth::getCurrentProgram() { return 0; }
void MultiOutSynth::setCurrentProgram (int) {}
const juce::String MultiOutSynth::getProgramName (int) { return {}; }
void MultiOutSynth::changeProgramName (int, const juce::String&) {}

//==============================================================================
void MultiOutSynth::getStateInformation (juce::MemoryBlock& destData)
{
    if (auto xml = valueTreeState.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void MultiOutSynth::setStateInformation (const void* data, int sizeInBytes)
{
    if (auto xml = getXmlFromBinary (data, sizeInBytes))
        if (xml->hasTagName (valueTreeState.state.getType()))
            valueTreeState.replaceState (juce::ValueTree::fromXml (*xml));
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new MultiOutSynth();
}
