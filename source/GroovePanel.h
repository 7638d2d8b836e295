#pragma once

// The window's groove panel, opened from its "Grooves" button over the track columns: the
// grooves of the current kit, play and stop, whether a new choice takes over at once (at the
// next bar line) or at the end of the playing cycle, the tempo used when no host transport
// runs (each groove's own until the user sets one; a double-click goes back to it), the human
// feel, a handle that drags the chosen groove into the host as a MIDI file (with the same
// human feel as the playback), and "Save MIDI…" for hosts that take no drop.
// Message thread.

#include "Main.h"
#include "core/GrooveLibrary.h"

class GroovePanel : public juce::Component,
                    private juce::ListBoxModel,
                    private juce::Timer
{
public:
    explicit GroovePanel (MultiOutSynth& processor);
    ~GroovePanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void visibilityChanged() override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

    // Rereads the kit, the list and the player's state.
    void refresh();
    // The grooves listed: the current kit's, or every groove when the kit is not a factory kit.
    const std::vector<const GrooveEntry*>& listed() const noexcept { return entries; }
    // Chooses listed groove `row` for the player.
    void chooseRow (int row);
    // The chosen groove written as a MIDI file in a temporary folder, as the drag hands it over;
    // an invalid File when nothing is chosen or it cannot be written.
    juce::File prepareDragFile();
    // Writes the chosen groove's MIDI file to `file`; fails with a message.
    juce::Result saveMidiTo (const juce::File& file);

    // The controls are public so that tests can drive them as a user would.
    juce::Label title, info, tempoLabel, humanizeLabel;
    juce::ListBox list;
    juce::TextButton playButton, saveMidiButton, closeButton;
    juce::ToggleButton atOnceButton;
    juce::Slider tempoSlider, humanizeSlider; // the human feel in percent, 0 (off) to 100

    class DragHandle : public juce::Component
    {
    public:
        explicit DragHandle (GroovePanel& owner) : panel (owner) {}
        void paint (juce::Graphics&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override { dragging = false; }

    private:
        GroovePanel& panel;
        bool dragging = false;
    };

    DragHandle dragHandle { *this };

private:
    int getNumRows() override { return (int) entries.size(); }
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override { chooseRow (row); }
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
    void timerCallback() override { refresh(); }

    const GrooveEntry* chosenEntry() const;
    void showState();

    MultiOutSynth& synth;
    juce::String listedKit;
    bool listedAll = false;
    bool kitChanged = false; // the listed kit changed since the panel last chose for it
    std::vector<const GrooveEntry*> entries;
    std::unique_ptr<juce::FileChooser> chooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GroovePanel)
};
