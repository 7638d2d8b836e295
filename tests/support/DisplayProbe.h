#pragma once

// Whether a process has made any display machinery: the framework's desktop (which every
// component, window and alert needs, and which connects to the display), or the X11 library
// the framework loads when it first talks to a display.

#include <juce_gui_basics/juce_gui_basics.h>

namespace DisplayProbe
{
// juce::Desktop keeps its one instance in a private static pointer and, in JUCE 8.0.6, has no
// way to ask for it without making it. An explicit instantiation may name a private member (the
// standard exempts it from access checks): it hands the pointer's address to a friend here.
juce::Desktop** desktopInstance();

template <juce::Desktop** Instance>
struct Expose
{
    friend juce::Desktop** desktopInstance() { return Instance; }
};

template struct Expose<&juce::Desktop::instance>;

inline bool desktopWasMade() { return *desktopInstance() != nullptr; }

// The framework opens the X11 library at run time, the first time it needs the display.
inline bool x11WasLoaded()
{
    return juce::File ("/proc/self/maps").loadFileAsString().contains ("libX11");
}
} // namespace DisplayProbe
