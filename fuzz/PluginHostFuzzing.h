#pragma once

// libFuzzer's entry points for the targets that load a built plug-in as a host does (VST3, LV2).
// Each target brings its own Host, which loads the plug-in and offers restore (data, size),
// checkSave(), play (key), close() and the first state it saved, initialState.

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace PluginHostFuzzing
{
// Made once and never destroyed as a static: libFuzzer ends the process with exit(), and the
// instance is freed then (see initialise).
template <typename Host>
Host& sharedHost()
{
    static auto* h = new Host();
    return *h;
}

template <typename Host>
int initialise()
{
    // The plug-in's fixed diagnostic lines would fill the log; the fuzzer reports on stderr.
    if (std::freopen ("/dev/null", "w", stdout) == nullptr)
    {
        std::fprintf (stderr, "fuzz: cannot silence stdout\n");
        std::abort();
    }

    sharedHost<Host>();
    // At exit the instance is freed before the plug-in library's statics go, as a host frees it
    // before it quits: left running, the plug-in's message thread would use them as they go.
    std::atexit ([] { sharedHost<Host>().close(); });
    return 0;
}

// The input restored as a session, saved again and played for a block with a note, as a host
// does after loading a project; then the first state back for the next input.
template <typename Host>
int testOneInput (const uint8_t* data, size_t size)
{
    auto& h = sharedHost<Host>();
    h.restore (data, size);
    h.checkSave();
    h.play (36);
    h.restore (h.initialState.data(), h.initialState.size());
    return 0;
}
} // namespace PluginHostFuzzing
