// The plug-in window: where everything sits at start, what the controls write, the kit
// section's states, what survives closing the window, the background picture, and opening and
// closing the window while audio renders.

#include "Images.h"
#include "Main.h"
#include "PluginEditor.h"
#include "core/BackgroundPicture.h"
#include "core/ControlTexts.h"
#include "core/Menus.h"
#include "support/DisplayProbe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <dlfcn.h>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace
{
using Editor = NewProject2AudioProcessorEditor;

const char* const defaultCodes[] { "Surdo", "Bdrum", "Tamb", "PanL", "PanHi", "Shaker", "Cuica1", "Cuica2" };

// Lets posted messages (button clicks, asynchronous slider values) arrive.
void pump() { juce::MessageManager::getInstance()->runDispatchLoopUntil (20); }

// A click as the user makes it: toggles, listeners and the click handler, in the framework's order.
void click (juce::Button& b)
{
    // triggerClick only posts the click as a message, so toggling, listeners and onClick have not
    // run when it returns; the pump that follows lets them run before the test looks at any state.
    b.triggerClick();
    pump();
}

// Takes the value in the parameter's own range and converts it to 0..1 before setting it. For
// example, "pitch5" at -4 becomes its normalised position. The host and every attachment hear of
// the change. The id must name a parameter that exists.
void setParameter (MultiOutSynth& p, const char* id, float value)
{
    auto* param = p.valueTreeState.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

// The inverse of setParameter: reads the normalised value and maps it back into the parameter's
// range. A switch parameter therefore reads 0 or 1, and "pan3" reads 0.25 once pan knob 3 is set
// there.
float parameterValue (MultiOutSynth& p, const char* id)
{
    auto* param = p.valueTreeState.getParameter (id);
    return param->convertFrom0to1 (param->getValue());
}

// retrievePop rebuilds userKitMenu from the store first, so the names are current. They come back
// in menu order, which the tests expect to be save order ("First" before "Second"). An empty store
// gives an empty array.
juce::StringArray storedKitNames (MultiOutSynth& p)
{
    p.retrievePop();
    juce::StringArray names;

    for (juce::PopupMenu::MenuItemIterator it (p.userKitMenu); it.next();)
        names.add (it.getItem().text);

    return names;
}

// createEditorIfNeeded hands back the active editor or makes one. The unique_ptr owns it, so
// reset() closes the window; the tests rely on that to check what the processor keeps. EXPECT
// rather than ASSERT is used because gtest's ASSERT cannot return a value.
std::unique_ptr<Editor> openEditor (MultiOutSynth& p)
{
    auto* editor = dynamic_cast<Editor*> (p.createEditorIfNeeded());
    EXPECT_NE (editor, nullptr);
    return std::unique_ptr<Editor> (editor);
}

// The states the kit area can be in, told apart only by which controls are visible; mixed covers
// every other combination.
enum class KitSection
{
    idle,
    naming,
    deleteConfirm,
    mixed
};

// The factory, user and caption controls must always show; otherwise the result is mixed. The six
// remaining visibilities are then matched as one pattern. For example, after "Save Kit" the Save
// button, Cancel and the name editor show while the others hide, which matches naming.
KitSection kitSection (const Editor& e, const MultiOutSynth& p)
{
    if (! (e.factoryKitButton.isVisible() && e.userKitButton.isVisible() && e.drumKitsLabel.isVisible()))
        return KitSection::mixed;

    const std::array<bool, 6> shown { e.saveKitButton.isVisible(), e.deleteButton.isVisible(), e.saveButton.isVisible(),
                                      e.cancelButton.isVisible(), e.confirmDeleteButton.isVisible(),
                                      p.kitNameEditor->isVisible() };

    if (shown == std::array<bool, 6> { true, true, false, false, false, false }) return KitSection::idle;
    if (shown == std::array<bool, 6> { false, false, true, true, false, true }) return KitSection::naming;
    if (shown == std::array<bool, 6> { false, false, false, true, true, false }) return KitSection::deleteConfirm;
    return KitSection::mixed;
}

// A processor with an open window, an empty user-kit store and menus answered by the test.
class EditorTest : public testing::Test
{
protected:
    // Deleting the settings file gives each test an empty kit store and the default window scale,
    // since both live in that file. showMenu is replaced before the window opens, so no real menu
    // ever blocks. Each menu is recorded and answered with menuAnswer.
    void SetUp() override
    {
        UserKitStore::settingsOptions().getDefaultFile().deleteFile();
        processor = std::make_unique<MultiOutSynth>();
        processor->showMenu = [this] (juce::PopupMenu& menu) {
            shownMenus.push_back (&menu);
            return menuAnswer;
        };
        editor = openEditor (*processor);
        pump();
    }

    // The editor is destroyed first because it parents and refers to components the processor
    // owns: the instrument buttons, the name labels and the name editor.
    void TearDown() override
    {
        editor.reset();
        processor.reset();
    }

    // Walks idle → naming → Save. setText sends its change notification, as typing would. With
    // room in the store this ends idle with the kit stored; with a full store a notice appears
    // instead.
    void saveKitNamed (const juce::String& name)
    {
        click (editor->saveKitButton);
        processor->kitNameEditor->setText (name, true);
        click (editor->saveButton);
    }

    // Both are replaced within tests to close and reopen the window or to open it on another
    // processor.
    std::unique_ptr<MultiOutSynth> processor;
    std::unique_ptr<Editor> editor;
    // Every menu passed to showMenu, in order; tests clear it before the click they want to
    // observe.
    std::vector<juce::PopupMenu*> shownMenus;
    // The id the next menu "returns"; 0 is the dismissed case. Factory-kit, key, load and scale
    // menus each read it as their own ids.
    int menuAnswer = 0;

    // The messages the window shows.
    const juce::StringArray& messages() const { return editor->noticePanel.messages(); }
};
} // namespace

//==============================================================================
TEST_F (EditorTest, EveryComponentStartsInPlaceInZOrder)
{
    // One expected child of the window: which component, its text (button text or label text), its
    // bounds and whether it starts visible.
    struct Row
    {
        juce::Component* component;
        juce::String text;
        juce::Rectangle<int> bounds;
        bool visible;
    };

    auto& e = *editor;
    auto& p = *processor;
    // The rows are listed in child order, so the vector index must equal the component's z-order
    // index. The first eighteen are the labels.
    std::vector<Row> rows {
        { &e.trackNameCaption, "Track Name:", { 375, 50, 100, 20 }, true },
        { &e.drumKitCaption, "Drum Kit:", { 368, 20, 100, 20 }, true },
        { &e.hpfLabel, "hpf", { 584, 388, 70, 20 }, true },
        { &e.lpfLabel, "lpf", { 634, 388, 70, 20 }, true },
        { &e.revLabel, "rev", { 610, 436, 70, 20 }, true },
        { &e.pitchLabel, "Pitch", { 217, 346, 70, 20 }, true },
        { &e.trackFxLabel, "Track Fx", { 472, 346, 70, 20 }, true },
        { &e.instLabel, "Inst", { 460, 320, 70, 20 }, true },
        { &e.keyLabel, "Key", { 460, 95, 70, 20 }, true },
        { &e.loadLabel, "Load", { 460, 117, 70, 20 }, true },
        { &e.panLabel, "Pan", { 217, 400, 70, 20 }, true },
        { &e.volumeLabel, "Volume", { 460, 193, 70, 20 }, true },
        { &e.muteLabel, "Mute", { 460, 282, 70, 20 }, true },
        { &e.masterLabel, "Master", { 596, 42, 65, 65 }, true },
        { &e.drumKitsLabel, "Drum Kits", { 593, 195, 70, 20 }, true },
        { &e.fxLabel, "Fx", { 596, 300, 65, 65 }, true },
        { &*p.trackNameLabel, "", { 447, 50, 100, 20 }, true },
        { &*p.kitNameLabel, "Samba Lento", { 447, 20, 100, 20 }, true },
    };

    // Each array gives one control type's x positions, indexed by track - 1. For example, track
    // 3's pitch and pan knobs sit at x 152.
    const int knobX[] { 50, 102, 152, 202, 253, 304, 354, 404 };
    const int faderX[] { 68, 118, 168, 220, 271, 322, 373, 423 };
    const int instrumentX[] { 52, 103, 154, 205, 256, 307, 358, 409 };
    const int loadX[] { 61, 111, 161, 213, 264, 314, 365, 416 };
    const int muteX[] { 64, 114, 166, 217, 268, 318, 369, 418 };
    const int keyX[] { 73, 123, 173, 225, 276, 327, 378, 428 };

    // Instrument buttons start with the default codes, one per track column at y 320.
    for (int t = 0; t < 8; ++t)
        rows.push_back ({ &*p.instrumentButtons[t], defaultCodes[t], { instrumentX[t], 320, 45, 20 }, true });
    for (int t = 0; t < 8; ++t)
        rows.push_back ({ &e.pitchSliders[t], "", { knobX[t], 354, 50, 50 }, true });
    for (int t = 0; t < 8; ++t)
        rows.push_back ({ &e.panSliders[t], "", { knobX[t], 404, 50, 50 }, true });

    rows.push_back ({ &e.hpfSlider, "", { 578, 354, 50, 50 }, true });
    rows.push_back ({ &e.lpfSlider, "", { 628, 354, 50, 50 }, true });
    rows.push_back ({ &e.reverbSlider, "", { 603, 404, 50, 50 }, true });
    rows.push_back ({ &e.masterSlider, "", { 596, 10, 65, 65 }, true });

    // The faders are 15 × 120 strips starting at y 150; the synthetic mouse-down at (7, 60)
    // further down lands inside them.
    for (int t = 0; t < 8; ++t)
        rows.push_back ({ &e.volumeSliders[t], "", { faderX[t], 150, 15, 120 }, true });
    // Load buttons are labelled with their track number, 1 to 8.
    for (int t = 0; t < 8; ++t)
        rows.push_back ({ &e.loadButtons[t], juce::String (t + 1), { loadX[t], 117, 30, 20 }, true });
    for (int t = 0; t < 8; ++t)
        rows.push_back ({ &e.muteButtons[t], "m", { muteX[t], 282, 24, 20 }, true });

    rows.push_back ({ &e.trackFxButtons[0], "3", { 478, 377, 24, 20 }, true });
    rows.push_back ({ &e.trackFxButtons[1], "4", { 514, 377, 24, 20 }, true });
    rows.push_back ({ &e.trackFxButtons[2], "5", { 478, 416, 24, 20 }, true });
    rows.push_back ({ &e.trackFxButtons[3], "6", { 514, 416, 24, 20 }, true });
    rows.push_back ({ &e.hpfButton, "", { 614, 360, 8, 8 }, true });
    rows.push_back ({ &e.lpfButton, "", { 664, 360, 8, 8 }, true });
    rows.push_back ({ &e.reverbButton, "", { 639, 410, 8, 8 }, true });

    for (int t = 0; t < 8; ++t)
        rows.push_back ({ &e.keyButtons[t], "", { keyX[t], 100, 8, 8 }, true });
    // The key name sits 10 px right of its key button and 4 px higher. Its text comes from the
    // processor's default key for that track through Menus::keyName.
    for (int t = 0; t < 8; ++t)
        rows.push_back ({ &*p.keyNameLabels[t], Menus::keyName (p.defaultKey[t]), { keyX[t] + 10, 96, 36, 16 }, true });

    // Save Kit, Save and Delete? share the slot at 593,230, and Delete and Cancel share 593,270.
    // Only one of each pair starts visible, which the kit states keep.
    rows.push_back ({ &e.saveKitButton, "Save Kit", { 593, 230, 70, 20 }, true });
    rows.push_back ({ &e.cancelButton, "Cancel", { 593, 270, 70, 20 }, false });
    rows.push_back ({ &e.saveButton, "Save", { 593, 230, 70, 20 }, false });
    rows.push_back ({ &e.factoryKitButton, "Factory Kit", { 593, 120, 70, 20 }, true });
    rows.push_back ({ &e.userKitButton, "User Kit", { 593, 160, 70, 20 }, true });
    rows.push_back ({ &*p.kitNameEditor, "", { 578, 195, 100, 20 }, false });
    rows.push_back ({ &e.deleteButton, "Delete", { 593, 270, 70, 20 }, true });
    rows.push_back ({ &e.confirmDeleteButton, "Delete?", { 593, 230, 70, 20 }, false });
    // The groove button and its panel come after all of the above, which they leave in place.
    rows.push_back ({ &e.grooveButton, "Grooves", { 470, 240, 70, 20 }, true });
    // The groove and notice panels cover much of the main panel; both start hidden.
    rows.push_back ({ &e.groovePanel, "", { 40, 95, 520, 218 }, false });
    rows.push_back ({ &e.noticePanel, "", { 40, 130, 520, 180 }, false });
    rows.push_back ({ &e.keyLayoutButton, "Keys: Kit", { 470, 210, 70, 20 }, true });

    // The window is a fixed 720 × 480. Scaling, shown later, is done by a transform, not by
    // resizing.
    EXPECT_EQ (e.getWidth(), 720);
    EXPECT_EQ (e.getHeight(), 480);
    EXPECT_FALSE (e.isResizable());
    // 18 labels + 8×3 instrument/pitch/pan + 4 knobs + 8×3 faders/load/mute + 4 track-fx + 3
    // switches + 8×2 key buttons/names + 8 kit controls = 101, plus the groove button, groove
    // panel, notice panel and key-layout button = 105.
    ASSERT_EQ (e.getNumChildComponents(), 106); // the 105 controls, then the (hidden) tooltip window on top
    ASSERT_EQ (rows.size(), 105u);
    EXPECT_EQ (e.getChildComponent (105), e.tooltips.get());
    EXPECT_FALSE (e.tooltips->isVisible());

    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto& row = rows[i];
        // The trace names the row, so a failing bounds check shows which control moved.
        SCOPED_TRACE ("row " + std::to_string (i) + " \"" + row.text.toStdString() + "\"");
        EXPECT_EQ (e.getChildComponent ((int) i), row.component);
        EXPECT_EQ (row.component->getBounds(), row.bounds);
        EXPECT_EQ (row.component->isVisible(), row.visible);

        // Labels must also be centred and unnamed. Buttons are checked only for their text;
        // sliders and panels only for place and visibility.
        if (auto* label = dynamic_cast<juce::Label*> (row.component))
        {
            EXPECT_EQ (label->getText(), row.text);
            EXPECT_EQ (label->getJustificationType(), juce::Justification::centred);
            EXPECT_EQ (label->getName(), "");
        }
        else if (auto* button = dynamic_cast<juce::Button*> (row.component))
        {
            EXPECT_EQ (button->getButtonText(), row.text);
        }
    }
}

// Colours come from findColour, so both colours set on the component and colours inherited from
// its look-and-feel count.
TEST_F (EditorTest, CaptionsAndButtonsHaveTheirFontsAndColours)
{
    auto& e = *editor;
    auto& p = *processor;

    struct Caption
    {
        juce::Label* label;
        float height;
        juce::Colour colour;
    };

    namespace C = juce::Colours;
    // Heights range from 9 for "Inst" to 14 for the two captions and the two displays. The 9 is
    // also the floor the long instrument names are held to at the end of the file.
    const Caption captions[] {
        { &e.trackNameCaption, 14, C::lime },
        { &e.drumKitCaption, 14, C::lime },
        { &e.hpfLabel, 10, C::grey },
        { &e.lpfLabel, 10, C::grey },
        { &e.revLabel, 10, C::grey },
        { &e.pitchLabel, 10, C::white },
        { &e.trackFxLabel, 10, C::white },
        { &e.instLabel, 9, C::lightgrey },
        { &e.keyLabel, 12, C::red },
        { &e.loadLabel, 12, C::white },
        { &e.panLabel, 10, C::white },
        { &e.volumeLabel, 12, C::white },
        { &e.muteLabel, 12, C::white },
        { &e.masterLabel, 12, C::lightgrey },
        { &e.drumKitsLabel, 12, C::lightgrey },
        { &e.fxLabel, 12, C::lightgrey },
        { &*p.trackNameLabel, 14, C::wheat },
        { &*p.kitNameLabel, 14, C::wheat },
    };

    for (const auto& c : captions)
    {
        SCOPED_TRACE (c.label->getText().toStdString());
        EXPECT_FLOAT_EQ (c.label->getFont().getHeight(), c.height);
        EXPECT_FALSE (c.label->getFont().isBold());
        EXPECT_EQ (c.label->findColour (juce::Label::textColourId), c.colour);
    }

    EXPECT_EQ (p.kitNameLabel->findColour (juce::Label::backgroundColourId), C::transparentBlack);
    EXPECT_EQ (p.kitNameEditor->findColour (juce::TextEditor::textColourId), C::grey);

    struct ButtonColour
    {
        juce::Button* button;
        int colourId;
        juce::Colour colour;
    };

    // Text buttons are checked by text colour; the three filter and reverb switches have no text,
    // so their "on" fill colour is checked instead.
    std::vector<ButtonColour> buttons {
        { &e.factoryKitButton, juce::TextButton::textColourOffId, C::lightgreen },
        { &e.userKitButton, juce::TextButton::textColourOffId, C::lightgreen },
        { &e.saveKitButton, juce::TextButton::textColourOffId, C::orange },
        { &e.saveButton, juce::TextButton::textColourOffId, C::orange },
        { &e.confirmDeleteButton, juce::TextButton::textColourOffId, C::red },
        { &e.deleteButton, juce::TextButton::textColourOffId, C::red },
        { &e.cancelButton, juce::TextButton::textColourOffId, C::white },
        { &e.hpfButton, juce::TextButton::buttonOnColourId, C::red },
        { &e.lpfButton, juce::TextButton::buttonOnColourId, C::red },
        { &e.reverbButton, juce::TextButton::buttonOnColourId, C::red },
    };

    // Mute and track-fx buttons are checked in both states: white while off, red while on.
    for (int t = 0; t < 8; ++t)
    {
        buttons.push_back ({ &*p.instrumentButtons[t], juce::TextButton::textColourOffId, C::wheat });
        buttons.push_back ({ &e.loadButtons[t], juce::TextButton::textColourOffId, C::orange });
        buttons.push_back ({ &e.muteButtons[t], juce::TextButton::textColourOffId, C::white });
        buttons.push_back ({ &e.muteButtons[t], juce::TextButton::textColourOnId, C::red });
    }

    for (auto& b : e.trackFxButtons)
    {
        buttons.push_back ({ &b, juce::TextButton::textColourOffId, C::white });
        buttons.push_back ({ &b, juce::TextButton::textColourOnId, C::red });
    }

    for (const auto& b : buttons)
        EXPECT_EQ (b.button->findColour (b.colourId), b.colour) << b.button->getButtonText();

    // Exactly the fifteen switches toggle when clicked.
    int toggling = 0;

    // Counts only direct children, so buttons inside the groove and notice panels are left out. 8
    // mute + 4 track-fx + hpf, lpf and reverb = 15; instrument, load, key and kit buttons do not
    // toggle.
    for (auto* child : e.getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child))
            toggling += button->getClickingTogglesState() ? 1 : 0;

    EXPECT_EQ (toggling, 15);
}

TEST_F (EditorTest, SlidersHaveTheirStylesRangesSkewsAndSuffixes)
{
    auto& e = *editor;

    // The middle value reveals a skew. A linear 50..22000 high-pass knob would read 11025 at half
    // travel; expecting 1000 means the range is skewed. Pitch at 0 and pan at 0.5 are linear.
    struct Expected
    {
        juce::Slider* slider;
        juce::Slider::SliderStyle style;
        double min, max, interval, middle; // middle: the value at half the knob's travel
        juce::String suffix;
        juce::Colour thumb;
    };

    namespace C = juce::Colours;
    // An interval of 0 means the filter and reverb knobs move continuously, while master, pan,
    // fader and pitch knobs snap to steps.
    std::vector<Expected> sliders {
        { &e.hpfSlider, juce::Slider::RotaryVerticalDrag, 50, 22000, 0, 1000, "", C::yellowgreen },
        { &e.lpfSlider, juce::Slider::RotaryVerticalDrag, 10, 10000, 0, 1000, "", C::yellowgreen },
        { &e.reverbSlider, juce::Slider::RotaryVerticalDrag, 0, 0.3, 0, 0.15, "", C::yellowgreen },
        { &e.masterSlider, juce::Slider::RotaryVerticalDrag, 0, 1.5, 0.01, 0.75, " Volume ", C::blueviolet },
    };

    for (int t = 0; t < 8; ++t)
    {
        sliders.push_back ({ &e.pitchSliders[t], juce::Slider::RotaryVerticalDrag, -6, 6, 1, 0, "", C::green });
        sliders.push_back ({ &e.panSliders[t], juce::Slider::RotaryVerticalDrag, 0, 1, 0.05, 0.5, "", C::grey });
        // Fader 1's suffix is " Volume" with no number, and the others carry their track number.
        // For example, t = 2 gives " Volume3".
        sliders.push_back ({ &e.volumeSliders[t], juce::Slider::LinearVertical, 0, 1, 0.01, 0.5,
                             t == 0 ? juce::String (" Volume") : " Volume" + juce::String (t + 1), C::blueviolet });
    }

    for (const auto& s : sliders)
    {
        SCOPED_TRACE (s.slider->getBounds().toString().toStdString());
        EXPECT_EQ (s.slider->getSliderStyle(), s.style);
        EXPECT_EQ (s.slider->getTextBoxPosition(), juce::Slider::NoTextBox);
        EXPECT_DOUBLE_EQ (s.slider->getMinimum(), s.min);
        EXPECT_DOUBLE_EQ (s.slider->getMaximum(), s.max);
        EXPECT_DOUBLE_EQ (s.slider->getInterval(), s.interval);
        EXPECT_NEAR (s.slider->proportionOfLengthToValue (0.5), s.middle, 1e-6);
        EXPECT_EQ (s.slider->getTextValueSuffix(), s.suffix);
        EXPECT_EQ (s.slider->findColour (juce::Slider::thumbColourId), s.thumb);
    }

    // The popup bubble shows the level in decibels, as the tooltip does, and the suffix while
    // the fader is dragged.
    EXPECT_EQ (e.volumeSliders[2].getTextFromValue (0.25), "-12.0 dB Volume3");
    // 20·log10(1.0) = 0 gives "0.0 dB". Master 0.7 gives 20·log10(0.7) ≈ -3.10, shown as "-3.1
    // dB". The fader at 0.25 above gives ≈ -12.04, shown as "-12.0 dB". The suffix is appended
    // after the unit.
    EXPECT_EQ (e.volumeSliders[0].getTextFromValue (1.0), "0.0 dB Volume");
    EXPECT_EQ (e.masterSlider.getTextFromValue (0.7), "-3.1 dB Volume ");

    auto& fader = e.volumeSliders[2];
    const auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    // A synthetic left-button press inside the fader, with the fader as both event and original
    // component. The bubble must be parented to the editor rather than placed on the desktop, and
    // mouseUp with the same event ends the drag.
    const juce::MouseEvent down (source, { 7.0f, 60.0f }, juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, 0.0f,
                                 0.0f, 0.0f, &fader, &fader, now, { 7.0f, 60.0f }, now, 1, false);
    fader.mouseDown (down);
    EXPECT_NE (fader.getCurrentPopupDisplay(), nullptr);
    EXPECT_EQ (fader.getCurrentPopupDisplay()->getParentComponent(), &e);
    fader.mouseUp (down);
}

// This test has no fixture, because the parameters must hold their values before any window
// exists. Only then does it show that the editor reads its first positions from them.
TEST (Editor, FirstValuesComeFromTheCurrentParameters)
{
    UserKitStore::settingsOptions().getDefaultFile().deleteFile();
    MultiOutSynth p;
    // Each id is chosen off its neighbour ("vol3", "pitch5", "pan8", "ismu2", "ef4") so an
    // off-by-one between parameter and control shows up.
    setParameter (p, "vol3", 0.25f);
    setParameter (p, "level", 1.2f);
    setParameter (p, "pitch5", -4.0f);
    setParameter (p, "pan8", 0.15f);
    setParameter (p, "high", 4000.0f);
    setParameter (p, "notch", 800.0f);
    setParameter (p, "reverb", 0.2f);
    setParameter (p, "ismu2", 1.0f);
    setParameter (p, "ef4", 1.0f);
    setParameter (p, "lpf", 1.0f);

    auto editor = openEditor (p);
    pump();
    auto& e = *editor;

    EXPECT_FLOAT_EQ ((float) e.volumeSliders[2].getValue(), 0.25f);
    // "vol1" was left alone, so fader 1 reads the value it starts with, 0.8, unlike fader 3.
    EXPECT_FLOAT_EQ ((float) e.volumeSliders[0].getValue(), 0.8f);
    EXPECT_FLOAT_EQ ((float) e.masterSlider.getValue(), 1.2f);
    EXPECT_EQ (e.pitchSliders[4].getValue(), -4.0);
    EXPECT_FLOAT_EQ ((float) e.panSliders[7].getValue(), 0.15f);
    EXPECT_FLOAT_EQ ((float) e.hpfSlider.getValue(), 4000.0f);
    EXPECT_FLOAT_EQ ((float) e.lpfSlider.getValue(), 800.0f);
    EXPECT_FLOAT_EQ ((float) e.reverbSlider.getValue(), 0.2f);

    // Each switch set on is paired with its neighbour still off. "ismu2" maps to mute button index
    // 1, and "ef4" to track-fx index 1, because the fx ids run ef3..ef6 over indices 0..3.
    const std::pair<juce::Button*, bool> toggles[] {
        { &e.muteButtons[1], true },
        { &e.muteButtons[0], false },
        { &e.trackFxButtons[1], true },
        { &e.trackFxButtons[0], false },
        { &e.lpfButton, true },
        { &e.hpfButton, false },
        { &e.reverbButton, false },
    };

    for (auto [button, on] : toggles)
        EXPECT_EQ (button->getToggleState(), on) << button->getBounds().toString();

    // The first values leave the fields as they were.
    EXPECT_FLOAT_EQ (p.params.volume[2].load(), 0.25f);
    EXPECT_EQ (p.params.pitch[4].load(), -4);
    EXPECT_TRUE (p.params.muteOn[1].load());
    // One attachment per bound control: 8 faders + 8 pitch + 8 pan + master, hpf, lpf, reverb
    // knobs = 28, plus 8 mute + 4 track-fx + 3 switches = 43. Closing the window must drop them
    // all.
    EXPECT_EQ (p.params.numAttachments(), 43);

    editor.reset();
    EXPECT_EQ (p.params.numAttachments(), 0);
}

//==============================================================================
TEST_F (EditorTest, ASliderChangeWritesOnlyItsOwnFieldAndTheMasterKeepsTheHostsValue)
{
    // The float fields are all filled with -1 and the pitch fields with 99 before each change. Any
    // field that changes other than the expected one exposes a control writing too widely.
    auto& e = *editor;
    auto& fields = processor->params;

    // Every float field and the pitch fields, with garbage that shows which ones a change rewrites.
    std::vector<std::atomic<float>*> floats { &fields.masterVolume, &fields.hpfAmount, &fields.lpfAmount, &fields.reverbAmount };

    for (int t = 0; t < 8; ++t)
    {
        floats.push_back (&fields.volume[t]);
        floats.push_back (&fields.pan[t]);
    }

    struct Case
    {
        juce::Slider* slider;
        double value;
        // A null field selects the pitch case, since pitch fields are ints and cannot sit in the
        // float list.
        std::atomic<float>* field; // null: the pitch field of track 4
    };

    const Case cases[] {
        { &e.panSliders[2], 0.25, &fields.pan[2] },
        { &e.volumeSliders[6], 0.5, &fields.volume[6] },
        { &e.pitchSliders[3], -2.0, nullptr },
        { &e.masterSlider, 0.5, &fields.masterVolume },
        { &e.hpfSlider, 5000.0, &fields.hpfAmount },
        { &e.lpfSlider, 300.0, &fields.lpfAmount },
        { &e.reverbSlider, 0.1, &fields.reverbAmount },
    };

    // Refilling inside the loop matters: otherwise a field written by an earlier case would still
    // hold its value and hide a stray write.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.slider->getBounds().toString().toStdString());

        for (auto* field : floats)
            field->store (-1.0f);

        for (auto& pitch : fields.pitch)
            pitch.store (99);

        // sendNotificationSync runs the slider's listeners and attachment before setValue returns,
        // so the fields can be read at once.
        c.slider->setValue (c.value, juce::sendNotificationSync);

        for (auto* field : floats)
            EXPECT_FLOAT_EQ (field->load(), field == c.field ? (float) c.value : -1.0f);

        for (int t = 0; t < 8; ++t)
            EXPECT_EQ (fields.pitch[t].load(), c.field == nullptr && t == 3 ? -2 : 99);
    }

    // Slider index 2 is parameter "pan3": the pan knob's value also reached its parameter.
    EXPECT_FLOAT_EQ (parameterValue (*processor, "pan3"), 0.25f);

    // The host's level reaches the audio whole, though the knob shows it in steps of 0.01.
    setParameter (*processor, "level", 0.555f);
    // The knob's interval of 0.01 turns 0.555 into 0.56 on screen, yet the field equals the
    // parameter, about 0.555. So the master field is taken from the parameter, not from the
    // rounded knob.
    EXPECT_NEAR (e.masterSlider.getValue(), 0.56, 1.0e-9);
    EXPECT_FLOAT_EQ (fields.masterVolume.load(), parameterValue (*processor, "level"));
    EXPECT_NEAR (fields.masterVolume.load(), 0.555f, 1.0e-4f);
}

TEST_F (EditorTest, PitchKnobStoresWholeSemitonesAndAutomationReachesTheFields)
{
    auto& e = *editor;
    auto& fields = processor->params;

    // The interval of 1 snaps -2.6 to -3, and the int field stores that same whole number.
    e.pitchSliders[3].setValue (-2.6, juce::sendNotificationSync);
    EXPECT_EQ (e.pitchSliders[3].getValue(), -3.0);
    EXPECT_EQ (fields.pitch[3].load(), -3);

    // Host automation moves fader 3 through its attachment, and the editor copies it on.
    fields.volume[2].store (-1.0f);
    // The field was set to -1 first, so reading 0.3 proves the automation path rewrote it through
    // the attachment and editor.
    setParameter (*processor, "vol3", 0.3f);
    EXPECT_FLOAT_EQ ((float) e.volumeSliders[2].getValue(), 0.3f);
    EXPECT_FLOAT_EQ (fields.volume[2].load(), 0.3f);
}

// Each switch is clicked on and then off. Every other field must keep the value it had before, so
// a switch that wrote a neighbour's field fails here.
TEST_F (EditorTest, EachSwitchWritesItsOwnFieldAndParameter)
{
    auto& e = *editor;
    auto& fields = processor->params;

    struct Case
    {
        juce::Button* button;
        std::atomic<bool>* field;
        const char* parameter;
    };

    std::vector<Case> cases {
        { &e.hpfButton, &fields.hpfOn, "hpf" },
        { &e.lpfButton, &fields.lpfOn, "lpf" },
        { &e.reverbButton, &fields.reverbOn, "rev" },
    };
    const char* const muteIds[] { "ismu1", "ismu2", "ismu3", "ismu4", "ismu5", "ismu6", "ismu7", "ismu8" };
    const char* const fxIds[] { "ef3", "ef4", "ef5", "ef6" };

    for (int t = 0; t < 8; ++t)
        cases.push_back ({ &e.muteButtons[t], &fields.muteOn[t], muteIds[t] });

    for (int i = 0; i < 4; ++i)
        cases.push_back ({ &e.trackFxButtons[i], &fields.trackFxOn[i], fxIds[i] });

    // Snapshots every switch field in case order, so one comparison covers all fifteen.
    auto allFields = [&] {
        std::vector<bool> values;

        for (const auto& c : cases)
            values.push_back (c.field->load());

        return values;
    };

    for (size_t i = 0; i < cases.size(); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (c.parameter);
        auto expected = allFields();

        click (*c.button);
        expected[i] = true;
        EXPECT_TRUE (c.button->getToggleState());
        EXPECT_EQ (allFields(), expected);
        // Switch parameters are bools, so on reads 1 and off reads 0 through parameterValue.
        EXPECT_EQ (parameterValue (*processor, c.parameter), 1.0f);

        click (*c.button);
        expected[i] = false;
        EXPECT_EQ (allFields(), expected);
        EXPECT_EQ (parameterValue (*processor, c.parameter), 0.0f);
    }

    // Without the bindings, the editor's own callbacks still keep the fields current.
    processor->params.detachControls();

    // Every switch ended off in the loop above, so one click turns each field on. Because the
    // bindings are gone, the parameter stays at 0, which shows the field was written by the
    // editor's callback alone.
    for (size_t i = 0; i < cases.size(); ++i)
    {
        click (*cases[i].button);
        EXPECT_TRUE (cases[i].field->load()) << cases[i].parameter;
        EXPECT_EQ (parameterValue (*processor, cases[i].parameter), 0.0f) << cases[i].parameter;
    }

    // Faders too keep writing their field once detached.
    e.volumeSliders[5].setValue (0.4, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (fields.volume[5].load(), 0.4f);
}

// Setting kitKey[1] alone is not enough; updateReader2 must run to carry it into trackKey[1],
// which the audition key is read from.
TEST_F (EditorTest, AuditionQueuesANoteOnForTheTracksKeyThatTheNextBlockPlays)
{
    auto& p = *processor;
    p.kitKey[1] = 50;
    p.updateReader2();
    ASSERT_EQ (p.trackKey[1].load(), 50);

    // The audition goes into keyboardState as a note-on on channel 1 at velocity 25 for the
    // track's key.
    click (*p.instrumentButtons[1]);

    juce::MidiBuffer queued;
    // Passing true injects the queued audition, which drains it. That is why the first render
    // below gets no note.
    p.keyboardState.processNextMidiBuffer (queued, 0, 512, true);
    ASSERT_EQ (queued.getNumEvents(), 1);
    const auto message = (*queued.begin()).getMessage();
    EXPECT_TRUE (message.isNoteOn());
    EXPECT_EQ (message.getChannel(), 1);
    EXPECT_EQ (message.getNoteNumber(), 50);
    EXPECT_EQ (message.getVelocity(), 25);

    // And through the render: silence until the click, sound in the block after it.
    p.prepareToPlay (44100.0, 512);
    juce::AudioBuffer<float> audio (2, 512);
    juce::MidiBuffer midi;
    audio.clear();
    // This block is silent because the earlier note-on was drained into `queued`, not into the
    // block's MIDI.
    p.processBlock (audio, midi);
    EXPECT_EQ (audio.getMagnitude (0, 512), 0.0f);

    // A new audition is queued, and the next processBlock picks it up through keyboardState and
    // plays it.
    click (*p.instrumentButtons[1]);
    audio.clear();
    p.processBlock (audio, midi);
    EXPECT_GT (audio.getMagnitude (0, 512), 0.01f);
    p.releaseResources();
}

TEST_F (EditorTest, LoadAndKeyButtonsOpenTheirTracksMenus)
{
    // Each load and key button must open the shared menu and record its 1-based track before the
    // menu shows; for example, loadButtons[4] leaves instrumentMenuTrack at 5.
    for (int t = 0; t < 8; ++t)
    {
        shownMenus.clear();
        click (editor->loadButtons[t]);
        ASSERT_EQ (shownMenus.size(), 1u);
        EXPECT_EQ (shownMenus[0], &processor->instrumentMenu);
        EXPECT_EQ (processor->instrumentMenuTrack, t + 1);

        shownMenus.clear();
        click (editor->keyButtons[t]);
        ASSERT_EQ (shownMenus.size(), 1u);
        EXPECT_EQ (shownMenus[0], &processor->keyMenu);
        EXPECT_EQ (processor->keyMenuTrack, t + 1);
    }
}

//==============================================================================
TEST_F (EditorTest, SaveKitThenCancelStoresNothingAndTheEntryIsClearedNextTime)
{
    // Cancel throws away the typed name, stores nothing, and the next Save Kit starts with an
    // empty entry. Naming shows no menu at any point.
    auto& e = *editor;
    ASSERT_EQ (kitSection (e, *processor), KitSection::idle);

    click (e.saveKitButton);
    EXPECT_EQ (kitSection (e, *processor), KitSection::naming);
    processor->kitNameEditor->setText ("Half typed", true);

    click (e.cancelButton);
    EXPECT_EQ (kitSection (e, *processor), KitSection::idle);
    EXPECT_TRUE (storedKitNames (*processor).isEmpty());

    click (e.saveKitButton);
    EXPECT_EQ (kitSection (e, *processor), KitSection::naming);
    EXPECT_EQ (processor->kitNameEditor->getText(), "");
    EXPECT_TRUE (shownMenus.empty());
}

TEST_F (EditorTest, SavedKitIsStoredOnceAndRecalledFromUserKit)
{
    auto& e = *editor;
    auto& p = *processor;

    // A successful save adds nothing to the notice panel, unlike the refused save in the next
    // test.
    saveKitNamed ("Roda");
    EXPECT_EQ (kitSection (e, p), KitSection::idle);
    EXPECT_EQ (storedKitNames (p), juce::StringArray ("Roda"));
    EXPECT_TRUE (messages().isEmpty()) << messages().joinIntoString ("\n");

    // The entry shows the name of the last save until "Save Kit" clears it.
    EXPECT_EQ (p.kitNameEditor->getText(), "Roda");

    menuAnswer = 2; // "Samba"
    click (e.factoryKitButton);
    EXPECT_EQ (p.kitNameLabel->getText(), "Samba");
    EXPECT_EQ (kitSection (e, p), KitSection::idle);

    // User-kit menu id 1 is the first stored kit. Recalling it restores the name and the default
    // codes it was saved with, after "Samba" had replaced them.
    menuAnswer = 1;
    shownMenus.clear();
    click (e.userKitButton);
    ASSERT_EQ (shownMenus.size(), 1u);
    EXPECT_EQ (shownMenus[0], &p.userKitMenu);
    EXPECT_EQ (p.kitNameLabel->getText(), "Roda");

    for (int t = 0; t < 8; ++t)
        EXPECT_EQ (p.instrumentButtons[t]->getButtonText(), defaultCodes[t]);
}

// Ten saves fill the store. The eleventh is refused with a "Delete a kit" notice, and the area
// still returns to idle. Nothing is replaced: the tenth entry is still "Kit 10".
TEST_F (EditorTest, AFullStoreRefusesTheSaveWithAMessageAndReturnsToIdle)
{
    for (int i = 1; i <= 10; ++i)
        saveKitNamed ("Kit " + juce::String (i));

    ASSERT_EQ (storedKitNames (*processor).size(), 10);
    ASSERT_TRUE (messages().isEmpty()) << messages().joinIntoString ("\n");

    saveKitNamed ("One too many");
    ASSERT_EQ (messages().size(), 1);
    EXPECT_TRUE (messages()[0].contains ("Delete a kit")) << messages()[0];
    EXPECT_TRUE (editor->noticePanel.isVisible());
    EXPECT_EQ (kitSection (*editor, *processor), KitSection::idle);

    const auto names = storedKitNames (*processor);
    EXPECT_EQ (names.size(), 10);
    EXPECT_EQ (names[9], "Kit 10");
}

TEST_F (EditorTest, DeleteWithNoStoredKitShowsNoMenuAndStaysIdle)
{
    // An empty store leaves nothing to offer, so no menu opens and the area stays idle.
    click (editor->deleteButton);
    EXPECT_TRUE (shownMenus.empty());
    EXPECT_EQ (kitSection (*editor, *processor), KitSection::idle);
}

TEST_F (EditorTest, DeleteOffersTheStoredKitsAndConfirmsBeforeReturningToIdle)
{
    auto& e = *editor;
    auto& p = *processor;
    saveKitNamed ("First");
    saveKitNamed ("Second");
    ASSERT_EQ (storedKitNames (p), juce::StringArray ("First", "Second"));

    // Dismissing the menu deletes nothing but still asks for confirmation; Cancel leaves it.
    menuAnswer = 0;
    // A dismissed menu, answered 0, still reaches deleteConfirm with both kits kept; Cancel then
    // returns to idle.
    click (e.deleteButton);
    EXPECT_EQ (kitSection (e, p), KitSection::deleteConfirm);
    EXPECT_EQ (storedKitNames (p), juce::StringArray ("First", "Second"));
    click (e.cancelButton);
    EXPECT_EQ (kitSection (e, p), KitSection::idle);

    menuAnswer = 1;
    shownMenus.clear();
    click (e.deleteButton);
    ASSERT_EQ (shownMenus.size(), 1u);
    EXPECT_EQ (shownMenus[0], &p.userKitMenu);
    EXPECT_EQ (kitSection (e, p), KitSection::deleteConfirm);
    // Choosing id 1 removes "First" as soon as it is chosen, while the area still asks for
    // confirmation. Confirming then only returns to idle.
    EXPECT_EQ (storedKitNames (p), juce::StringArray ("Second"));

    click (e.confirmDeleteButton);
    EXPECT_EQ (kitSection (e, p), KitSection::idle);
    EXPECT_EQ (storedKitNames (p), juce::StringArray ("Second"));
}

TEST_F (EditorTest, ReopenedWindowKeepsKitAndInstrumentsAndStartsIdle)
{
    auto& p = *processor;
    // A saved kit and a factory kit make the state non-default, so a reopened window has something
    // to keep.
    saveKitNamed ("Kept");

    menuAnswer = 5; // "Batucada"
    click (editor->factoryKitButton);
    const auto kitName = p.kitNameLabel->getText();
    juce::StringArray codes;

    for (auto& b : p.instrumentButtons)
        codes.add (b->getButtonText());

    ASSERT_EQ (kitName, "Batucada");

    // Close in each of the two non-idle states.
    for (auto leaveIn : { &Editor::saveKitButton, &Editor::deleteButton })
    {
        // Pointer-to-member access clicks Save Kit (into naming) and then Delete (into
        // deleteConfirm). The window is closed in each non-idle state in turn.
        click ((*editor).*leaveIn);
        ASSERT_NE (kitSection (*editor, p), KitSection::idle);
        editor.reset();

        // Closing unparents every component the processor owns, which outlive the window.
        EXPECT_EQ (p.getActiveEditor(), nullptr);
        EXPECT_EQ (p.kitNameLabel->getParentComponent(), nullptr);
        EXPECT_EQ (p.trackNameLabel->getParentComponent(), nullptr);
        EXPECT_EQ (p.kitNameEditor->getParentComponent(), nullptr);

        for (auto& b : p.instrumentButtons)
            EXPECT_EQ (b->getParentComponent(), nullptr);

        // Auditioning needs no window.
        click (*p.instrumentButtons[6]);
        EXPECT_TRUE (p.keyboardState.isNoteOn (1, p.trackKey[6].load()));
        // Clears the note so the next round's isNoteOn check starts from silence.
        p.keyboardState.allNotesOff (1);

        // The reopened window reparents the processor's components and starts idle, whatever state
        // the last window was in.
        editor = openEditor (p);
        pump();
        EXPECT_EQ (kitSection (*editor, p), KitSection::idle);
        EXPECT_EQ (p.kitNameLabel->getText(), kitName);
        EXPECT_EQ (p.kitNameLabel->getParentComponent(), editor.get());

        for (int t = 0; t < 8; ++t)
        {
            EXPECT_EQ (p.instrumentButtons[t]->getButtonText(), codes[t]);
            EXPECT_EQ (p.instrumentButtons[t]->getParentComponent(), editor.get());
        }
    }

    EXPECT_EQ (editor->getNumChildComponents(), 106); // the 101 of the window, the groove button and its panel, the notice panel, the key layout button, the tooltip window
}

//==============================================================================
TEST (EditorPicture, HasThePanelGeometry)
{
    // The background picture is built into the binary. It must match the window's 720 × 480 and be
    // fully opaque, so nothing behind the window shows through.
    const auto picture = juce::ImageCache::getFromMemory (resource_Images_sambabackpan_png,
                                                          resource_Images_sambabackpan_png_size);
    ASSERT_TRUE (picture.isValid());
    ASSERT_EQ (picture.getWidth(), 720);
    ASSERT_EQ (picture.getHeight(), 480);

    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 720; ++x)
            ASSERT_EQ (picture.getPixelAt (x, y).getAlpha(), 255) << x << ", " << y;

    // Each probe allows a per-channel tolerance of 4 on the panel outlines and display box, 8 on
    // the darker column and knob-row fills, and 16 on the black field.
    struct Probe
    {
        int x, y;
        juce::Colour colour;
        int tolerance;
        const char* what;
    };

    // Adjacent probes at x 38 and 39 both expect the outline, which pins the panel's left edge as
    // at least two pixels wide.
    const juce::Colour outline (118, 118, 118), display (36, 36, 36), olive (16, 16, 0), knobRow (16, 16, 6);
    const Probe probes[] {
        { 38, 200, outline, 4, "main panel, left edge" },
        { 39, 200, outline, 4, "main panel, left edge" },
        { 561, 200, outline, 4, "main panel, right edge" },
        { 300, 93, outline, 4, "main panel, top edge" },
        { 300, 315, outline, 4, "main panel, bottom edge" },
        { 571, 200, outline, 4, "right panel, left edge" },
        { 685, 200, outline, 4, "right panel, right edge" },
        { 628, 317, outline, 4, "right panel, bottom edge" },
        { 38, 400, outline, 4, "bottom panel, left edge" },
        { 300, 459, outline, 4, "bottom panel, bottom edge" },
        { 560, 400, outline, 4, "bottom panel, right edge" },
        { 375, 46, display, 4, "display box, left edge" },
        { 470, 7, display, 4, "display box, top edge" },
        { 563, 60, display, 4, "display box, right edge" },
        { 60, 240, olive, 8, "column 1" },
        { 430, 300, olive, 8, "column 8" },
        { 48, 352, knobRow, 8, "pitch knob row" },
        { 455, 449, knobRow, 8, "pan knob row" },
        { 30, 300, juce::Colours::black, 16, "field" },
        { 640, 470, juce::Colours::black, 16, "field" },
    };

    for (const auto& probe : probes)
    {
        const auto c = picture.getPixelAt (probe.x, probe.y);
        EXPECT_LE (std::abs (c.getRed() - probe.colour.getRed()), probe.tolerance) << probe.what;
        EXPECT_LE (std::abs (c.getGreen() - probe.colour.getGreen()), probe.tolerance) << probe.what;
        EXPECT_LE (std::abs (c.getBlue() - probe.colour.getBlue()), probe.tolerance) << probe.what;
    }

    // Wood: brown (red over green over blue) across both cheeks, from top to bottom.
    for (int x : { 0, 5, 10, 16, 703, 710, 719 })
    {
        // The rows chosen run from near the top (3) to near the bottom (477) on both wooden
        // cheeks.
        for (int y : { 3, 120, 250, 477 })
        {
            const auto c = picture.getPixelAt (x, y);
            EXPECT_GT (c.getRed(), c.getGreen()) << x << ", " << y;
            EXPECT_GT (c.getGreen(), c.getBlue()) << x << ", " << y;
        }
    }

    // The title artwork is drawn in its corner, and nowhere is the window left blank.
    int bright = 0;

    // The title region is 294 × 70 = 20580 pixels. More than 1000 of them brighter than half is
    // taken as artwork being there.
    for (int y = 14; y <= 83; ++y)
        for (int x = 51; x <= 344; ++x)
            bright += picture.getPixelAt (x, y).getBrightness() > 0.5f ? 1 : 0;

    EXPECT_GT (bright, 1000);
}

// includeChildren is true, so the snapshot holds what the window paints, picture and controls
// together, at scale 1.
TEST_F (EditorTest, SnapshotShowsThePictureUnderTheControls)
{
    pump();
    const auto snapshot = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    ASSERT_EQ (snapshot.getWidth(), 720);
    ASSERT_EQ (snapshot.getHeight(), 480);

    // Where no control lies, the window shows the picture itself.
    for (auto [x, y] : { std::pair { 38, 200 }, std::pair { 10, 240 }, std::pair { 700, 30 }, std::pair { 200, 40 } })
        EXPECT_EQ (snapshot.getPixelAt (x, y), editor->backgroundImage.getPixelAt (x, y)) << x << ", " << y;

    // The kit label is drawn over the display box.
    int labelInk = 0;

    // The region is kitNameLabel's bounds, 447..546 × 20..39. More than 20 bright pixels means its
    // text ("Samba Lento" at start) is drawn above the picture.
    for (int y = 20; y < 40; ++y)
        for (int x = 447; x < 547; ++x)
            labelInk += snapshot.getPixelAt (x, y).getBrightness() > 0.5f ? 1 : 0;

    EXPECT_GT (labelInk, 20);

    // VORNALTO_WRITE_SNAPSHOT=1 refreshes the README's picture; otherwise it goes to a temporary file.
    const auto refresh = std::getenv ("VORNALTO_WRITE_SNAPSHOT") != nullptr;
    // A TemporaryFile deletes its file when it goes out of scope, so an ordinary run leaves
    // nothing behind.
    const juce::TemporaryFile temporary (".png");
    const auto file = refresh ? juce::File (VORNALTO_SOURCE_DIR).getChildFile ("docs/editor.png") : temporary.getFile();
    // The docs folder may not exist yet. The old file is deleted because a FileOutputStream opened
    // on an existing file writes after its end.
    file.getParentDirectory().createDirectory();
    file.deleteFile();

    {
        // The inner scope closes and flushes the stream before the file's size is read and the
        // file is reloaded.
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (snapshot, out));
    }

    EXPECT_GT (file.getSize(), 20000);
    const auto reread = juce::ImageFileFormat::loadFrom (file);
    ASSERT_TRUE (reread.isValid());
    EXPECT_EQ (reread.getBounds(), snapshot.getBounds());
}

//==============================================================================
namespace
{
// Builds a click-count-1 event at `at` with c as both the event and original component, using the
// same time for the event and the press.
juce::MouseEvent mouseEventOn (juce::Component& c, juce::Point<float> at, juce::ModifierKeys mods)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), at, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, at, now, 1, false };
}

// How much a picture changes from pixel to pixel in a region: a blurred picture changes less.
double detail (const juce::Image& image, juce::Rectangle<int> area)
{
    // Sums the brightness change between each pixel and its left neighbour, then averages over the
    // area. For example, a row of black then white in a 2-wide area adds 1.0, which divides to 0.5
    // per row.
    double sum = 0.0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX() + 1; x < area.getRight(); ++x)
            sum += std::abs (image.getPixelAt (x, y).getBrightness() - image.getPixelAt (x - 1, y).getBrightness());

    return sum / area.getWidth() / area.getHeight();
}
} // namespace

TEST_F (EditorTest, TooltipsSayWhatEachControlIsSetTo)
{
    auto& e = *editor;
    auto& p = *processor;
    const juce::String dash (juce::CharPointer_UTF8 (" \xe2\x80\x94 "));

    // tooltipFor and the tooltip window's getTipFor agree, so the window shows exactly what the
    // editor composes.
    EXPECT_EQ (e.tooltipFor (*p.instrumentButtons[0]), "Surdo" + dash + "C1 (36)");
    EXPECT_EQ (e.tooltips->getTipFor (*p.instrumentButtons[0]), "Surdo" + dash + "C1 (36)");
    EXPECT_EQ (e.tooltipFor (e.keyButtons[0]), "Key of track 1: C1 (36)");

    // They follow the track: another key from the key menu, another instrument from its menu.
    menuAnswer = 44 - 34; // "G#1"
    // Key menu ids are note − 34 here, so id 10 picks note 44. Track 1's tooltip and key button
    // both follow the new key.
    click (e.keyButtons[0]);
    // Track 6's tooltip shows the full name for the code and keeps track 6's own key, A2 (45).
    menuAnswer = InstrumentCatalogue::findByCode ("Atabaq")->menuId;
    click (e.loadButtons[5]);
    EXPECT_EQ (e.tooltipFor (*p.instrumentButtons[0]), "Surdo" + dash + "G#1 (44)");
    EXPECT_EQ (e.tooltipFor (e.keyButtons[0]), "Key of track 1: G#1 (44)");
    EXPECT_EQ (e.tooltipFor (*p.instrumentButtons[5]), "Atabaque" + dash + "A2 (45)");

    // Knobs and faders: the value with its unit.
    const struct
    {
        // Covers sign and plural for pitch; pan as a percentage away from centre ((0.5 − 0.25) ×
        // 200 = 50 % left); decibels for level and reverb; and Hz switching to kHz, with 10000
        // shown as "10.0 kHz".
        juce::Slider* slider;
        double value;
        const char* tip;
    } knobs[] {
        { &e.pitchSliders[2], 2.0, "Pitch: +2 semitones" },
        { &e.pitchSliders[3], -1.0, "Pitch: -1 semitone" },
        { &e.panSliders[0], 0.25, "Pan: 50 % left" },
        { &e.panSliders[1], 0.5, "Pan: Centre" },
        { &e.panSliders[7], 1.0, "Pan: 100 % right" },
        { &e.volumeSliders[4], 0.5, "Volume: -6.0 dB" },
        { &e.masterSlider, 1.5, "Master: +3.5 dB" },
        { &e.hpfSlider, 1000.0, "High-pass: 1000 Hz" },
        { &e.lpfSlider, 10000.0, "Low-pass: 10.0 kHz" },
        { &e.reverbSlider, 0.1, "Reverb: -20.0 dB" },
    };

    for (const auto& k : knobs)
    {
        k.slider->setValue (k.value, juce::sendNotificationSync);
        EXPECT_EQ (e.tooltipFor (*k.slider), k.tip);
    }

    // Every control of the window (and of its groove panel) has something to say.
    auto controls = e.getChildren();
    // Groove-panel children are added because the panel's own controls need tooltips too; its drag
    // handle is checked by its exact text.
    controls.addArray (e.groovePanel.getChildren());
    EXPECT_EQ (e.tooltipFor (e.groovePanel.dragHandle), "Drag the chosen groove into your host as MIDI");

    // Only buttons, sliders and text editors need a tooltip; labels and panels are left out.
    for (auto* child : controls)
    {
        if (dynamic_cast<juce::Button*> (child) != nullptr || dynamic_cast<juce::Slider*> (child) != nullptr
            || dynamic_cast<juce::TextEditor*> (child) != nullptr)
        {
            EXPECT_TRUE (e.tooltipFor (*child).isNotEmpty()) << child->getBounds().toString();
        }
    }

    // The knobs show their value in the same words while they are dragged.
    EXPECT_EQ (e.pitchSliders[0].getTextFromValue (3.0), "+3 semitones");
    // The drag readout uses the tooltip's wording without its "Pan:" or "Pitch:" prefix. Faders
    // and master keep their suffix after the dB value.
    EXPECT_EQ (e.panSliders[0].getTextFromValue (0.0), "100 % left");
    EXPECT_EQ (e.hpfSlider.getTextFromValue (50.0), "50 Hz");

    EXPECT_EQ (e.volumeSliders[1].getTextFromValue (0.5), "-6.0 dB Volume2");
    EXPECT_EQ (e.masterSlider.getTextFromValue (1.5), "+3.5 dB Volume ");

    // One readout at a time: while a control shows its value, its tooltip says nothing.
    for (auto* knob : { &e.pitchSliders[6], &e.panSliders[6], &e.hpfSlider, &e.lpfSlider, &e.reverbSlider, &e.masterSlider, &e.volumeSliders[1] })
    {
        // The press at (7, 25) falls inside each knob and fader. Before the press the tooltip has
        // text; while the popup shows it is empty, and mouseUp ends the drag.
        const auto down = mouseEventOn (*knob, { 7.0f, 25.0f }, juce::ModifierKeys::leftButtonModifier);
        EXPECT_TRUE (e.tooltips->getTipFor (*knob).isNotEmpty());
        knob->mouseDown (down);
        EXPECT_NE (knob->getCurrentPopupDisplay(), nullptr) << knob->getBounds().toString();
        EXPECT_TRUE (e.tooltips->getTipFor (*knob).isEmpty()) << knob->getBounds().toString();
        knob->mouseUp (down);
    }
}

TEST_F (EditorTest, TrackNameShowsTheTrackLastClickedOrHeard)
{
    auto& e = *editor;
    auto& p = *processor;
    // The display starts empty and shows the full instrument name of whichever track was last
    // auditioned, muted, loaded, turned or renamed by a kit.
    EXPECT_EQ (p.trackNameLabel->getText(), "");

    click (*p.instrumentButtons[5]); // audition
    EXPECT_EQ (p.trackNameLabel->getText(), "Shaker");

    // Mute button 3 is track 4, whose code "PanL" shows as its full name "PandeiroLow".
    click (e.muteButtons[3]);
    EXPECT_EQ (p.trackNameLabel->getText(), "PandeiroLow");

    menuAnswer = InstrumentCatalogue::findByCode ("Choc")->menuId;
    click (e.loadButtons[1]); // named before the menu, and again with the new instrument
    EXPECT_EQ (p.trackNameLabel->getText(), "Chocalho");

    // Pressing pitch knob 6, which is track 7, names the track without changing the knob's value.
    const auto down = mouseEventOn (e.pitchSliders[6], { 25.0f, 25.0f }, juce::ModifierKeys::leftButtonModifier);
    e.pitchSliders[6].mouseDown (down);
    e.pitchSliders[6].mouseUp (down);
    EXPECT_EQ (p.trackNameLabel->getText(), "Cuica1");

    // A kit that gives the track another instrument renames it.
    menuAnswer = 5; // "Batucada": track 7 plays Cuica1 there too; "Afro" gives it Ago3
    // Kit 5 keeps Cuica1 on track 7, so the name is unchanged. Kit 10 puts another instrument
    // there, and the display follows.
    click (e.factoryKitButton);
    EXPECT_EQ (p.trackNameLabel->getText(), "Cuica1");
    menuAnswer = 10;
    click (e.factoryKitButton);
    EXPECT_EQ (p.trackNameLabel->getText(), "Agogo3");

    // The display outlives the window, like the kit name.
    editor.reset();
    // The label is owned by the processor, so a new window shows its text unchanged.
    editor = openEditor (p);
    EXPECT_EQ (p.trackNameLabel->getText(), "Agogo3");
}

TEST_F (EditorTest, ScalesAsOnePictureSharpAtEverySizeAndRemembersIt)
{
    // A stored kit lets the end of the test check that saving the scale leaves the kits alone.
    saveKitNamed ("Kept");
    // (300, 470) lies below the lowest control, on bare background.
    const auto rightClick = mouseEventOn (*editor, { 300.0f, 470.0f }, juce::ModifierKeys::rightButtonModifier);

    // The menu's ids are the percentages themselves. The run ends at 100 so the settings file is
    // left at 100 for the checks after the loop.
    for (const int percent : { 125, 150, 200, 100 })
    {
        SCOPED_TRACE (percent);
        shownMenus.clear();
        menuAnswer = percent;
        editor->mouseDown (rightClick);
        ASSERT_EQ (shownMenus.size(), 1u);
        EXPECT_EQ (editor->getUserScale(), percent);

        // One transform: the window's own coordinates stay, its place in the host grows, as far
        // as the screen's usable area has room (the test display is 1280 × 1024: 200 % does not fit).
        const auto f = (float) percent / 100.0f;
        // The window keeps its 720 × 480 local size at every scale; only its bounds in the parent
        // grow.
        EXPECT_EQ (editor->getWidth(), 720);
        EXPECT_EQ (editor->getHeight(), 480);
        const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
        const auto place = editor->getBoundsInParent();

        // A 64 px margin decides fitting. At 200 % the window would be 1440 wide, more than 1280 −
        // 64, so it must instead be larger than 720 and inside the usable area.
        if (720 * f <= (float) area.getWidth() - 64 && 480 * f <= (float) area.getHeight() - 64)
            EXPECT_EQ (place, juce::Rectangle<int> (0, 0, juce::roundToInt (720 * f), juce::roundToInt (480 * f)));
        else
            EXPECT_TRUE (place.getWidth() > 720 && area.withZeroOrigin().contains (place)) << place.toString();

        EXPECT_EQ (editor->saveKitButton.getBounds(), juce::Rectangle<int> (593, 230, 70, 20));

        // Remembered: the next window, of this instance or another, opens at this size.
        EXPECT_EQ (processor->getWindowScale(), percent);
        {
            // A second processor reads the scale from the shared settings file, so its window
            // opens at the same percentage and the same place.
            MultiOutSynth other;
            std::unique_ptr<Editor> second (dynamic_cast<Editor*> (other.createEditorIfNeeded()));
            EXPECT_EQ (second->getUserScale(), percent);
            EXPECT_EQ (second->getBoundsInParent(), place);
        }

        // Drawn at the size shown: the background has the detail of the picture drawn at that
        // size, not of the 720 × 480 one stretched.
        const auto shown = editor->createComponentSnapshot (editor->getLocalBounds(), true, f);
        // At 125 % the wooden strip is roundToInt(26.25) = 26 px wide; at 200 % it is 42.
        ASSERT_EQ (shown.getWidth(), juce::roundToInt (720 * f));
        const auto wood = juce::Rectangle<int> (0, 0, juce::roundToInt (21 * f), shown.getHeight());

        // The picture drawn at the larger size must show over 1.25 times the pixel-to-pixel change
        // of the 720 × 480 picture rescaled. At 100 % the two would be the same, so that case is
        // skipped.
        if (percent > 100)
        {
            const auto stretched = editor->backgroundImage.rescaled (shown.getWidth(), shown.getHeight(), juce::Graphics::highResamplingQuality);
            EXPECT_GT (detail (shown, wood), 1.25 * detail (stretched, wood));
        }

        // The snapshot's wood must match BackgroundPicture drawn directly at f. Fewer than 1 % of
        // pixels may differ by more than 0.02 in brightness; at 200 % that is under 42 × 960 / 100
        // = 403 pixels.
        const auto drawn = BackgroundPicture::draw (f);
        int differing = 0;

        for (int y = wood.getY(); y < wood.getBottom(); ++y)
            for (int x = wood.getX(); x < wood.getRight(); ++x)
                differing += std::abs (shown.getPixelAt (x, y).getBrightness() - drawn.getPixelAt (x, y).getBrightness()) > 0.02f ? 1 : 0;

        EXPECT_LT (differing, wood.getWidth() * wood.getHeight() / 100);
    }

    // The size lives in the settings file beside the kits, and leaves them alone.
    EXPECT_EQ (storedKitNames (*processor), juce::StringArray ({ "Kept" }));
    // The settings file is read back directly: the scale key holds the last choice, 100, and the
    // first kit slot still holds "Kept".
    juce::PropertiesFile settings (UserKitStore::settingsOptions());
    EXPECT_EQ (settings.getIntValue ("windowScale"), 100);
    EXPECT_EQ (settings.getValue ("kitname0"), "Kept");

    // Anything but a right-click on the background opens no menu.
    shownMenus.clear();
    // A left press at the same spot must not open the scale menu.
    editor->mouseDown (mouseEventOn (*editor, { 300.0f, 470.0f }, juce::ModifierKeys::leftButtonModifier));
    EXPECT_TRUE (shownMenus.empty());
}

// Holds the editor as the Standalone app's window does: sized to the editor as it is shown.
struct AppContent : juce::Component, juce::ComponentListener
{
    // Listening to the editor keeps this content sized to the editor's transformed bounds. At 150
    // % that is 1080 × 720, as a host's wrapper window would size itself.
    explicit AppContent (juce::Component& e) : editor (e)
    {
        addAndMakeVisible (editor);
        editor.addComponentListener (this);
        fit();
    }

    // The listener is removed and the editor unparented, not deleted, because the fixture owns the
    // editor and outlives this content.
    ~AppContent() override
    {
        editor.removeComponentListener (this);
        removeChildComponent (&editor);
    }

    void componentMovedOrResized (juce::Component&, bool, bool) override { fit(); }
    // getBoundsInParent includes the scale transform, so the size follows the scale, not the fixed
    // 720 × 480.
    void fit() { setSize (editor.getBoundsInParent().getWidth(), editor.getBoundsInParent().getHeight()); }

    juce::Component& editor;
};

TEST_F (EditorTest, AWindowOfTheAppThatGrowsStaysOnTheScreen)
{
    // Near the screen's corner, the app's window would grow off it.
    AppContent content (*editor);
    // The window is not added to the desktop, so its bounds are computed without a real window on
    // screen.
    juce::DocumentWindow window ("Vornalto", juce::Colours::black, juce::DocumentWindow::allButtons, false);
    window.setContentNonOwned (&content, true);
    const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    // The window starts 10 px from the usable area's bottom-right corner. At 150 % it would extend
    // past that corner unless something moved it.
    window.setTopLeftPosition (area.getRight() - window.getWidth() - 10, area.getBottom() - window.getHeight() - 10);
    ASSERT_TRUE (area.contains (window.getBounds()));

    menuAnswer = 150;
    editor->mouseDown (mouseEventOn (*editor, { 300.0f, 470.0f }, juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (editor->getUserScale(), 150);
    // A width of 1080 is 720 × 1.5. The window must have grown at least that much and still lie
    // within the usable area.
    EXPECT_GE (window.getWidth(), 1080);
    EXPECT_TRUE (area.contains (window.getBounds())) << window.getBounds().toString();

    // Detaches the non-owned content before the window is destroyed, so the window does not touch
    // it while closing.
    window.clearContentComponent();
}

// A window on a bare X server (no window manager, so none of its atoms) makes requests that X
// refuses; the framework's own applications ignore such errors, as this does while it lives.
struct IgnoredXErrors
{
    using Handler = int (*) (void*, void*);
    using SetHandler = Handler (*) (Handler);

    // RTLD_NOLOAD only finds the X library if the process has already loaded it, so this does
    // nothing where no X display is in use. The handler types stand in void* for the library's
    // pointer types.
    IgnoredXErrors()
    {
        if (auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD))
            if ((set = reinterpret_cast<SetHandler> (dlsym (x11, "XSetErrorHandler"))) != nullptr)
                previous = set ([] (void*, void*) { return 0; });
    }

    // Restores the handler that was in place, so the ignoring lasts only as long as this object.
    ~IgnoredXErrors()
    {
        if (set != nullptr)
            set (previous);
    }

    SetHandler set = nullptr;
    Handler previous = nullptr;
};

TEST_F (EditorTest, MenusOpenAtTheSizeOfTheWindow)
{
    // The guard is made before the menu, so errors from showing its window are ignored.
    const IgnoredXErrors ignored;
    // A real menu, placed as the processor places its menus, measured on the screen.
    juce::PopupMenu menu;

    // Six items give the menu enough height for the height ratio to be measured within 0.03.
    for (int i = 1; i <= 6; ++i)
        menu.addItem (i, "Choke group " + juce::String (i));

    auto& desktop = juce::Desktop::getInstance();
    std::map<int, juce::Rectangle<int>> shown;

    for (const int percent : { 100, 150, 200 })
    {
        SCOPED_TRACE (percent);
        // setUserScale is called directly rather than through the right-click menu, because
        // showMenu is the fixture's recorder.
        editor->setUserScale (percent);
        const auto windows = desktop.getNumComponents();
        // Counting desktop components before and after finds the menu's window, which is the last
        // one added. Its peer bounds are its real size on screen.
        menu.showMenuAsync (Editor::menuPlacementFor (&editor->loadButtons[0])); // its window is made at once
        ASSERT_EQ (desktop.getNumComponents(), windows + 1);
        auto* window = desktop.getComponent (desktop.getNumComponents() - 1);
        ASSERT_NE (window->getPeer(), nullptr);
        shown[percent] = window->getPeer()->getBounds();
        // The menu is dismissed and the message loop pumped, so its window is gone before the next
        // size is measured.
        juce::PopupMenu::dismissAllActiveMenus();
        pump();

        // As large as the window is shown (at 200 % on this display: as large as fits).
        const auto scale = juce::Component::getApproximateScaleFactorForComponent (&editor->loadButtons[0]);
        if (percent < 200)
            EXPECT_NEAR (scale, percent / 100.0f, 1.0e-4f);
        else
            EXPECT_GT (scale, 1.5f);

        // The std::map iterates 100 first, so shown[100] exists before any ratio is taken. At 100
        // % the ratio is 1 by construction.
        EXPECT_NEAR ((double) shown[percent].getWidth() / shown[100].getWidth(), scale, 0.03);
        EXPECT_NEAR ((double) shown[percent].getHeight() / shown[100].getHeight(), scale, 0.03);
    }

    EXPECT_GT (shown[200].getHeight(), shown[150].getHeight());
}

TEST (Editor, OnlyAnOpenWindowShowsTheProcessorsMenusAndDialogs)
{
    // Shows a menu through the processor the way its own menus are shown, dismissing any popup
    // that opens as soon as the modal loop runs; returns how many windows the menu added.
    auto menusShown = [] (MultiOutSynth& p) {
        // callAsync is posted before showMenu. If a popup opens with a modal loop, the callback
        // runs inside it, counts the new windows and dismisses them. If no popup opens, it runs in
        // the pump and counts 0. The count lives in a shared_ptr captured by the callback.
        auto& desktop = juce::Desktop::getInstance();
        auto added = std::make_shared<int> (0);
        juce::MessageManager::callAsync ([added, before = desktop.getNumComponents(), &desktop] {
            *added = desktop.getNumComponents() - before;
            juce::PopupMenu::dismissAllActiveMenus();
        });
        juce::PopupMenu menu;
        menu.addItem (1, "One");
        // Whether or not the menu opened, it is dismissed, so it returns 0.
        EXPECT_EQ (p.showMenu (menu), 0);
        pump();
        return *added;
    };

    MultiOutSynth p;
    std::optional<IgnoredXErrors> ignored; // from when a window has opened the display
    const auto firstCode = p.trackCode[0];
    // With no window the processor shows nothing: no menu, an empty file from the chooser, and a
    // dismissed instrument menu that leaves track 1's code as it was.
    EXPECT_EQ (menusShown (p), 0);
    EXPECT_EQ (p.chooseCustomFile ({ "Load", juce::File::getCurrentWorkingDirectory(), {} }), juce::File());
    p.openButtonClicked (1); // with no window the instrument menu counts as dismissed
    EXPECT_EQ (p.trackCode[0], firstCode);

    {
        auto editor = openEditor (p);
        pump();
        // The guard starts only now, because the window has opened the display, as the existing
        // comment at its declaration says.
        ignored.emplace();
        EXPECT_EQ (menusShown (p), 1);

        // A second window of the same processor lends the same dialogs; closing it leaves
        // them with the first.
        std::unique_ptr<juce::AudioProcessorEditor> second (p.createEditor());
        second.reset();
        EXPECT_EQ (menusShown (p), 1);
    }

    // After the window closes at the end of the scope, menus are again not shown.
    EXPECT_EQ (menusShown (p), 0);
}

TEST_F (EditorTest, TheGrooveTempoBoxTakesNumbersOnly)
{
    // The tempo box is the groove panel's slider. A non-numeric text parses to the current value,
    // 120, so a bad entry leaves the tempo unchanged.
    auto& box = editor->groovePanel.tempoSlider;
    box.setValue (120.0, juce::sendNotificationSync);

    for (const auto* text : { "abc", "", "12abc", "-5", "1.2.3", "BPM" })
        EXPECT_EQ (box.getValueFromText (text), 120.0) << text;

    EXPECT_EQ (box.getValueFromText ("97.5"), 97.5);
    // Surrounding spaces, a comma as decimal point and a trailing unit are all accepted; "12abc"
    // and "-5" above are not.
    EXPECT_EQ (box.getValueFromText (" 97,5 bpm "), 97.5);

    // Typed into the box: "abc" leaves the tempo, a number sets it.
    juce::Label* typed = nullptr;

    // The slider's text box is its Label child. If several labels were present the last one found
    // would be used.
    for (auto* child : box.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            typed = label;

    ASSERT_NE (typed, nullptr);
    // Typed "abc" is refused: the value and the player's tempo stay 120, and the box is rewritten
    // to the formatted 120.
    typed->setText ("abc", juce::sendNotificationSync);
    EXPECT_EQ (box.getValue(), 120.0);
    EXPECT_EQ (processor->groovePlayer.getOwnTempo(), 120.0);
    EXPECT_EQ (typed->getText(), box.getTextFromValue (120.0));
    // A valid entry reaches groovePlayer as its own tempo, and the caption switches to "Tempo
    // (BPM)".
    typed->setText ("97.5", juce::sendNotificationSync);
    EXPECT_EQ (processor->groovePlayer.getOwnTempo(), 97.5);
    EXPECT_TRUE (processor->groovePlayer.ownTempoIsSet());
    EXPECT_EQ (editor->groovePanel.tempoLabel.getText(), "Tempo (BPM)");

    // A double-click on the box goes back to each groove's own tempo.
    editor->groovePanel.mouseDoubleClick (mouseEventOn (box, { 10.0f, 10.0f }, juce::ModifierKeys::leftButtonModifier));
    // The double-click is sent to the groove panel with a point on the box; it clears the own
    // tempo and the caption goes back to "Groove tempo".
    EXPECT_FALSE (processor->groovePlayer.ownTempoIsSet());
    EXPECT_EQ (editor->groovePanel.tempoLabel.getText(), "Groove tempo");
}

TEST_F (EditorTest, SnapshotOfAScaledWindowWithATooltip)
{
    // The README shows the window at 150 % with the tooltip of track 1's instrument button.
    editor->setUserScale (150);
    // The pump lets the new scale settle before the click and the snapshot.
    pump();
    auto& button = *processor->instrumentButtons[0];
    click (button); // heard: its name in the "Track Name:" display
    // The tip is placed at the button's centre in screen coordinates, with the same text the
    // tooltip check uses.
    editor->tooltips->displayTip (button.localPointToGlobal (button.getLocalBounds().getCentre()), editor->tooltipFor (button));
    EXPECT_TRUE (editor->tooltips->isVisible());
    // A snapshot at scale 1.5 gives 720 × 1.5 = 1080 by 480 × 1.5 = 720 pixels, with the tooltip
    // included as a child.
    const auto snapshot = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.5f);
    ASSERT_EQ (snapshot.getWidth(), 1080);
    ASSERT_EQ (snapshot.getHeight(), 720);

    const auto refresh = std::getenv ("VORNALTO_WRITE_SNAPSHOT") != nullptr;
    const juce::TemporaryFile temporary (".png");
    // As in the unscaled snapshot, the environment variable decides between the source tree's docs
    // folder and a temporary file.
    const auto file = refresh ? juce::File (VORNALTO_SOURCE_DIR).getChildFile ("docs/editor-150-tooltip.png") : temporary.getFile();
    file.deleteFile();

    {
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (snapshot, out));
    }

    EXPECT_GT (file.getSize(), 20000);
    // The tip is hidden before teardown so the tooltip window does not stay shown.
    editor->tooltips->hideTip();
}

//==============================================================================
TEST (EditorLifetime, OpensAndClosesAHundredTimesWhileAudioRenders)
{
    // Starts from an empty store with no fixture, since this test makes and destroys its own
    // windows while audio runs.
    UserKitStore::settingsOptions().getDefaultFile().deleteFile();
    MultiOutSynth p;
    p.prepareToPlay (44100.0, 256);

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };

    // The render thread adds one note-on per block at sample 17, cycling notes 36..48 (36 + blocks
    // % 13). It keeps running until `running` is cleared.
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;

        while (running.load())
        {
            buffer.clear();
            midi.clear();
            midi.addEvent (juce::MidiMessage::noteOn (1, 36 + blocks.load() % 13, (juce::uint8) 100), 17);
            p.processBlock (buffer, midi);
            blocks.fetch_add (1);
        }
    });

    // Each round opens a window, writes through it and closes it as `editor` leaves scope, while
    // blocks render on the other thread.
    for (int i = 0; i < 100; ++i)
    {
        auto editor = openEditor (p);
        ASSERT_NE (editor, nullptr);

        // The fader and value change each round. For example, i = 13 sets fader 6 (index 5) to
        // 0.3.
        editor->volumeSliders[i % 8].setValue ((i % 10) / 10.0, juce::sendNotificationSync);
        // onClick is called directly, so the audition runs at once rather than through a posted
        // click.
        p.instrumentButtons[i % 8]->onClick();

        // A pump every tenth round (0, 10, …, 90) lets posted messages run without slowing every
        // round.
        if (i % 10 == 0)
            pump();
    }

    // Waiting for 50 blocks makes sure rendering happened even if the hundred rounds finished
    // quickly.
    while (blocks.load() < 50)
        std::this_thread::yield();

    // The thread is stopped and joined before releaseResources, so no block is rendering while
    // resources are released.
    running.store (false);
    audio.join();
    p.releaseResources();

    // After a hundred rounds no editor, attachment or parent link is left behind.
    EXPECT_EQ (p.getActiveEditor(), nullptr);
    EXPECT_EQ (p.params.numAttachments(), 0);
    EXPECT_EQ (p.kitNameLabel->getParentComponent(), nullptr);
}

TEST_F (EditorTest, ACustomFileIsNamedByItsFileAndALongNameIsShownWholeWhereItFits)
{
    auto& e = *editor;
    auto& p = *processor;
    const juce::String dash (juce::CharPointer_UTF8 (" \xe2\x80\x94 "));
    // A temporary path is made into a directory to hold two short test samples.
    juce::TemporaryFile folder ("vornalto-names");
    folder.getFile().createDirectory();
    const auto panHi = folder.getFile().getChildFile ("PanHi.wav");
    const auto longName = folder.getFile().getChildFile ("my sound sample 12.wav");

    // Each file is 2000 mono 16-bit samples of a 0.5-amplitude sine, written at 44.1 kHz.
    for (const auto& file : { panHi, longName })
    {
        juce::AudioBuffer<float> tone (1, 2000);

        for (int i = 0; i < tone.getNumSamples(); ++i)
            tone.setSample (0, i, 0.5f * std::sin ((float) i * 0.1f));

        auto out = file.createOutputStream();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (out.get(), 44100.0, 1, 16, {}, 0));
        // JUCE's writer takes ownership of the stream it was created with, so the unique_ptr gives
        // it up here.
        out.release();
        writer->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples());
    }

    // The user's own PanHi.wav is not the built-in "Pandeiro Hi": the tooltip and "Track Name:"
    // say the file's name; the built-in instrument beside it keeps its own.
    juce::File chosen;
    // `chosen` is captured by reference, so assigning it later changes what the next custom load
    // receives.
    p.chooseCustomFile = [&chosen] (const auto&) { return chosen; };
    menuAnswer = Menus::loadCustomId;
    chosen = panHi;
    // Choosing the load-custom item on track 4's load button loads PanHi.wav. The button shows the
    // file name without its extension, and the tooltip shows it whole with track 4's key, F1 (41).
    click (e.loadButtons[3]);
    ASSERT_EQ (p.instrumentButtons[3]->getButtonText(), "PanHi");
    EXPECT_EQ (e.tooltipFor (*p.instrumentButtons[3]), "PanHi.wav" + dash + "F1 (41)");
    click (*p.instrumentButtons[3]);
    EXPECT_EQ (p.trackNameLabel->getText(), "PanHi.wav");
    // Track 5's built-in instrument with the same code still shows its catalogue name, so a custom
    // file is named by its file, not its code.
    click (*p.instrumentButtons[4]);
    EXPECT_EQ (p.trackNameLabel->getText(), ControlTexts::instrumentName ("PanHi"));

    // A name too long for its button: the button keeps it whole (its tooltip shows it) and
    // draws it without its middle.
    chosen = longName;
    // The long name stays whole in the button text and tooltip; only its drawing is shortened.
    click (e.loadButtons[5]);
    EXPECT_EQ (p.instrumentButtons[5]->getButtonText(), "my sound sample 12");
    EXPECT_EQ (e.tooltipFor (*p.instrumentButtons[5]), "my sound sample 12.wav" + dash + "A2 (45)");
    const auto ellipsis = juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));
    // byLength(n) makes a fit test: a text fits if its length is at most n.
    const auto byLength = [] (int n) { return [n] (const juce::String& s) { return s.length() <= n; }; };
    // Characters are kept from both ends around the ellipsis: "my so" from the front and "ple"
    // from the back at n = 9. A text that already fits, like "Kick", is returned unchanged, and n
    // = 0 leaves only the ellipsis.
    EXPECT_EQ (ControlTexts::shortenedInMiddle ("my sound sample", byLength (9)), "my so" + ellipsis + "ple");
    EXPECT_EQ (ControlTexts::shortenedInMiddle ("my sound sample 12", byLength (8)), "my so" + ellipsis + "12");
    EXPECT_EQ (ControlTexts::shortenedInMiddle ("Kick", byLength (9)), "Kick");
    EXPECT_EQ (ControlTexts::shortenedInMiddle ("Kick", byLength (0)), ellipsis);

    // On the button, at every window size: the start and the end of the name, more than the
    // four letters an end-cut kept, and never smaller than the smallest captions; a short name
    // keeps the framework's font.
    auto* look = dynamic_cast<Editor::InstrumentButtonLook*> (&p.instrumentButtons[5]->getLookAndFeel());
    // The instrument buttons use the editor's own look. fitted returns the font and text the
    // button will draw.
    ASSERT_NE (look, nullptr);

    // At every offered scale the long name keeps its start and end, with a font of at least 9, the
    // smallest caption height. A short name like "Surdo" fits unshortened at the standard
    // text-button font for a 20 px button.
    for (const auto percent : Editor::scalePercents)
    {
        e.setUserScale (percent);
        const auto [font, shown] = look->fitted (*p.instrumentButtons[5]);
        EXPECT_TRUE (shown.startsWith ("my so") && shown.endsWith ("12") && shown.contains (ellipsis)) << shown;
        EXPECT_GE (font.getHeight(), 9.0f);
        const auto [surdoFont, surdo] = look->fitted (*p.instrumentButtons[0]);
        EXPECT_EQ (surdo, "Surdo");
        EXPECT_EQ (surdoFont.getHeight(), look->getTextButtonFont (*p.instrumentButtons[0], 20).getHeight());
    }

    // "Track Name:" and the name beside it keep a gap, whatever the name.
    const auto& caption = e.trackNameCaption;
    // Both labels centre their text, so the caption's text ends at its centre plus half its width.
    // The name's text starts at its centre minus half of its width, capped at the label's inner
    // width.
    const auto& name = *p.trackNameLabel;

    for (const auto* text : { "Pandeiro Hi", "Agogo3", "Surdo" })
    {
        p.trackNameLabel->setText (text, juce::dontSendNotification);
        const auto textWidth = [] (const juce::Label& l, const juce::String& s) {
            return juce::GlyphArrangement::getStringWidth (l.getFont(), s);
        };
        const auto captionArea = caption.getBorderSize().subtractedFrom (caption.getBounds()).toFloat();
        const auto nameArea = name.getBorderSize().subtractedFrom (name.getBounds()).toFloat();
        const auto captionEnds = captionArea.getCentreX() + textWidth (caption, caption.getText()) / 2.0f;
        const auto nameStarts = nameArea.getCentreX() - juce::jmin (nameArea.getWidth(), textWidth (name, text)) / 2.0f;
        // A gap of at least 4 px must remain between the end of "Track Name:" and the start of the
        // name beside it.
        EXPECT_GE (nameStarts - captionEnds, 4.0f) << text;
    }
}

TEST_F (EditorTest, AWindowShowsOnceInItselfWhatARestoreCouldNotUse)
{
    // The saved session names a custom file for track 2 that does not exist, so restoring it
    // raises one notice.
    juce::MemoryBlock session;
    ASSERT_TRUE (juce::File (VORNALTO_SOURCE_DIR).getChildFile ("tests/fixtures/session-missing-custom-file.bin").loadFileAsData (session));
    const auto restore = [&] {
        // The capture swallows what the processor prints while restoring, keeping test output
        // clean.
        testing::internal::CaptureStdout(); // the processor's own diagnostic lines
        processor->setStateInformation (session.getData(), (int) session.getSize());
        testing::internal::GetCapturedStdout();
    };

    // Restored with no window open: the next window shows it, inside itself, once.
    editor.reset();
    // With no window open, the notice is held until the next window opens and shows it.
    restore();
    editor = openEditor (*processor);
    pump();
    ASSERT_EQ (messages().size(), 1);
    EXPECT_TRUE (messages()[0].contains ("Track 2: the sample file \"Gone.wav\" was not found")) << messages()[0];
    EXPECT_TRUE (editor->noticePanel.isVisible());
    EXPECT_TRUE (DisplayProbe::desktopWasMade()); // the probe the windowless tests rely on sees a window's desktop
    EXPECT_EQ (editor->noticePanel.getParentComponent(), editor.get());
    EXPECT_TRUE (editor->getLocalBounds().contains (editor->noticePanel.getBounds()));
    // The notice panel lies within the window and just under the tooltip window, above every
    // control.
    EXPECT_EQ (editor->getIndexOfChildComponent (&editor->noticePanel), editor->getNumChildComponents() - 2); // under the tooltips only

    // Closing the notice uses it up: the next window shows no messages.
    click (editor->noticePanel.closeButton);
    EXPECT_FALSE (editor->noticePanel.isVisible());
    editor.reset();
    editor = openEditor (*processor);
    pump();
    EXPECT_TRUE (messages().isEmpty()) << messages().joinIntoString ("|");
    EXPECT_FALSE (editor->noticePanel.isVisible());

    // Restored by a host on its own thread while the window is open: shown when the message
    // thread runs, in the window.
    std::thread (restore).join();
    // A restore on another thread only queues the notice; the pump delivers it to the open window.
    // Afterwards the processor's own list is empty, so the notice is not shown again.
    pump();
    ASSERT_EQ (messages().size(), 1);
    EXPECT_TRUE (editor->noticePanel.isVisible());
    EXPECT_TRUE (processor->notices.isEmpty());
}
