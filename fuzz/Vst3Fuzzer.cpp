// Hands arbitrary bytes to the built VST3 as a host hands it a saved project's state
// (IComponent::setState), then saves the state (getState) and plays one block with a note, as a
// host does after loading a project. The plug-in is loaded from its bundle the way a host loads
// it: the module's factory makes the component, and none of the plug-in's code is linked in, so
// the framework's wrapper sees the bytes before the processor does. A crash, a sanitizer report,
// a refused save or a sample that is not a number is a finding.
// One component serves the whole run; after each input it gets back its first state.

#include "PluginHostFuzzing.h"

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstevents.h>

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize (int*, char***);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

namespace
{
using namespace Steinberg;

void check (bool condition, const char* what)
{
    if (! condition)
    {
        std::fprintf (stderr, "vst3 fuzz: %s\n", what);
        std::abort();
    }
}

bool sameId (const TUID a, const TUID b) { return std::memcmp (a, b, sizeof (TUID)) == 0; }

// The stream a host gives setState and getState: bytes in memory with a read/write position.
// It says its size, as the streams of most hosts do. It lives as long as the call, so counting
// references is not needed.
class MemoryStream final : public IBStream, public ISizeableStream
{
public:
    void reset (const void* data, size_t size)
    {
        bytes.assign (static_cast<const char*> (data), static_cast<const char*> (data) + size);
        position = 0;
    }

    const std::vector<char>& contents() const { return bytes; }

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (sameId (iid, FUnknown_iid) || sameId (iid, IBStream_iid))
            *obj = static_cast<IBStream*> (this);
        else if (sameId (iid, ISizeableStream_iid))
            *obj = static_cast<ISizeableStream*> (this);
        else
        {
            *obj = nullptr;
            return kNoInterface;
        }

        return kResultOk;
    }

    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        const auto n = (size_t) std::clamp<int64> ((int64) bytes.size() - position, 0, std::max (numBytes, 0));
        std::memcpy (buffer, bytes.data() + position, n);
        position += (int64) n;

        if (numBytesRead != nullptr)
            *numBytesRead = (int32) n;

        return kResultTrue;
    }

    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        if (numBytes < 0)
            return kInvalidArgument;

        if ((size_t) position + (size_t) numBytes > bytes.size())
            bytes.resize ((size_t) position + (size_t) numBytes);

        std::memcpy (bytes.data() + position, buffer, (size_t) numBytes);
        position += numBytes;

        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;

        return kResultTrue;
    }

    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
    {
        const auto base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? position
                                                                      : (int64) bytes.size();

        if (base + pos < 0)
            return kInvalidArgument;

        position = base + pos;

        if (result != nullptr)
            *result = position;

        return kResultTrue;
    }

    tresult PLUGIN_API tell (int64* pos) override
    {
        if (pos != nullptr)
            *pos = position;

        return kResultTrue;
    }

    tresult PLUGIN_API getStreamSize (int64& size) override
    {
        size = (int64) bytes.size();
        return kResultTrue;
    }

    tresult PLUGIN_API setStreamSize (int64) override { return kNotImplemented; }

private:
    std::vector<char> bytes;
    int64 position = 0;
};

// One note-on at the block's first sample.
class OneNote final : public Vst::IEventList
{
public:
    explicit OneNote (int16 pitch)
    {
        event.type = Vst::Event::kNoteOnEvent;
        event.noteOn.pitch = pitch;
        event.noteOn.velocity = 0.8f;
        event.noteOn.noteId = -1;
    }

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        *obj = sameId (iid, FUnknown_iid) || sameId (iid, Vst::IEventList_iid) ? this : nullptr;
        return *obj != nullptr ? kResultOk : kNoInterface;
    }

    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    int32 PLUGIN_API getEventCount() override { return 1; }

    tresult PLUGIN_API getEvent (int32 index, Vst::Event& e) override
    {
        if (index != 0)
            return kInvalidArgument;

        e = event;
        return kResultOk;
    }

    tresult PLUGIN_API addEvent (Vst::Event&) override { return kNotImplemented; }

private:
    Vst::Event event {};
};

struct Host
{
    static constexpr int blockSize = 64;

    Host()
    {
        const std::string bundle = VORNALTO_VST3_PATH;
        const auto binary = bundle + "/Contents/x86_64-linux/" + bundle.substr (bundle.find_last_of ('/') + 1, bundle.size() - bundle.find_last_of ('/') - 6) + ".so";
        module = dlopen (binary.c_str(), RTLD_NOW | RTLD_LOCAL);
        check (module != nullptr, dlerror());

        using Entry = bool (*) (void*);
        using GetFactory = IPluginFactory* (*) ();
        auto entry = reinterpret_cast<Entry> (dlsym (module, "ModuleEntry"));
        auto getFactory = reinterpret_cast<GetFactory> (dlsym (module, "GetPluginFactory"));
        check (entry != nullptr && getFactory != nullptr && entry (module), "not a VST3 module");

        auto* factory = getFactory();
        check (factory != nullptr, "no factory");

        for (int32 i = 0; i < factory->countClasses() && component == nullptr; ++i)
        {
            PClassInfo info {};

            if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
                factory->createInstance (info.cid, Vst::IComponent_iid, reinterpret_cast<void**> (&component));
        }

        check (component != nullptr && component->initialize (nullptr) == kResultOk, "no component");
        check (component->queryInterface (Vst::IAudioProcessor_iid, reinterpret_cast<void**> (&processor)) == kResultOk,
               "no audio processor");

        // Played as an offline render: a block waits for the sounds a state asked for, so a
        // finding replays the same way however fast the plug-in's loader thread was.
        Vst::ProcessSetup setup { Vst::kOffline, Vst::kSample32, blockSize, 48000.0 };
        check (processor->setupProcessing (setup) == kResultOk, "setupProcessing");
        check (component->setActive (true) == kResultOk, "setActive");
        processor->setProcessing (true);

        const auto numBuses = component->getBusCount (Vst::kAudio, Vst::kOutput);
        channels.resize ((size_t) numBuses * 2 * blockSize);
        pointers.resize ((size_t) numBuses * 2);
        outputs.resize ((size_t) numBuses);

        for (size_t b = 0; b < outputs.size(); ++b)
        {
            pointers[2 * b] = channels.data() + 2 * b * blockSize;
            pointers[2 * b + 1] = pointers[2 * b] + blockSize;
            outputs[b].numChannels = 2;
            outputs[b].channelBuffers32 = &pointers[2 * b];
        }

        stream.reset (nullptr, 0);
        check (component->getState (&stream) == kResultOk, "getState");
        initialState = stream.contents();
    }

    void restore (const void* data, size_t size)
    {
        stream.reset (data, size);
        component->setState (&stream);
    }

    // The state saves, and what it saves ends with the wrapper's own trailer.
    void checkSave()
    {
        stream.reset (nullptr, 0);
        check (component->getState (&stream) == kResultOk, "getState refused");
        const auto& saved = stream.contents();
        static constexpr char magic[] = "JUCEPrivateData";
        check (saved.size() > sizeof (magic) && std::memcmp (saved.data() + saved.size() - (sizeof (magic) - 1), magic, sizeof (magic) - 1) == 0,
               "saved state has no trailer");
    }

    void play (int16 pitch)
    {
        OneNote note (pitch);
        Vst::ProcessData data;
        data.processMode = Vst::kOffline;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = blockSize;
        data.numOutputs = (int32) outputs.size();
        data.outputs = outputs.data();
        data.inputEvents = &note;
        std::fill (channels.begin(), channels.end(), 0.0f);
        check (processor->process (data) == kResultOk, "process");

        for (const auto sample : channels)
            check (std::isfinite (sample), "a sample that is not a number");
    }

    // Frees the instance as a host does before it unloads the plug-in.
    void close()
    {
        processor->setProcessing (false);
        component->setActive (false);
        component->terminate();
        processor->release();
        component->release();
    }

    void* module = nullptr;
    Vst::IComponent* component = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
    MemoryStream stream;
    std::vector<char> initialState;
    std::vector<float> channels;
    std::vector<float*> pointers;
    std::vector<Vst::AudioBusBuffers> outputs;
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
