#pragma once

// What a processor has told the user so far: every message its notices handed out, oldest
// first, kept across calls, so a test can look again after more has happened.

#include "core/Notices.h"

class ToldSoFar
{
public:
    explicit ToldSoFar (Notices& source) : notices (source) {}

    const juce::StringArray& operator()()
    {
        told.addArray (notices.takeAll());
        return told;
    }

private:
    Notices& notices;
    juce::StringArray told;
};
