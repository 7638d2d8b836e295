#pragma once

// Messages for the user from code that may run where there is no window: the processor posts
// them (a host may restore a session on its own thread, with no window open, or with no
// display at all), and whoever can show them takes them: the open editor inside its own
// window, the renderer on standard error. Nothing here opens, makes or touches a window.

#include <juce_events/juce_events.h>

class Notices : private juce::AsyncUpdater
{
public:
    ~Notices() override;

    // Queues a message. One with a topic replaces a message of the same topic not taken yet (an
    // empty one just withdraws it): a second restore's list of missing files replaces the
    // first's, which nobody saw.
    // Any thread but the audio thread; listeners hear of it soon after on the message thread.
    void post (const juce::String& text, const juce::String& topic = {});

    // The messages queued, oldest first; none are left. Any thread.
    juce::StringArray takeAll();
    bool isEmpty() const;

    // Told on the message thread that messages were posted. Added and removed on the message thread.
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void noticesPosted() = 0;
    };

    void addListener (Listener* l) { listeners.add (l); }
    void removeListener (Listener* l) { listeners.remove (l); }

private:
    void handleAsyncUpdate() override;

    struct Notice
    {
        juce::String text, topic;
    };

    juce::CriticalSection lock;
    juce::Array<Notice> queued;
    juce::ListenerList<Listener> listeners;
};
