#pragma once

// The plug-in window: a fixed 720 × 480 panel over the background picture, with the eight
// track columns, the pitch and pan knobs, the effects and master section and the kit section.
// Everything here runs on the message thread.

#include "Main.h"
#include "GroovePanel.h"

#include <array>

class NewProject2AudioProcessorEditor : public juce::AudioProcessorEditor,
                                        public juce::Button::Listener,
                                        public juce::Slider::Listener
{
public:
    static constexpr int windowWidth = 720;
    static constexpr int windowHeight = 480;

    explicit NewProject2AudioProcessorEditor (MultiOutSynth& processor);
    ~NewProject2AudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // Copy the controls' values into the mirror fields the render reads.
    void sliderValueChanged (juce::Slider* slider) override;
    void buttonClicked (juce::Button* button) override;

    // The controls are public so that tests can drive them as a user would. Declaration order
    // is construction order.
    PluginParameters& params;
    juce::Image backgroundImage;
    juce::Slider hpfSlider, lpfSlider, reverbSlider;
    MultiOutSynth& synth;
    juce::Label panLabel, keyLabel, volumeLabel, muteLabel, masterLabel, drumKitsLabel, loadLabel, instLabel,
                pitchLabel, hpfLabel, lpfLabel, revLabel, trackNameCaption, drumKitCaption, fxLabel, trackFxLabel;
    juce::Slider masterSlider;
    juce::Slider volumeSliders[MultiOutSynth::numTracks];
    juce::Slider pitchSliders[MultiOutSynth::numTracks];
    juce::Slider panSliders[MultiOutSynth::numTracks];
    juce::TextButton loadButtons[MultiOutSynth::numTracks];
    juce::TextButton muteButtons[MultiOutSynth::numTracks];
    juce::TextButton trackFxButtons[PluginParameters::numEffectTracks];
    juce::TextButton lpfButton, hpfButton, reverbButton;
    juce::TextButton saveKitButton, factoryKitButton, userKitButton, deleteButton, cancelButton, saveButton,
                     confirmDeleteButton;
    juce::TextButton keyButtons[MultiOutSynth::numTracks];
    // Opens the groove panel; both come after every other control, in the empty part of the
    // main panel and over the track columns.
    juce::TextButton grooveButton;
    GroovePanel groovePanel { synth };

private:
    void addCaptions();
    void addProcessorComponents();
    void addSliders();
    void addButtons();
    void addKitSection();
    void addGrooveSection();

    // The kit section's state is which of its buttons are visible; these set one state each.
    void showKitIdle();
    void showKitNaming();
    void showKitDeleteConfirm();

    // The sliders and toggle buttons this editor listens to.
    std::array<juce::Slider*, 28> allSliders();
    std::array<juce::Button*, 15> toggleButtons();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NewProject2AudioProcessorEditor)
};
