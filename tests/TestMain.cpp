// Runs the tests with JUCE's message system on the main thread and with HOME and the XDG
// folders pointed at a fresh temporary folder, so no test reads or writes the real user's files.

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    char pattern[] = "/tmp/vornalto-test-home-XXXXXX";
    const char* home = mkdtemp (pattern);

    if (home == nullptr)
        return 2;

    setenv ("HOME", home, 1);
    setenv ("XDG_CONFIG_HOME", (std::string (home) + "/.config").c_str(), 1);
    setenv ("XDG_DATA_HOME", (std::string (home) + "/.local/share").c_str(), 1);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }

    juce::File (home).deleteRecursively();
    return result;
}
