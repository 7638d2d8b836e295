// Runs the tests with JUCE's message system on the main thread and with a private HOME, so no
// test reads or writes the real user's files. Instances the tests make decode their instruments
// when asked, on the thread that asks, so a test sees a change complete as soon as it returns;
// the tests of loading in the background (and of threads racing it) make instances as hosts get them.

#include "support/TestHome.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    const TestHome home;

    if (! home.isReady())
        return 2;

    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
