#pragma once

// The plug-in window: a fixed 720 × 480 panel over the background picture, with the eight
// track columns, the pitch and pan knobs, the effects and master section and the kit section.
// Every control explains itself in a tooltip, and the whole window can be shown at 100, 125,
// 150 or 200 % (a right-click on the background), as one picture drawn at the resolution it
// covers. Everything here runs on the message thread.

#include "Main.h"
#include "GroovePanel.h"
#include "NoticePanel.h"

#include <array>
#include <memory>
#include <utility>

class NewProject2AudioProcessorEditor : public juce::AudioProcessorEditor,
                                        public juce::Button::Listener,
                                        public juce::Slider::Listener,
                                        private Notices::Listener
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
    // A drag on a track's knob or fader names the track in the "Track Name:" display.
    void sliderDragStarted (juce::Slider* slider) override;

    // What the tooltip of a component says now: a track's instrument and key, a key square's
    // note, a knob's or fader's value with its unit, or the component's own tooltip.
    juce::String tooltipFor (juce::Component& component);

    // The window's size as the user chose it: 100, 125, 150 or 200 (percent). Remembered per
    // user, so the next window opens at the same size.
    static constexpr int scalePercents[] { 100, 125, 150, 200 };
    void setUserScale (int percent);
    int getUserScale() const noexcept { return userScalePercent; }

    // The host's own scale (a high-density display) multiplies the user's.
    void setScaleFactor (float newScale) override;
    // A right-click on the background offers the window sizes.
    void mouseDown (const juce::MouseEvent& event) override;

    // Where a menu opens: at the mouse, at the size `target` is shown (a window shown at 150 %
    // gets a menu at 150 %); at its own size without a target.
    static juce::PopupMenu::Options menuPlacementFor (juce::Component* target);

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
    // What the processor has to tell the user, shown over the track columns until closed.
    NoticePanel noticePanel;

    // The instrument buttons draw a name too long for them shortened in its middle; their
    // tooltips give it whole.
    class InstrumentButtonLook : public juce::LookAndFeel_V4
    {
    public:
        void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
        // The font and text a button is drawn with: its name whole when it fits, if need be in
        // a smaller font, else shortened in its middle.
        std::pair<juce::Font, juce::String> fitted (juce::TextButton&);
    };

    // "Keys: Kit" or "Keys: GM": opens the key layout menu (Kit, General MIDI).
    juce::TextButton keyLayoutButton;
    void showKeyLayout();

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

    void addTooltips();
    void applyScale();
    // The largest scale at which the window fits the usable area of its screen.
    float largestFittingScale() const;
    // Moves the app's window that holds this one back inside its screen's usable area.
    void keepWindowOnScreen();
    static constexpr int frameRoom = 64; // pixels of the screen left to the host's window frame
    // Takes what the processor queued for the user into the notice panel.
    void noticesPosted() override;

    InstrumentButtonLook instrumentButtonLook; // outlives nothing: the buttons let go of it first

    float hostScale = 1.0f;
    int userScalePercent = 100;
    juce::Image scaledBackground; // the background drawn for a scale other than 1
    float scaledBackgroundScale = 0.0f;

public:
    // Shows the tooltips inside the window (hosts may not like windows of a plug-in's own).
    class Tooltips : public juce::TooltipWindow
    {
    public:
        explicit Tooltips (NewProject2AudioProcessorEditor& e) : juce::TooltipWindow (&e, 600), editor (e) {}
        juce::String getTipFor (juce::Component& c) override { return editor.tooltipFor (c); }

    private:
        NewProject2AudioProcessorEditor& editor;
    };

    std::unique_ptr<Tooltips> tooltips; // made last, so it is the top child

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NewProject2AudioProcessorEditor)
};
