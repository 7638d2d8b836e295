#include "PluginEditor.h"

#include "core/GrooveHumanize.h"

#include "Images.h"
#include "core/BackgroundPicture.h"
#include "core/ControlTexts.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <tuple>

namespace
{
using Editor = NewProject2AudioProcessorEditor;
constexpr int numTracks = MultiOutSynth::numTracks;
constexpr int numEffectTracks = PluginParameters::numEffectTracks;

// Left edges of each track's controls, track 1 first.
constexpr int knobX[numTracks] { 50, 102, 152, 202, 253, 304, 354, 404 };
constexpr int faderX[numTracks] { 68, 118, 168, 220, 271, 322, 373, 423 };
constexpr int instrumentX[numTracks] { 52, 103, 154, 205, 256, 307, 358, 409 };
constexpr int loadX[numTracks] { 61, 111, 161, 213, 264, 314, 365, 416 };
constexpr int muteX[numTracks] { 64, 114, 166, 217, 268, 318, 369, 418 };
constexpr int keyX[numTracks] { 73, 123, 173, 225, 276, 327, 378, 428 };

// The volume faders leave this much of the window's height to the rows above and below.
constexpr int faderHeightMargin = 360;

struct Caption
{
    juce::Label Editor::*label;
    const char* text;
    float height;
    juce::uint32 colour;
    int x, y, w, h;
};

// In the order the captions are added, which is their z-order.
constexpr Caption captions[] {
    { &Editor::trackNameCaption, "Track Name:", 14.0f, 0xff00ff00, 375, 50, 100, 20 },
    { &Editor::drumKitCaption, "Drum Kit:", 14.0f, 0xff00ff00, 368, 20, 100, 20 },
    { &Editor::hpfLabel, "hpf", 10.0f, 0xff808080, 584, 388, 70, 20 },
    { &Editor::lpfLabel, "lpf", 10.0f, 0xff808080, 634, 388, 70, 20 },
    { &Editor::revLabel, "rev", 10.0f, 0xff808080, 610, 436, 70, 20 },
    { &Editor::pitchLabel, "Pitch", 10.0f, 0xffffffff, 217, 346, 70, 20 },
    { &Editor::trackFxLabel, "Track Fx", 10.0f, 0xffffffff, 472, 346, 70, 20 },
    { &Editor::instLabel, "Inst", 9.0f, 0xffd3d3d3, 460, 320, 70, 20 },
    { &Editor::keyLabel, "Key", 12.0f, 0xffff0000, 460, 95, 70, 20 },
    { &Editor::loadLabel, "Load", 12.0f, 0xffffffff, 460, 117, 70, 20 },
    { &Editor::panLabel, "Pan", 10.0f, 0xffffffff, 217, 400, 70, 20 },
    { &Editor::volumeLabel, "Volume", 12.0f, 0xffffffff, 460, 193, 70, 20 },
    { &Editor::muteLabel, "Mute", 12.0f, 0xffffffff, 460, 282, 70, 20 },
    { &Editor::masterLabel, "Master", 12.0f, 0xffd3d3d3, 596, 42, 65, 65 },
    { &Editor::drumKitsLabel, "Drum Kits", 12.0f, 0xffd3d3d3, 593, 195, 70, 20 },
    { &Editor::fxLabel, "Fx", 12.0f, 0xffd3d3d3, 596, 300, 65, 65 },
};

struct TrackFxPlace
{
    int x, y;
};

constexpr TrackFxPlace trackFxPlaces[numEffectTracks] { { 478, 377 }, { 514, 377 }, { 478, 416 }, { 514, 416 } };

juce::Font captionFont (float height) { return juce::Font (juce::FontOptions (height)); }

void styleKnob (juce::Slider& s, double min, double max, double interval, juce::Colour thumb)
{
    s.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    s.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    s.setRange (min, max, interval);
    s.setColour (juce::Slider::thumbColourId, thumb);
}

void styleToggle (juce::TextButton& b, const juce::String& text)
{
    b.setButtonText (text);
    b.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    b.setColour (juce::TextButton::textColourOnId, juce::Colours::red);
    b.setClickingTogglesState (true);
}

void styleEffectSwitch (juce::TextButton& b)
{
    b.setColour (juce::TextButton::buttonOnColourId, juce::Colours::red);
    b.setClickingTogglesState (true);
}

void styleKitButton (juce::TextButton& b, const juce::String& text, juce::Colour textColour)
{
    b.setButtonText (text);
    b.setColour (juce::TextButton::textColourOffId, textColour);
}

void styleDisplay (juce::Label& label)
{
    label.setFont (captionFont (14.0f));
    label.setJustificationType (juce::Justification::centred);
    label.setColour (juce::Label::textColourId, juce::Colours::wheat);
    label.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
}

// The dialogs an open window lends the processor (see MultiOutSynth::UserDialogs): a menu shown
// synchronously at the mouse, scaled as the component under the mouse (the button clicked) is,
// and the file chooser for a custom sample.
int showMenuAtMouse (juce::PopupMenu& menu)
{
    auto* underMouse = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();
    return menu.showMenu (NewProject2AudioProcessorEditor::menuPlacementFor (underMouse));
}

juce::File chooseAudioFile (const MultiOutSynth::FileRequest& request)
{
    const auto start = request.fileName.isNotEmpty() ? request.folder.getChildFile (request.fileName) : request.folder;
    juce::FileChooser chooser (request.title, start, "*.wav;*.aif;*.aiff;*.flac;*.ogg");
    return chooser.browseForFileToOpen() ? chooser.getResult() : juce::File();
}

const MultiOutSynth::UserDialogs windowDialogs { showMenuAtMouse, chooseAudioFile };
} // namespace

juce::PopupMenu::Options NewProject2AudioProcessorEditor::menuPlacementFor (juce::Component* target)
{
    // The target gives the scale; the area, set after it, keeps the menu at the mouse.
    return juce::PopupMenu::Options()
        .withTargetComponent (target)
        .withTargetScreenArea (juce::Rectangle<int>().withPosition (juce::Desktop::getMousePosition()));
}

//==============================================================================
NewProject2AudioProcessorEditor::NewProject2AudioProcessorEditor (MultiOutSynth& p)
    : juce::AudioProcessorEditor (p), params (p.params), synth (p)
{
    synth.windowOpened (windowDialogs);

    // Decoded once and kept by the image cache, so reopening the window does not decode again.
    backgroundImage = juce::ImageCache::getFromMemory (resource_Images_sambabackpan_png,
                                                       resource_Images_sambabackpan_png_size);

    setSize (windowWidth, windowHeight);

    // Binding first: the ranges and styles set below are the ones the controls keep.
    params.attachControls (masterSlider,
                           pitchSliders[0], pitchSliders[1], pitchSliders[2], pitchSliders[3],
                           pitchSliders[4], pitchSliders[5], pitchSliders[6], pitchSliders[7],
                           panSliders[0], panSliders[1], panSliders[2], panSliders[3],
                           panSliders[4], panSliders[5], panSliders[6], panSliders[7],
                           hpfSlider, lpfSlider, reverbSlider,
                           trackFxButtons[0], trackFxButtons[1], trackFxButtons[2], trackFxButtons[3],
                           hpfButton, lpfButton, reverbButton,
                           volumeSliders[0], volumeSliders[1], volumeSliders[2], volumeSliders[3],
                           volumeSliders[4], volumeSliders[5], volumeSliders[6], volumeSliders[7],
                           muteButtons[0], muteButtons[1], muteButtons[2], muteButtons[3],
                           muteButtons[4], muteButtons[5], muteButtons[6], muteButtons[7]);

    addCaptions();
    addProcessorComponents();
    addSliders();
    addButtons();
    addKitSection();
    addGrooveSection();
    addTooltips();

    tooltips = std::make_unique<Tooltips> (*this);
    setUserScale (synth.getWindowScale());

    // What was queued while no window was open (the files a restore could not use) shows now.
    synth.notices.addListener (this);
    noticesPosted();
}

NewProject2AudioProcessorEditor::~NewProject2AudioProcessorEditor()
{
    // The attachments refer to this editor's controls, so they go before anything else.
    params.detachControls();
    synth.notices.removeListener (this);
    synth.windowClosed();

    for (auto* s : allSliders())
        s->removeListener (this);

    for (auto* b : toggleButtons())
        b->removeListener (this);

    // The processor's components outlive this window and keep their text for the next one.
    // A newer editor may already have taken them over; leave them with it.
    auto release = [this] (juce::Component* c) {
        if (c != nullptr && c->getParentComponent() == this)
            removeChildComponent (c);
    };

    release (synth.trackNameLabel.ifMade());
    release (synth.kitNameLabel.ifMade());

    for (auto& b : synth.instrumentButtons)
    {
        if (auto* button = b.ifMade(); button != nullptr && button->getParentComponent() == this)
            button->setLookAndFeel (nullptr);

        release (b.ifMade());
    }

    for (auto& l : synth.keyNameLabels)
        release (l.ifMade());

    release (synth.kitNameEditor.ifMade());
}

//==============================================================================
void NewProject2AudioProcessorEditor::addCaptions()
{
    for (const auto& c : captions)
    {
        auto& label = this->*(c.label);
        label.setFont (captionFont (c.height));
        label.setJustificationType (juce::Justification::centred);
        label.setColour (juce::Label::textColourId, juce::Colour (c.colour));
        label.setText (c.text, juce::dontSendNotification);
        label.setInterceptsMouseClicks (false, false); // printed on the background: its right-click menu works here too
        addAndMakeVisible (label);
    }
}

void NewProject2AudioProcessorEditor::addProcessorComponents()
{
    styleDisplay (*synth.trackNameLabel);
    // The caption "Track Name:" ends past the label's left edge: the name starts after a gap.
    synth.trackNameLabel->setBorderSize ({ 1, 20, 1, 5 });
    addAndMakeVisible (*synth.trackNameLabel);
    styleDisplay (*synth.kitNameLabel);
    addAndMakeVisible (*synth.kitNameLabel);

    for (int t = 0; t < numTracks; ++t)
    {
        auto& button = *synth.instrumentButtons[t];

        button.setLookAndFeel (&instrumentButtonLook);

        // Lives on the processor's button, so it must not refer to this editor.
        button.onClick = [&s = synth, t] {
            s.keyboardState.noteOn (1, s.trackKey[t].load(), 0.2f);
            s.showTrackName (t);
        };
        addAndMakeVisible (button);
    }
}

void NewProject2AudioProcessorEditor::addSliders()
{
    for (int t = 0; t < numTracks; ++t)
    {
        styleKnob (pitchSliders[t], -6.0, 6.0, 1.0, juce::Colours::green);
        pitchSliders[t].setValue (params.pitch[t].load(), juce::sendNotificationAsync);
        pitchSliders[t].addListener (this);
        addAndMakeVisible (pitchSliders[t]);
    }

    for (int t = 0; t < numTracks; ++t)
    {
        styleKnob (panSliders[t], 0.0, 1.0, 0.05, juce::Colours::grey);
        panSliders[t].setValue (params.pan[t].load(), juce::sendNotificationAsync);
        panSliders[t].addListener (this);
        addAndMakeVisible (panSliders[t]);
    }

    styleKnob (hpfSlider, 50.0, 22000.0, 0.0, juce::Colours::yellowgreen);
    hpfSlider.setSkewFactorFromMidPoint (1000.0);
    hpfSlider.setValue (params.hpfAmount.load(), juce::sendNotificationAsync);
    hpfSlider.addListener (this);
    addAndMakeVisible (hpfSlider);

    styleKnob (lpfSlider, 10.0, 10000.0, 0.0, juce::Colours::yellowgreen);
    lpfSlider.setSkewFactorFromMidPoint (1000.0);
    lpfSlider.setValue (params.lpfAmount.load(), juce::sendNotificationAsync);
    lpfSlider.addListener (this);
    addAndMakeVisible (lpfSlider);

    styleKnob (reverbSlider, 0.0, 0.3, 0.0, juce::Colours::yellowgreen);
    reverbSlider.setValue (params.reverbAmount.load(), juce::sendNotificationAsync);
    reverbSlider.addListener (this);
    addAndMakeVisible (reverbSlider);

    styleKnob (masterSlider, 0.0, 1.5, 0.01, juce::Colours::blueviolet);
    masterSlider.setPopupDisplayEnabled (true, false, this, 2000);
    masterSlider.setTextValueSuffix (" Volume ");
    masterSlider.setValue (params.masterVolume.load(), juce::sendNotificationAsync);
    masterSlider.addListener (this);
    addAndMakeVisible (masterSlider);

    for (int t = 0; t < numTracks; ++t)
    {
        auto& s = volumeSliders[t];
        s.setSliderStyle (juce::Slider::LinearVertical);
        s.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        s.setRange (0.0, 1.0, 0.01);
        s.setColour (juce::Slider::thumbColourId, juce::Colours::blueviolet);
        s.setPopupDisplayEnabled (true, false, this, 2000);
        s.setTextValueSuffix (t == 0 ? juce::String (" Volume") : " Volume" + juce::String (t + 1));
        s.setValue (params.volume[t].load(), juce::sendNotificationAsync);
        s.addListener (this);
        addAndMakeVisible (s);
    }
}

void NewProject2AudioProcessorEditor::addButtons()
{
    for (int t = 0; t < numTracks; ++t)
    {
        auto& b = loadButtons[t];
        b.setButtonText (juce::String (t + 1));
        b.setColour (juce::TextButton::textColourOffId, juce::Colours::orange);
        // The menu runs a modal loop during which the window may close: only the processor is
        // used once it is open.
        b.onClick = [&s = synth, t] {
            s.showTrackName (t);
            s.openButtonClicked (t + 1);
            s.showTrackName (t);
        };
        addAndMakeVisible (b);
    }

    // Each toggle gets its first state before the editor listens, so that state is not
    // taken for a click.
    for (int t = 0; t < numTracks; ++t)
    {
        auto& b = muteButtons[t];
        styleToggle (b, "m");
        b.setToggleState (params.muteOn[t].load(), juce::sendNotification);
        b.addListener (this);
        addAndMakeVisible (b);
    }

    for (int e = 0; e < numEffectTracks; ++e)
    {
        auto& b = trackFxButtons[e];
        styleToggle (b, juce::String (e + 3));
        b.setToggleState (params.trackFxOn[e].load(), juce::sendNotification);
        b.addListener (this);
        addAndMakeVisible (b);
    }

    const std::pair<juce::TextButton*, const std::atomic<bool>*> effectSwitches[] {
        { &hpfButton, &params.hpfOn }, { &lpfButton, &params.lpfOn }, { &reverbButton, &params.reverbOn }
    };

    for (auto [button, field] : effectSwitches)
    {
        styleEffectSwitch (*button);
        button->setToggleState (field->load(), juce::sendNotification);
        button->addListener (this);
        addAndMakeVisible (*button);
    }

    for (int t = 0; t < numTracks; ++t)
    {
        keyButtons[t].onClick = [&s = synth, t] {
            s.showTrackName (t);
            s.openKeyClicked (t + 1);
        };
        addAndMakeVisible (keyButtons[t]);
    }

    // Each track's key, named beside its square.
    for (auto& made : synth.keyNameLabels)
    {
        auto& keyName = *made;
        keyName.setFont (juce::FontOptions (11.0f));
        keyName.setJustificationType (juce::Justification::centred);
        keyName.setColour (juce::Label::textColourId, juce::Colours::white);
        keyName.setInterceptsMouseClicks (false, false);
        addAndMakeVisible (keyName);
    }
}

void NewProject2AudioProcessorEditor::addTooltips()
{
    // The knobs show their value while dragged, in the words their tooltips use.
    const auto showValueWhileDragging = [this] (juce::Slider& s, std::function<juce::String (double)> text) {
        s.textFromValueFunction = std::move (text);
        s.setPopupDisplayEnabled (true, false, this, 2000);
    };

    for (int t = 0; t < numTracks; ++t)
    {
        showValueWhileDragging (pitchSliders[t], [] (double v) { return ControlTexts::semitones (juce::roundToInt (v)); });
        showValueWhileDragging (panSliders[t], [] (double v) { return ControlTexts::pan (v); });

        loadButtons[t].setTooltip ("Choose the instrument of track " + juce::String (t + 1));
        muteButtons[t].setTooltip ("Mute track " + juce::String (t + 1));
    }

    // The faders and the master read in decibels, as their tooltips do (the parameters' own
    // texts are plain gains); their suffixes follow.
    for (auto& fader : volumeSliders)
        showValueWhileDragging (fader, [] (double v) { return ControlTexts::decibels (v); });

    showValueWhileDragging (masterSlider, [] (double v) { return ControlTexts::decibels (v); });
    showValueWhileDragging (hpfSlider, [] (double v) { return ControlTexts::hertz (v); });
    showValueWhileDragging (lpfSlider, [] (double v) { return ControlTexts::hertz (v); });
    showValueWhileDragging (reverbSlider, [] (double v) { return ControlTexts::decibels (v); });

    for (int e = 0; e < numEffectTracks; ++e)
        trackFxButtons[e].setTooltip ("Send track " + juce::String (e + 3) + " through the effects");

    hpfButton.setTooltip ("High-pass filter on or off");
    lpfButton.setTooltip ("Low-pass filter on or off");
    reverbButton.setTooltip ("Reverb on or off");
    factoryKitButton.setTooltip ("Load a factory kit");
    userKitButton.setTooltip ("Load one of your kits");
    saveKitButton.setTooltip ("Save the instruments and keys as a kit of your own");
    saveButton.setTooltip ("Save the kit under this name");
    cancelButton.setTooltip ("Cancel");
    deleteButton.setTooltip ("Delete one of your kits");
    confirmDeleteButton.setTooltip ("Done deleting");
    synth.kitNameEditor->setTooltip ("The name of the kit to save");
    synth.kitNameLabel->setTooltip ("The kit last loaded");
    synth.trackNameLabel->setTooltip ("The track last clicked or heard");

    grooveButton.setTooltip ("Show or hide the grooves of the kit");
    keyLayoutButton.setTooltip ("Keys: Kit (each track on its own key) or General MIDI (each track on its instrument's General MIDI key where it has one)");
    groovePanel.list.setTooltip ("Click a groove to choose it, double-click to play it");
    groovePanel.playButton.setTooltip ("Play or stop the chosen groove");
    groovePanel.saveMidiButton.setTooltip ("Save the chosen groove as a MIDI file");
    groovePanel.atOnceButton.setTooltip ("On: a groove chosen while one plays takes over at the next bar line; "
                                         "off: at the end of the playing groove's cycle (the clave is kept either way)");
    groovePanel.closeButton.setTooltip ("Close the grooves");
    groovePanel.dragHandle.setHelpText ("Drag the chosen groove into your host as MIDI");
}

juce::String NewProject2AudioProcessorEditor::tooltipFor (juce::Component& c)
{
    // A control being dragged shows its value in its own readout, and nothing beside it.
    if (auto* slider = dynamic_cast<juce::Slider*> (&c); slider != nullptr && slider->getCurrentPopupDisplay() != nullptr)
        return {};

    for (int t = 0; t < numTracks; ++t)
    {
        const auto key = synth.trackKey[t].load();

        if (&c == synth.instrumentButtons[t].ifMade())
            return ControlTexts::instrument (synth.instrumentNameOf (t), key);

        if (&c == &keyButtons[t])
            return "Key of track " + juce::String (t + 1) + ": " + ControlTexts::note (key);

        if (&c == &pitchSliders[t])
            return "Pitch: " + ControlTexts::semitones (juce::roundToInt (pitchSliders[t].getValue()));

        if (&c == &panSliders[t])
            return "Pan: " + ControlTexts::pan (panSliders[t].getValue());

        if (&c == &volumeSliders[t])
            return "Volume: " + ControlTexts::decibels (volumeSliders[t].getValue());
    }

    if (&c == &masterSlider)
        return "Master: " + ControlTexts::decibels (masterSlider.getValue());

    if (&c == &hpfSlider)
        return "High-pass: " + ControlTexts::hertz (hpfSlider.getValue());

    if (&c == &lpfSlider)
        return "Low-pass: " + ControlTexts::hertz (lpfSlider.getValue());

    if (&c == &reverbSlider)
        return "Reverb: " + ControlTexts::decibels (reverbSlider.getValue());

    if (&c == &groovePanel.tempoSlider)
        return "Tempo without a host transport: " + juce::String (groovePanel.tempoSlider.getValue(), 1) + " BPM"
             + (synth.groovePlayer.ownTempoIsSet() ? " (double-click: each groove's own tempo)" : ", the groove's own");

    if (&c == &groovePanel.humanizeSlider)
        return "Humanize: " + juce::String (juce::roundToInt (groovePanel.humanizeSlider.getValue())) + " % (timing within "
             + juce::String (GrooveHumanize::maxMs * groovePanel.humanizeSlider.getValue() / 100.0, 1) + " ms, velocity within "
             + juce::String (GrooveHumanize::maxVelocityPercent * groovePanel.humanizeSlider.getValue() / 100.0, 1) + " %)";

    if (&c == &groovePanel.dragHandle)
        return c.getHelpText();

    if (auto* client = dynamic_cast<juce::TooltipClient*> (&c))
        return client->getTooltip();

    return {};
}

void NewProject2AudioProcessorEditor::sliderDragStarted (juce::Slider* slider)
{
    if (tooltips != nullptr)
        tooltips->hideTip(); // the drag's readout takes over

    for (int t = 0; t < numTracks; ++t)
        if (slider == &pitchSliders[t] || slider == &panSliders[t] || slider == &volumeSliders[t])
            synth.showTrackName (t);
}

//==============================================================================
void NewProject2AudioProcessorEditor::setUserScale (int percent)
{
    if (std::find (std::begin (scalePercents), std::end (scalePercents), percent) == std::end (scalePercents))
        percent = 100;

    userScalePercent = percent;
    applyScale();
}

void NewProject2AudioProcessorEditor::setScaleFactor (float newScale)
{
    hostScale = newScale > 0.0f ? newScale : 1.0f;
    applyScale();
}

void NewProject2AudioProcessorEditor::applyScale()
{
    // The window keeps its own 720 × 480 coordinates; one transform shows all of it larger, as
    // large as the user asked when the screen has room, else as large as fits (never smaller
    // than the host's own scale).
    const auto wanted = hostScale * (float) userScalePercent / 100.0f;
    juce::AudioProcessorEditor::setScaleFactor (juce::jmax (hostScale, juce::jmin (wanted, largestFittingScale())));
}

float NewProject2AudioProcessorEditor::largestFittingScale() const
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* display = isShowing() ? displays.getDisplayForRect (getScreenBounds()) : displays.getPrimaryDisplay();

    if (display == nullptr)
        return std::numeric_limits<float>::max();

    // Room is left for the frame and title bar of the window the host puts it in.
    const auto area = display->userArea.reduced (frameRoom / 2);
    return juce::jmin ((float) area.getWidth() / (float) windowWidth, (float) area.getHeight() / (float) windowHeight);
}

void NewProject2AudioProcessorEditor::mouseDown (const juce::MouseEvent& event)
{
    if (! event.mods.isPopupMenu())
        return;

    juce::PopupMenu menu;
    menu.addSectionHeader ("Window size");

    for (const auto percent : scalePercents)
        menu.addItem (percent, juce::String (percent) + " %", true, percent == userScalePercent);

    // The menu runs a modal loop, during which the host may close the window.
    const juce::Component::SafePointer<Editor> alive (this);
    auto& s = synth;
    const auto chosen = s.showMenu (menu);

    if (chosen <= 0)
        return;

    s.setWindowScale (chosen);

    if (alive != nullptr)
    {
        setUserScale (chosen);
        keepWindowOnScreen();
    }
}

void NewProject2AudioProcessorEditor::keepWindowOnScreen()
{
    // Only a window of the framework's own that holds this one (the Standalone app's) is moved;
    // a host's window is the host's to place.
    auto* window = findParentComponentOfClass<juce::ResizableWindow>();

    if (window == nullptr)
        return;

    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (window->getScreenBounds());

    if (display != nullptr)
        window->setBounds (window->getBounds().constrainedWithin (display->userArea));
}

void NewProject2AudioProcessorEditor::addKitSection()
{
    styleKitButton (saveKitButton, "Save Kit", juce::Colours::orange);
    saveKitButton.onClick = [this] { showKitNaming(); };
    addAndMakeVisible (saveKitButton);

    styleKitButton (cancelButton, "Cancel", juce::Colours::white);
    cancelButton.onClick = [this] { showKitIdle(); };
    addAndMakeVisible (cancelButton);
    cancelButton.setVisible (false);

    styleKitButton (saveButton, "Save", juce::Colours::orange);
    saveButton.onClick = [this] {
        // Saving may report a refusal; if that closes the window, there is no section to reset.
        const juce::Component::SafePointer<Editor> alive (this);
        synth.savingKits();

        if (alive != nullptr)
            showKitIdle();
    };
    addAndMakeVisible (saveButton);
    saveButton.setVisible (false);

    styleKitButton (factoryKitButton, "Factory Kit", juce::Colours::lightgreen);
    factoryKitButton.onClick = [this] { synth.factKit(); };
    addAndMakeVisible (factoryKitButton);

    styleKitButton (userKitButton, "User Kit", juce::Colours::lightgreen);
    userKitButton.onClick = [this] { synth.getKits(); };
    addAndMakeVisible (userKitButton);

    synth.kitNameEditor->setColour (juce::TextEditor::textColourId, juce::Colours::grey);
    addAndMakeVisible (*synth.kitNameEditor);
    synth.kitNameEditor->setVisible (false);

    styleKitButton (deleteButton, "Delete", juce::Colours::red);
    deleteButton.onClick = [this] {
        synth.retrievePop();

        if (synth.userKitMenu.getNumItems() == 0)
            return;

        // The menu runs a modal loop, during which the host may close the window.
        const juce::Component::SafePointer<Editor> alive (this);
        synth.deleteKit();

        if (alive != nullptr)
            showKitDeleteConfirm();
    };
    addAndMakeVisible (deleteButton);

    styleKitButton (confirmDeleteButton, "Delete?", juce::Colours::red);
    confirmDeleteButton.onClick = [this] { showKitIdle(); };
    addAndMakeVisible (confirmDeleteButton);
    confirmDeleteButton.setVisible (false);
}

//==============================================================================
void NewProject2AudioProcessorEditor::showKitIdle()
{
    synth.kitNameEditor->setVisible (false);
    cancelButton.setVisible (false);
    saveButton.setVisible (false);
    confirmDeleteButton.setVisible (false);
    saveKitButton.setVisible (true);
    deleteButton.setVisible (true);
}

void NewProject2AudioProcessorEditor::showKitNaming()
{
    synth.kitNameEditor->setVisible (true);
    synth.kitNameEditor->setText ({}, true);
    saveKitButton.setVisible (false);
    deleteButton.setVisible (false);
    cancelButton.setVisible (true);
    saveButton.setVisible (true);
}

void NewProject2AudioProcessorEditor::showKitDeleteConfirm()
{
    confirmDeleteButton.setVisible (true);
    deleteButton.setVisible (false);
    saveKitButton.setVisible (false);
    cancelButton.setVisible (true);
}

//==============================================================================
void NewProject2AudioProcessorEditor::paint (juce::Graphics& g)
{
    // Shown larger (the user's size, the host's or the display's scale), the picture is drawn
    // again with as many pixels as the window covers, so it stays as sharp as the controls.
    const auto needed = g.getInternalContext().getPhysicalPixelScaleFactor();

    if (needed <= 1.001f)
    {
        g.drawImage (backgroundImage, 0, 0, windowWidth, windowHeight, 0, 0, windowWidth, windowHeight, false);
        return;
    }

    if (! scaledBackground.isValid() || std::abs (scaledBackgroundScale - needed) > 0.001f)
    {
        scaledBackground = BackgroundPicture::draw (needed);
        scaledBackgroundScale = needed;
    }

    g.drawImage (scaledBackground, 0, 0, windowWidth, windowHeight, 0, 0, scaledBackground.getWidth(), scaledBackground.getHeight(), false);
}

void NewProject2AudioProcessorEditor::resized()
{
    for (const auto& c : captions)
        (this->*(c.label)).setBounds (c.x, c.y, c.w, c.h);

    synth.trackNameLabel->setBounds (447, 50, 100, 20);
    synth.kitNameLabel->setBounds (447, 20, 100, 20);

    const auto faderHeight = getHeight() - faderHeightMargin;

    for (int t = 0; t < numTracks; ++t)
    {
        synth.instrumentButtons[t]->setBounds (instrumentX[t], 320, 45, 20);
        pitchSliders[t].setBounds (knobX[t], 354, 50, 50);
        panSliders[t].setBounds (knobX[t], 404, 50, 50);
        volumeSliders[t].setBounds (faderX[t], 150, 15, faderHeight);
        loadButtons[t].setBounds (loadX[t], 117, 30, 20);
        muteButtons[t].setBounds (muteX[t], 282, 24, 20);
        keyButtons[t].setBounds (keyX[t], 100, 8, 8);
        synth.keyNameLabels[t]->setBounds (keyX[t] + 10, 96, 36, 16);
    }

    hpfSlider.setBounds (578, 354, 50, 50);
    lpfSlider.setBounds (628, 354, 50, 50);
    reverbSlider.setBounds (603, 404, 50, 50);
    masterSlider.setBounds (596, 10, 65, 65);

    for (int e = 0; e < numEffectTracks; ++e)
        trackFxButtons[e].setBounds (trackFxPlaces[e].x, trackFxPlaces[e].y, 24, 20);

    hpfButton.setBounds (614, 360, 8, 8);
    lpfButton.setBounds (664, 360, 8, 8);
    reverbButton.setBounds (639, 410, 8, 8);

    factoryKitButton.setBounds (593, 120, 70, 20);
    userKitButton.setBounds (593, 160, 70, 20);
    saveKitButton.setBounds (593, 230, 70, 20);
    saveButton.setBounds (593, 230, 70, 20);
    confirmDeleteButton.setBounds (593, 230, 70, 20);
    deleteButton.setBounds (593, 270, 70, 20);
    cancelButton.setBounds (593, 270, 70, 20);
    synth.kitNameEditor->setBounds (578, 195, 100, 20);
    grooveButton.setBounds (470, 240, 70, 20);
    keyLayoutButton.setBounds (470, 210, 70, 20);
    groovePanel.setBounds (40, 95, 520, 218);
    noticePanel.setBounds (40, 130, 520, 180);
}

void NewProject2AudioProcessorEditor::addGrooveSection()
{
    grooveButton.setButtonText ("Grooves");
    grooveButton.setColour (juce::TextButton::textColourOffId, juce::Colours::lightgreen);
    grooveButton.onClick = [this] { groovePanel.setVisible (! groovePanel.isVisible()); };
    addAndMakeVisible (grooveButton);
    addChildComponent (groovePanel);
    addChildComponent (noticePanel);

    keyLayoutButton.setColour (juce::TextButton::textColourOffId, juce::Colours::lightgreen);
    keyLayoutButton.onClick = [this] {
        juce::PopupMenu menu;
        const auto gm = synth.getKeyLayout() == InstrumentCatalogue::generalMidiKeys;
        menu.addItem (1, "Kit", true, ! gm);
        menu.addItem (2, "General MIDI", true, gm);

        if (const auto chosen = synth.showMenu (menu); chosen > 0)
            synth.setKeyLayout (chosen == 2 ? InstrumentCatalogue::generalMidiKeys : InstrumentCatalogue::kitKeys);

        showKeyLayout();
    };
    showKeyLayout();
    addAndMakeVisible (keyLayoutButton);
}

void NewProject2AudioProcessorEditor::showKeyLayout()
{
    keyLayoutButton.setButtonText (synth.getKeyLayout() == InstrumentCatalogue::generalMidiKeys ? "Keys: GM" : "Keys: Kit");
}

void NewProject2AudioProcessorEditor::noticesPosted()
{
    noticePanel.add (synth.notices.takeAll());

    // Below the tooltips, which stay on top of everything.
    if (tooltips != nullptr)
        tooltips->toFront (false);
}

namespace
{
constexpr float narrowestText = 0.85f; // how far an instrument button's text may be squeezed

juce::Rectangle<int> instrumentTextArea (juce::TextButton& button)
{
    return button.getLocalBounds().reduced (3, juce::jmin (4, button.proportionOfHeight (0.3f)));
}
} // namespace

std::pair<juce::Font, juce::String> NewProject2AudioProcessorEditor::InstrumentButtonLook::fitted (juce::TextButton& button)
{
    // The framework's font when the name fits; a long one is drawn smaller, down to the size of
    // the smallest captions, and then loses its middle, not its end, so numbered files stay apart.
    constexpr float smallest = 9.0f;
    const auto width = (float) instrumentTextArea (button).getWidth();
    const auto text = button.getButtonText();
    auto font = getTextButtonFont (button, button.getHeight());
    const auto fits = [&] (const juce::String& s) { return juce::GlyphArrangement::getStringWidth (font, s) * narrowestText <= width; };

    while (! fits (text) && font.getHeight() > smallest)
        font = font.withHeight (juce::jmax (smallest, font.getHeight() - 0.5f));

    return { font, ControlTexts::shortenedInMiddle (text, fits) };
}

void NewProject2AudioProcessorEditor::InstrumentButtonLook::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // The framework's colours, with narrower margins.
    const auto [font, text] = fitted (button);
    g.setFont (font);
    g.setColour (button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId)
                     .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));
    g.drawFittedText (text, instrumentTextArea (button), juce::Justification::centred, 1, narrowestText);
}

//==============================================================================
void NewProject2AudioProcessorEditor::sliderValueChanged (juce::Slider* slider)
{
    // Only the control that changed writes its field: another one may not have caught up with
    // the host's automation yet, and copying it would undo that for a moment.
    for (int t = 0; t < numTracks; ++t)
    {
        if (slider == &volumeSliders[t])
            params.volume[t].store ((float) slider->getValue());
        else if (slider == &pitchSliders[t])
            params.pitch[t].store ((int) slider->getValue());
        else if (slider == &panSliders[t])
            params.pan[t].store ((float) slider->getValue());
    }

    // The knob moves in steps of 0.01 and the level is continuous: its parameter, which the
    // knob has set when it was turned, keeps the host's value whole.
    if (slider == &masterSlider)
        params.masterVolume.store (synth.valueTreeState.getRawParameterValue (PluginParameters::level_Id)->load());
    else if (slider == &hpfSlider)
        params.hpfAmount.store ((float) hpfSlider.getValue());
    else if (slider == &lpfSlider)
        params.lpfAmount.store ((float) lpfSlider.getValue());
    else if (slider == &reverbSlider)
        params.reverbAmount.store ((float) reverbSlider.getValue());
}

void NewProject2AudioProcessorEditor::buttonClicked (juce::Button* button)
{
    const auto buttons = toggleButtons();
    std::atomic<bool>* const fields[] {
        &params.muteOn[0], &params.muteOn[1], &params.muteOn[2], &params.muteOn[3],
        &params.muteOn[4], &params.muteOn[5], &params.muteOn[6], &params.muteOn[7],
        &params.trackFxOn[0], &params.trackFxOn[1], &params.trackFxOn[2], &params.trackFxOn[3],
        &params.lpfOn, &params.hpfOn, &params.reverbOn
    };
    static_assert (std::size (fields) == std::tuple_size_v<decltype (buttons)>);

    for (size_t i = 0; i < buttons.size(); ++i)
    {
        if (buttons[i] == button)
        {
            fields[i]->store (button->getToggleState());

            if (i < (size_t) numTracks) // a mute button names its track
                synth.showTrackName ((int) i);

            return;
        }
    }
}

std::array<juce::Slider*, 28> NewProject2AudioProcessorEditor::allSliders()
{
    std::array<juce::Slider*, 28> sliders {};
    size_t n = 0;

    for (auto* family : { pitchSliders, panSliders, volumeSliders })
        for (int t = 0; t < numTracks; ++t)
            sliders[n++] = family + t;

    for (auto* s : { &hpfSlider, &lpfSlider, &reverbSlider, &masterSlider })
        sliders[n++] = s;

    jassert (n == sliders.size());
    return sliders;
}

// In the order buttonClicked matches them.
std::array<juce::Button*, 15> NewProject2AudioProcessorEditor::toggleButtons()
{
    return { &muteButtons[0], &muteButtons[1], &muteButtons[2], &muteButtons[3],
             &muteButtons[4], &muteButtons[5], &muteButtons[6], &muteButtons[7],
             &trackFxButtons[0], &trackFxButtons[1], &trackFxButtons[2], &trackFxButtons[3],
             &lpfButton, &hpfButton, &reverbButton };
}
