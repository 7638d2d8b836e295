#include "NoticePanel.h"

NoticePanel::NoticePanel()
{
    text.setMultiLine (true, true);
    text.setReadOnly (true);
    text.setCaretVisible (false);
    text.setScrollbarsShown (true);
    text.setFont (juce::Font (juce::FontOptions (13.0f)));
    text.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    text.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    text.setColour (juce::TextEditor::textColourId, juce::Colours::wheat);
    addAndMakeVisible (text);

    closeButton.setColour (juce::TextButton::textColourOffId, juce::Colours::orange);
    closeButton.onClick = [this] {
        shown.clear();
        text.clear();
        setVisible (false);
    };
    addAndMakeVisible (closeButton);
}

void NoticePanel::add (const juce::StringArray& messages)
{
    if (messages.isEmpty())
        return;

    shown.addArray (messages);
    text.setText (shown.joinIntoString ("\n\n"), false);
    setVisible (true);
    toFront (false);
}

void NoticePanel::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat().reduced (0.5f);
    g.setColour (juce::Colour (0xf0202020));
    g.fillRoundedRectangle (area, 6.0f);
    g.setColour (juce::Colours::orange);
    g.drawRoundedRectangle (area, 6.0f, 1.0f);
}

void NoticePanel::resized()
{
    auto area = getLocalBounds().reduced (8);
    closeButton.setBounds (area.removeFromBottom (22).removeFromRight (60));
    area.removeFromBottom (4);
    text.setBounds (area);
}
