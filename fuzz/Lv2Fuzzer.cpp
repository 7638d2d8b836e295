// Hands arbitrary bytes to the built LV2 as the value a host restores through the state
// extension (the text the plug-in stored for its state, as a host keeps it in a saved project),
// then saves the state and runs one block with a note, as a host does after loading a project.
// The plug-in is loaded from its bundle the way a host loads it: none of its code is linked in,
// so the framework's wrapper sees the bytes before the processor does. A crash, a sanitizer
// report, a refused save or a sample that is not a number is a finding.
// One instance serves the whole run; after each input it gets back its first state.

#include "PluginHostFuzzing.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize (int*, char***);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

namespace
{
void check (bool condition, const char* what)
{
    if (! condition)
    {
        std::fprintf (stderr, "lv2 fuzz: %s\n", what);
        std::abort();
    }
}

std::string readFile (const std::string& path)
{
    std::ifstream file (path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

struct Host
{
    static constexpr uint32_t blockSize = 64;

    Host()
    {
        const std::string bundle = std::string (VORNALTO_LV2_PATH) + "/";
        const auto manifest = readFile (bundle + "manifest.ttl");
        std::smatch binary;
        check (std::regex_search (manifest, binary, std::regex ("lv2:binary <([^>]+)>")), "no binary in manifest.ttl");
        void* module = dlopen ((bundle + binary[1].str()).c_str(), RTLD_NOW | RTLD_LOCAL);
        check (module != nullptr, dlerror());
        auto getDescriptor = reinterpret_cast<LV2_Descriptor_Function> (dlsym (module, "lv2_descriptor"));
        check (getDescriptor != nullptr && (descriptor = getDescriptor (0)) != nullptr, "no LV2 descriptor");

        // The framework numbers the audio ports first, then its sequence input and output, its
        // latency, free-wheeling and enabled ports: the last index the bundle declares tells
        // how many audio ports there are.
        const auto description = readFile (bundle + "dsp.ttl");
        const std::regex index ("lv2:index ([0-9]+)");
        int lastIndex = -1;

        for (auto it = std::sregex_iterator (description.begin(), description.end(), index); it != std::sregex_iterator(); ++it)
            lastIndex = std::max (lastIndex, std::stoi ((*it)[1].str()));

        check (lastIndex >= 5, "no ports in dsp.ttl");
        numAudio = (uint32_t) lastIndex + 1 - 5;

        map = { this, [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<Host*> (h)->urid (uri); } };
        unmap = { this, [] (LV2_URID_Unmap_Handle h, LV2_URID id) {
                     auto& uris = static_cast<Host*> (h)->uris;
                     return id >= 1 && id <= uris.size() ? uris[id - 1].c_str() : nullptr;
                 } };
        atomString = urid (LV2_ATOM__String);
        atomInt = urid (LV2_ATOM__Int);
        options[0] = { LV2_OPTIONS_INSTANCE, 0, urid (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), atomInt, &maxBlock };
        options[1] = { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr };
        features[0] = { LV2_URID__map, &map };
        features[1] = { LV2_URID__unmap, &unmap };
        features[2] = { LV2_OPTIONS__options, options };
        features[3] = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        const LV2_Feature* const list[] { &features[0], &features[1], &features[2], &features[3], nullptr };

        instance = descriptor->instantiate (descriptor, 48000.0, bundle.c_str(), list);
        check (instance != nullptr, "instantiate");
        state = static_cast<const LV2_State_Interface*> (descriptor->extension_data (LV2_STATE__interface));
        check (state != nullptr, "no state interface");

        audio.resize ((size_t) numAudio * blockSize);

        for (uint32_t p = 0; p < numAudio; ++p)
            descriptor->connect_port (instance, p, audio.data() + p * blockSize);

        descriptor->connect_port (instance, numAudio, events.data());
        descriptor->connect_port (instance, numAudio + 1, notifications.data());
        descriptor->connect_port (instance, numAudio + 2, &latency);
        descriptor->connect_port (instance, numAudio + 3, &freeWheeling);
        descriptor->connect_port (instance, numAudio + 4, &enabled);
        descriptor->activate (instance);

        checkSave();
        initialState = saved;
    }

    // Frees the instance as a host does before it unloads the plug-in.
    void close()
    {
        descriptor->deactivate (instance);
        descriptor->cleanup (instance);
    }

    LV2_URID urid (const char* uri)
    {
        for (size_t i = 0; i < uris.size(); ++i)
            if (uris[i] == uri)
                return (LV2_URID) i + 1;

        uris.emplace_back (uri);
        return (LV2_URID) uris.size();
    }

    // Every property the plug-in asks for gets the bytes, as a string value. They are handed
    // over where they are, so that reading past them is seen.
    void restore (const void* data, size_t size)
    {
        value = static_cast<const char*> (data);
        valueSize = size;
        state->restore (
            instance,
            [] (LV2_State_Handle h, uint32_t, size_t* size, uint32_t* type, uint32_t* flags) -> const void* {
                auto& self = *static_cast<Host*> (h);
                *size = self.valueSize;
                *type = self.atomString;
                *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
                return self.value;
            },
            this, 0, nullptr);
    }

    // The plug-in stores its state as one string, with its terminating zero.
    void checkSave()
    {
        saved.clear();
        check (state->save (
                   instance,
                   [] (LV2_State_Handle h, uint32_t, const void* data, size_t size, uint32_t type, uint32_t) -> LV2_State_Status {
                       auto& self = *static_cast<Host*> (h);
                       check (type == self.atomString && size > 0 && static_cast<const char*> (data)[size - 1] == 0, "stored value is not a string");
                       self.saved.assign (static_cast<const char*> (data), static_cast<const char*> (data) + size);
                       return LV2_STATE_SUCCESS;
                   },
                   this, 0, nullptr)
                   == LV2_STATE_SUCCESS,
               "save refused");
        check (! saved.empty(), "nothing saved");
    }

    void play (uint8_t key)
    {
        // One note-on at the block's first sample, in a sequence of MIDI events.
        auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (events.data());
        auto* event = reinterpret_cast<LV2_Atom_Event*> (sequence + 1);
        const uint8_t noteOn[] { 0x90, key, 100 };
        event->time.frames = 0;
        event->body = { sizeof (noteOn), urid (LV2_MIDI__MidiEvent) };
        std::memcpy (event + 1, noteOn, sizeof (noteOn));
        sequence->atom = { (uint32_t) (sizeof (LV2_Atom_Sequence_Body) + sizeof (LV2_Atom_Event) + 8), urid (LV2_ATOM__Sequence) };
        sequence->body = { 0, 0 };

        // The output sequence says how much room it has.
        auto* out = reinterpret_cast<LV2_Atom*> (notifications.data());
        *out = { (uint32_t) (notifications.size() * sizeof (uint64_t) - sizeof (LV2_Atom)), urid (LV2_ATOM__Chunk) };

        std::fill (audio.begin(), audio.end(), 0.0f);
        descriptor->run (instance, blockSize);

        for (const auto sample : audio)
            check (std::isfinite (sample), "a sample that is not a number");
    }

    const LV2_Descriptor* descriptor = nullptr;
    LV2_Handle instance = nullptr;
    const LV2_State_Interface* state = nullptr;
    std::vector<std::string> uris;
    LV2_URID_Map map {};
    LV2_URID_Unmap unmap {};
    LV2_URID atomString = 0, atomInt = 0;
    int32_t maxBlock = (int32_t) blockSize;
    LV2_Options_Option options[2] {};
    LV2_Feature features[4] {};
    uint32_t numAudio = 0;
    std::vector<float> audio;
    std::vector<uint64_t> events = std::vector<uint64_t> (64);
    std::vector<uint64_t> notifications = std::vector<uint64_t> (8192);
    float latency = 0.0f, freeWheeling = 1.0f, enabled = 1.0f; // free-wheeling: blocks wait for the sounds
    const char* value = nullptr;
    size_t valueSize = 0;
    std::vector<char> saved, initialState;
};
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    return PluginHostFuzzing::initialise<Host>();
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    return PluginHostFuzzing::testOneInput<Host> (data, size);
}
