#pragma once

// Points HOME and the XDG folders at a fresh temporary folder for the whole test program, so
// no test reads or writes the real user's settings or plug-in folders; removed at the end.

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <string>

class TestHome
{
public:
    TestHome()
    {
        char pattern[] = "/tmp/vornalto-test-home-XXXXXX";

        if (const char* made = mkdtemp (pattern))
        {
            folder = made;
            setenv ("HOME", made, 1);
            setenv ("XDG_CONFIG_HOME", (folder + "/.config").c_str(), 1);
            setenv ("XDG_DATA_HOME", (folder + "/.local/share").c_str(), 1);
            setenv ("LV2_PATH", "", 1); // the LV2 host must see only the bundle under test
        }
    }

    ~TestHome()
    {
        if (! folder.empty())
            juce::File (folder).deleteRecursively();
    }

    bool isReady() const { return ! folder.empty(); }

private:
    std::string folder;
};
