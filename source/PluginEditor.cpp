#include "PluginEditor.h"

NewProject2AudioProcessorEditor::NewProject2AudioProcessorEditor (MultiOutSynth& p, PluginParameters& pp)
    : juce::AudioProcessorEditor (p), processor (p), params (pp)
{
    setSize (720, 480);
    setResizable (false, false);
}

NewProject2AudioProcessorEditor::~NewProject2AudioProcessorEditor()
{
    params.detachControls();
}

void NewProject2AudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}
