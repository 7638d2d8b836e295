#include "GroovePanel.h"

#include "core/ControlTexts.h"

namespace
{
const auto panelColour = juce::Colour (0xff101008);
const auto lineColour = juce::Colour (0xff767676);

juce::String describe (const GrooveNotation::Groove& g)
{
    juce::String text;
    text << juce::String (g.kind) << ", " << g.meterNumerator << "/" << g.meterDenominator << ", " << g.bars << (g.bars == 1 ? " bar" : " bars");

    if (g.swing != 50)
        text << ", swing " << g.swing << " %";

    if (! g.timing.empty() && g.timing != "straight")
        text << ", timing " << juce::String (g.timing);

    if (! g.clave.empty() && g.clave != "none")
        text << ", clave " << juce::String (g.clave);

    if (g.tempo > 0.0)
        text << ", about " << juce::String (g.tempo, 0) << " BPM";

    if (! g.feel.empty())
        text << "\n"
             << juce::String::fromUTF8 (g.feel.c_str());

    return text;
}
} // namespace

GroovePanel::GroovePanel (MultiOutSynth& p) : synth (p)
{
    title.setFont (juce::Font (juce::FontOptions (14.0f)));
    title.setColour (juce::Label::textColourId, juce::Colours::lime);
    addAndMakeVisible (title);

    list.setModel (this);
    list.setRowHeight (18);
    list.setColour (juce::ListBox::backgroundColourId, juce::Colours::black);
    list.setColour (juce::ListBox::outlineColourId, lineColour);
    list.setOutlineThickness (1);
    addAndMakeVisible (list);

    info.setFont (juce::Font (juce::FontOptions (12.0f)));
    info.setColour (juce::Label::textColourId, juce::Colours::wheat);
    info.setJustificationType (juce::Justification::topLeft);
    addAndMakeVisible (info);

    playButton.setClickingTogglesState (true);
    playButton.setColour (juce::TextButton::textColourOffId, juce::Colours::lightgreen);
    playButton.setColour (juce::TextButton::textColourOnId, juce::Colours::red);
    playButton.onClick = [this] {
        if (chosenEntry() == nullptr && ! entries.empty())
            chooseRow (juce::jmax (0, list.getSelectedRow()));

        synth.groovePlayer.setPlaying (playButton.getToggleState() && synth.groovePlayer.getGroove() != nullptr);
        showState();
    };
    addAndMakeVisible (playButton);

    tempoLabel.setFont (juce::Font (juce::FontOptions (12.0f)));
    tempoLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    addAndMakeVisible (tempoLabel);

    tempoSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    tempoSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 48, 18);
    tempoSlider.setRange (GroovePlayer::minTempo, GroovePlayer::maxTempo, 0.1);
    tempoSlider.setColour (juce::Slider::thumbColourId, juce::Colours::blueviolet);
    tempoSlider.setValue (synth.groovePlayer.getOwnTempo(), juce::dontSendNotification);
    tempoSlider.onValueChange = [this] {
        synth.groovePlayer.setOwnTempo (tempoSlider.getValue());
        showState();
    };
    // Text that is not a tempo leaves the tempo as it was (the box shows it again).
    tempoSlider.valueFromTextFunction = [this] (const juce::String& text) {
        return ControlTexts::typedNumber (text, "BPM").value_or (tempoSlider.getValue());
    };
    tempoSlider.addMouseListener (this, false); // a double-click goes back to each groove's own tempo
    addAndMakeVisible (tempoSlider);

    atOnceButton.setButtonText ("Switch at once");
    atOnceButton.setColour (juce::ToggleButton::textColourId, juce::Colours::white);
    atOnceButton.setColour (juce::ToggleButton::tickColourId, juce::Colours::lightgreen);
    addAndMakeVisible (atOnceButton);

    humanizeLabel.setText ("Humanize", juce::dontSendNotification);
    humanizeLabel.setFont (juce::Font (juce::FontOptions (12.0f)));
    humanizeLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    addAndMakeVisible (humanizeLabel);

    humanizeSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    humanizeSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 48, 18);
    humanizeSlider.setRange (0.0, 100.0, 1.0);
    humanizeSlider.setTextValueSuffix (" %");
    humanizeSlider.setColour (juce::Slider::thumbColourId, juce::Colours::blueviolet);
    humanizeSlider.setValue (synth.groovePlayer.getHumanize() * 100.0, juce::dontSendNotification);
    humanizeSlider.onValueChange = [this] { synth.groovePlayer.setHumanize (humanizeSlider.getValue() / 100.0); };
    addAndMakeVisible (humanizeSlider);

    addAndMakeVisible (dragHandle);

    saveMidiButton.setButtonText (juce::String::fromUTF8 ("Save MIDI\xe2\x80\xa6"));
    saveMidiButton.setColour (juce::TextButton::textColourOffId, juce::Colours::orange);
    saveMidiButton.onClick = [this] {
        const auto* entry = chosenEntry();

        if (entry == nullptr)
            return;

        chooser = std::make_unique<juce::FileChooser> ("Save the groove as a MIDI file",
                                                       juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                                                           .getChildFile (entry->fileName()),
                                                       "*.mid");
        chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                  | juce::FileBrowserComponent::warnAboutOverwriting,
                              [this] (const juce::FileChooser& fc) {
                                  const auto file = fc.getResult();

                                  if (file != juce::File())
                                      if (const auto saved = saveMidiTo (file.withFileExtension ("mid")); saved.failed())
                                          synth.notices.post (saved.getErrorMessage());
                              });
    };
    addAndMakeVisible (saveMidiButton);

    closeButton.setButtonText ("Close");
    closeButton.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    closeButton.onClick = [this] { setVisible (false); };
    addAndMakeVisible (closeButton);

    refresh();
}

GroovePanel::~GroovePanel()
{
    tempoSlider.removeMouseListener (this);
    list.setModel (nullptr);
}

void GroovePanel::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (e.eventComponent == &tempoSlider && tempoSlider.isEnabled())
    {
        synth.groovePlayer.followWrittenTempo();
        showState();
    }
}

void GroovePanel::paint (juce::Graphics& g)
{
    g.setColour (panelColour);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 6.0f);
    g.setColour (lineColour);
    g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (1.0f), 6.0f, 2.0f);
}

void GroovePanel::resized()
{
    title.setBounds (10, 6, 300, 20);
    closeButton.setBounds (getWidth() - 70, 8, 60, 20);
    list.setBounds (10, 30, 220, getHeight() - 40);
    info.setBounds (240, 30, getWidth() - 250, 46);
    playButton.setBounds (240, 80, 70, 22);
    atOnceButton.setBounds (320, 80, 140, 22);
    tempoLabel.setBounds (240, 106, 80, 20);
    tempoSlider.setBounds (320, 106, getWidth() - 330, 20);
    humanizeLabel.setBounds (240, 130, 80, 20);
    humanizeSlider.setBounds (320, 130, getWidth() - 330, 20);
    dragHandle.setBounds (240, 154, getWidth() - 250, 34);
    saveMidiButton.setBounds (240, 192, 90, 22);
}

void GroovePanel::visibilityChanged()
{
    if (isVisible())
    {
        refresh();
        startTimerHz (5);
    }
    else
    {
        stopTimer();
    }
}

void GroovePanel::refresh()
{
    const auto kit = synth.getKitName();
    auto kitGrooves = GrooveLibrary::get().forKit (kit);
    const auto all = kitGrooves.empty();

    if (kit != listedKit || all != listedAll)
    {
        listedKit = kit;
        listedAll = all;

        if (all)
            for (const auto& entry : GrooveLibrary::get().all())
                kitGrooves.push_back (&entry);

        entries = std::move (kitGrooves);
        title.setText (all ? juce::String ("Grooves of every factory kit") : "Grooves for " + kit, juce::dontSendNotification);
        list.updateContent();

        kitChanged = true;
    }

    // A new kit brings its own main groove, unless the chosen one is listed. Only an open panel
    // chooses, so opening the window alone changes nothing.
    if (kitChanged && isVisible())
    {
        kitChanged = false;

        if (! entries.empty() && std::find (entries.begin(), entries.end(), chosenEntry()) == entries.end())
            synth.chooseGroove (entries.front()->fullName());
    }

    const auto* chosen = chosenEntry();
    const auto row = (int) (std::find (entries.begin(), entries.end(), chosen) - entries.begin());

    if (row < (int) entries.size() && list.getSelectedRow() != row)
        list.selectRow (row);

    showState();
}

void GroovePanel::chooseRow (int row)
{
    if (! juce::isPositiveAndBelow (row, (int) entries.size()))
        return;

    synth.chooseGroove (entries[(size_t) row]->fullName(), atOnceButton.getToggleState());
    list.selectRow (row);
    showState();
}

void GroovePanel::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    chooseRow (row);
    synth.groovePlayer.setPlaying (synth.groovePlayer.getGroove() != nullptr);
    showState();
}

const GrooveEntry* GroovePanel::chosenEntry() const
{
    if (const auto* groove = synth.groovePlayer.getGroove())
        for (const auto& entry : GrooveLibrary::get().all())
            if (entry.groove == groove)
                return &entry;

    return nullptr;
}

void GroovePanel::showState()
{
    const auto* entry = chosenEntry();
    info.setText (entry != nullptr ? entry->fullName() + "\n" + describe (*entry->groove) : juce::String ("No groove chosen"),
                  juce::dontSendNotification);

    const auto playing = synth.groovePlayer.isPlaying();
    playButton.setToggleState (playing, juce::dontSendNotification);
    playButton.setButtonText (playing ? "Stop" : "Play");

    // With a host transport the groove follows the host's tempo; the slider is for the rest.
    const auto host = synth.groovePlayer.followsHost();
    tempoLabel.setText (host                                 ? "Host tempo"
                        : synth.groovePlayer.ownTempoIsSet() ? "Tempo (BPM)"
                                                             : "Groove tempo",
                        juce::dontSendNotification);
    tempoSlider.setEnabled (! host);

    if (! tempoSlider.isMouseButtonDown())
        tempoSlider.setValue (synth.groovePlayer.getOwnTempo(), juce::dontSendNotification);

    if (! humanizeSlider.isMouseButtonDown())
        humanizeSlider.setValue (std::round (synth.groovePlayer.getHumanize() * 100.0), juce::dontSendNotification);

    saveMidiButton.setEnabled (entry != nullptr);
    dragHandle.repaint();
}

void GroovePanel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    if (! juce::isPositiveAndBelow (row, (int) entries.size()))
        return;

    const auto& entry = *entries[(size_t) row];

    if (selected)
        g.fillAll (juce::Colours::blueviolet.withAlpha (0.6f));

    g.setColour (juce::Colours::wheat);
    g.setFont (juce::Font (juce::FontOptions (12.0f)));
    const auto name = listedAll ? entry.fullName() : entry.name;
    g.drawText (name, 6, 0, width - 70, height, juce::Justification::centredLeft, true);
    g.setColour (juce::Colours::grey);
    g.drawText (juce::String (entry.groove->bars) + (entry.groove->bars == 1 ? " bar" : " bars"), width - 64, 0, 58, height,
                juce::Justification::centredRight, false);
}

juce::File GroovePanel::prepareDragFile()
{
    const auto* entry = chosenEntry();

    if (entry == nullptr)
        return {};

    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("Vornalto grooves")
                          .getChildFile (entry->fileName());

    return GrooveLibrary::writeMidiFile (*entry, file, 0.0, synth.groovePlayer.getHumanize()).wasOk() ? file : juce::File();
}

juce::Result GroovePanel::saveMidiTo (const juce::File& file)
{
    const auto* entry = chosenEntry();

    if (entry == nullptr)
        return juce::Result::fail ("No groove is chosen");

    return GrooveLibrary::writeMidiFile (*entry, file, 0.0, synth.groovePlayer.getHumanize());
}

//==============================================================================
void GroovePanel::DragHandle::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat().reduced (1.0f);
    g.setColour (juce::Colours::darkolivegreen.withAlpha (isMouseOver() ? 0.6f : 0.35f));
    g.fillRoundedRectangle (area, 5.0f);
    g.setColour (juce::Colours::lightgreen);
    g.drawRoundedRectangle (area, 5.0f, 1.0f);
    g.setFont (juce::Font (juce::FontOptions (12.0f)));
    g.drawText (juce::String::fromUTF8 ("\xe2\x87\x95 Drag the groove into your song (MIDI)"), getLocalBounds(),
                juce::Justification::centred, true);
}

void GroovePanel::DragHandle::mouseDrag (const juce::MouseEvent& e)
{
    if (dragging || e.getDistanceFromDragStart() < 4)
        return;

    const auto file = panel.prepareDragFile();

    if (file == juce::File())
        return;

    dragging = true;
    juce::DragAndDropContainer::performExternalDragDropOfFiles ({ file.getFullPathName() }, false, this,
                                                                [safe = juce::Component::SafePointer<DragHandle> (this)] {
                                                                    if (safe != nullptr)
                                                                        safe->dragging = false;
                                                                });
}
