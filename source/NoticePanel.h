#pragma once

// The window's own message panel: what the processor queued for the user (a file that cannot
// be used, the files a restored session could not find, a kit that cannot be saved) shown
// inside the plug-in's window until the user closes it. Hosts may not like windows of a
// plug-in's own, and a host without a display has none to give: the processor never opens
// one, and the window shows its messages here. Message thread.

#include <juce_gui_basics/juce_gui_basics.h>

class NoticePanel : public juce::Component
{
public:
    NoticePanel();

    // Adds messages under those shown already, and shows the panel on top of its siblings.
    void add (const juce::StringArray& messages);
    // The messages the panel shows, oldest first.
    const juce::StringArray& messages() const noexcept { return shown; }

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::TextEditor text;
    juce::TextButton closeButton { "OK" };

private:
    juce::StringArray shown;
};
