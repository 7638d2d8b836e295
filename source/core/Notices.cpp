#include "Notices.h"

Notices::~Notices() { cancelPendingUpdate(); }

void Notices::post (const juce::String& text, const juce::String& topic)
{
    if (text.isEmpty() && topic.isEmpty())
        return;

    {
        const juce::ScopedLock sl (lock);

        if (topic.isNotEmpty())
            queued.removeIf ([&topic] (const Notice& n) { return n.topic == topic; });

        if (text.isEmpty())
            return;

        queued.add ({ text, topic });
    }

    triggerAsyncUpdate();
}

juce::StringArray Notices::takeAll()
{
    juce::Array<Notice> taken;

    {
        const juce::ScopedLock sl (lock);
        taken.swapWith (queued);
    }

    juce::StringArray texts;

    for (const auto& n : taken)
        texts.add (n.text);

    return texts;
}

bool Notices::isEmpty() const
{
    const juce::ScopedLock sl (lock);
    return queued.isEmpty();
}

void Notices::handleAsyncUpdate()
{
    listeners.call ([] (Listener& l) { l.noticesPosted(); });
}
