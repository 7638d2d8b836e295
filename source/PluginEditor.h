#pragma once

// The plug-in window: a fixed 720 × 480 panel.

#include "Main.h"

class NewProject2AudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    NewProject2AudioProcessorEditor (MultiOutSynth& processor, PluginParameters& params);
    ~NewProject2AudioProcessorEditor() override;

    void paint (juce::Graphics&) override;

private:
    MultiOutSynth& processor;
    PluginParameters& params;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NewProject2AudioProcessorEditor)
};
