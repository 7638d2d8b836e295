// Render cost of the dense groove as a host sees it: the built VST3 and LV2 loaded through the
// framework's hosting classes, at 48 kHz in 128-sample blocks, every processBlock call timed
// with the thread's CPU clock (so the wrapper's own work, and the conversion of the MIDI and the
// parameters into the format's terms, count too). The groove is the direct benchmark's: all
// eight default keys on every sixteenth note at 120 BPM for 60 s, velocities varying, five runs,
// each in a new instance; once with the effects off and once with every effect on (the three
// global effects, and the effect switch of tracks 3 to 6), set through the parameters a host
// sees. Prints figures; nothing passes or fails on time.
//
// A host renders in real time, and the instance decodes its recordings on a thread of its own
// after it is made; a key played before its recording is there is silent. So before each run
// every key is played in turn, in blocks at the pace of real time, until its note is heard,
// and then a few seconds of silence let those notes die away. Only the groove is timed.

#include "BlockTiming.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace
{
using BlockTiming::percentile;

constexpr double rate = 48000.0;
constexpr int block = 128;
constexpr double seconds = 60.0;
constexpr int runs = 5;
constexpr double quietAfterWarmUp = 4.0; // seconds of silence between the warm-up notes and the groove
constexpr double warmUpLimit = 60.0;     // wall seconds to wait for every key to sound

// The keys the eight tracks play in the default kit.
constexpr int defaultKeys[8] { 36, 38, 40, 41, 43, 45, 47, 48 };

struct Format
{
    const char* name;
    const char* path;
};

// The hosted parameters by their ID as the plug-in names them. The LV2 host reports an ID as a
// URI ending in ":" and the plug-in's ID; the VST3 host reports the number the plug-in's VST3
// wrapper made of the ID.
std::map<juce::String, juce::AudioProcessorParameter*> parametersById (juce::AudioPluginInstance& instance, const juce::StringArray& ids)
{
    std::map<juce::String, juce::AudioProcessorParameter*> byId;

    for (auto* p : instance.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            for (const auto& id : ids)
                if (hosted->getParameterID().fromLastOccurrenceOf (":", false, false) == id
                    || hosted->getParameterID() == juce::String (juce::VST3ClientExtensions::convertJuceParameterId (id, true)))
                    byId[id] = p;

    return byId;
}

// Turns every effect on: switches to their "on" end, the amounts to the direct benchmark's
// values, each given in its own unit and turned into the normalised value by the parameter
// itself. Returns the values as the instance reports them, or nothing when a parameter is
// missing.
std::optional<juce::String> switchEffectsOn (juce::AudioPluginInstance& instance)
{
    const juce::StringArray switches { "hpf", "lpf", "rev", "ef3", "ef4", "ef5", "ef6" };
    const std::pair<const char*, const char*> amounts[] { { "high", "120" }, { "notch", "6000" }, { "reverb", "0.3" } };
    juce::StringArray ids (switches);

    for (const auto& amount : amounts)
        ids.add (amount.first);

    auto byId = parametersById (instance, ids);

    for (const auto& id : ids)
        if (byId[id] == nullptr)
        {
            std::printf ("  no parameter with the ID \"%s\"\n", id.toRawUTF8());
            return {};
        }

    for (const auto& id : switches)
        byId[id]->setValueNotifyingHost (1.0f);

    for (const auto& amount : amounts)
    {
        auto* param = byId[amount.first];
        param->setValueNotifyingHost (param->getValueForText (amount.second));
    }

    juce::String settings;

    for (const auto& id : ids)
        settings << " " << id << "=" << byId[id]->getCurrentValueAsText();

    return settings;
}

// Plays each default key in turn, in blocks paced like real time, until its note is heard;
// then renders `quietAfterWarmUp` seconds of silence. Returns the seconds of audio rendered
// until the last key sounded, or a negative number when one stayed silent for `warmUpLimit`.
double warmUp (juce::AudioPluginInstance& instance, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const auto blockMs = (int) (1000.0 * block / rate);
    const auto attemptBlocks = (int) (0.5 * rate / block);
    const auto start = juce::Time::getMillisecondCounterHiRes();
    int rendered = 0;

    for (const auto key : defaultKeys)
    {
        bool heard = false;

        while (! heard)
        {
            if (juce::Time::getMillisecondCounterHiRes() - start > warmUpLimit * 1000.0)
                return -1.0;

            for (int b = 0; b < attemptBlocks && ! heard; ++b, ++rendered)
            {
                midi.clear();

                if (b == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 100), 0);

                buffer.clear();
                instance.processBlock (buffer, midi);
                heard = buffer.getMagnitude (0, block) > 0.0f;
                juce::Thread::sleep (blockMs);
            }
        }
    }

    for (int b = 0; b < (int) (quietAfterWarmUp * rate / block); ++b)
    {
        midi.clear();
        buffer.clear();
        instance.processBlock (buffer, midi);
    }

    return rendered * block / rate;
}

struct Run
{
    double cpuPerAudioSecond = 0.0;
    double medianBlockWall = 0.0; // seconds
    double medianBlockCpu = 0.0;  // seconds
    double warmUpAudioSeconds = 0.0;
    float peak = 0.0f; // the loudest sample of the groove: proof that the notes arrived
    juce::String effectSettings;
};

std::optional<Run> renderGroove (juce::AudioPluginFormatManager& formats, const juce::PluginDescription& description,
                                 bool effects, bool pin)
{
    juce::String error;
    auto instance = formats.createPluginInstance (description, rate, block, error);

    if (instance == nullptr)
    {
        std::printf ("  could not load it: %s\n", error.toRawUTF8());
        return {};
    }

    instance->setNonRealtime (false);
    instance->prepareToPlay (rate, block);

    const auto settings = effects ? switchEffectsOn (*instance) : juce::String();

    if (! settings)
        return {};

    juce::AudioBuffer<float> buffer (juce::jmax (2, instance->getTotalNumOutputChannels()), block);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);

    Run run;
    run.effectSettings = *settings;
    run.warmUpAudioSeconds = warmUp (*instance, buffer, midi);

    if (run.warmUpAudioSeconds < 0.0)
    {
        std::printf ("  a key stayed silent for %.0f s\n", warmUpLimit);
        return {};
    }

    const auto total = (int) (seconds * rate);
    const auto sixteenth = (int) (rate * 60.0 / 120.0 / 4.0);
    std::vector<double> wall, cpu;
    wall.reserve ((size_t) (total / block + 1));
    cpu.reserve ((size_t) (total / block + 1));
    double cpuTotal = 0.0;

    {
        // The instance's own threads are running by now, so they stay free of the pin.
        std::optional<BlockTiming::PinnedToCurrentCore> pinned;

        if (pin)
            pinned.emplace();

        for (int start = 0, step = 0; start < total; start += block)
        {
            midi.clear();

            for (; step * sixteenth < start + block; ++step)
                for (int t = 0; t < 8; ++t)
                    midi.addEvent (juce::MidiMessage::noteOn (1, defaultKeys[t], (juce::uint8) (40 + (step * 37 + t * 11) % 87)),
                                   step * sixteenth - start);

            const auto time = BlockTiming::timeBlock ([&] { instance->processBlock (buffer, midi); });
            wall.push_back (time.wall);
            cpu.push_back (time.cpu);
            cpuTotal += time.cpu;
            run.peak = juce::jmax (run.peak, buffer.getMagnitude (0, block));
        }
    }

    instance->releaseResources();
    run.cpuPerAudioSecond = cpuTotal / seconds;
    run.medianBlockWall = percentile (wall, 0.5);
    run.medianBlockCpu = percentile (cpu, 0.5);
    return run;
}

struct Figures
{
    double medianCpuPerAudioSecond = 0.0; // 0 when it could not run
    juce::String text;
};

// The figures of one configuration of one format. The instances write lines of their own to
// the output while they start, so the figures are printed together afterwards.
Figures report (juce::AudioPluginFormatManager& formats, const juce::PluginDescription& description, bool effects, bool pin)
{
    std::vector<double> cpu, wall, blockCpu, warm;
    juce::String settings;
    float peak = 1.0f;

    for (int r = 0; r < runs; ++r)
    {
        const auto run = renderGroove (formats, description, effects, pin);

        if (! run)
            return { 0.0, juce::String ("  effects ") + (effects ? "on" : "off") + ": could not run\n" };

        settings = run->effectSettings;
        peak = juce::jmin (peak, run->peak);

        cpu.push_back (run->cpuPerAudioSecond);
        wall.push_back (run->medianBlockWall);
        blockCpu.push_back (run->medianBlockCpu);
        warm.push_back (run->warmUpAudioSeconds);
    }

    const auto duration = block / rate;
    const auto median = percentile (cpu, 0.5);
    char text[1024];
    std::snprintf (text, sizeof (text),
                   "  effects %s: CPU s per audio s: min %.5f, median %.5f (%.3f %% of one core)\n"
                   "    median block: %.1f us wall time, %.1f us thread CPU time (%.2f %% / %.2f %% of its duration)\n"
                   "    warm-up until every key sounded: median %.2f s of audio; the quietest run's peak: %.2f\n",
                   effects ? "on" : "off", percentile (cpu, 0.0), median, median * 100.0,
                   percentile (wall, 0.5) * 1.0e6, percentile (blockCpu, 0.5) * 1.0e6,
                   percentile (wall, 0.5) / duration * 100.0, percentile (blockCpu, 0.5) / duration * 100.0,
                   percentile (warm, 0.5), (double) peak);
    return { median, juce::String (text) + (effects ? juce::String ("    as the instance reports them:") + settings + "\n" : juce::String()) };
}
} // namespace

// Arguments: "vst3" or "lv2" runs only that format, none runs both; "off" or "on" runs only
// that configuration; "unpinned" lets the scheduler move the rendering thread between cores.
int main (int argc, char** argv)
{
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);

    juce::ScopedJuceInitialiser_GUI juce;
    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();

    const bool pin = ! args.contains ("unpinned");
    std::printf ("\nGroove through the built plug-ins: 8 keys x every 16th at 120 BPM, %.0f s, %.0f Hz, %d-sample blocks, %d runs%s\n",
                 seconds, rate, block, runs, pin ? "; the rendering thread kept on its core (\"unpinned\" to leave it free)" : "");

    for (const auto& format : { Format { "VST3", VORNALTO_VST3_PATH }, Format { "LV2", VORNALTO_LV2_PATH } })
    {
        if ((args.contains ("vst3") || args.contains ("lv2")) && ! args.contains (juce::String (format.name).toLowerCase()))
            continue;

        juce::AudioPluginFormat* hosting = nullptr;

        for (auto* f : formats.getFormats())
            if (f->getName() == format.name)
                hosting = f;

        juce::OwnedArray<juce::PluginDescription> found;

        if (hosting != nullptr)
            hosting->findAllTypesForFile (found, format.path);

        if (found.isEmpty())
        {
            std::printf ("\n%s (%s): not found\n", format.name, format.path);
            continue;
        }

        const auto off = ! args.contains ("on") ? report (formats, *found[0], false, pin) : Figures();
        const auto on = ! args.contains ("off") ? report (formats, *found[0], true, pin) : Figures();
        std::printf ("\n%s (%s)\n%s%s", format.name, format.path, off.text.toRawUTF8(), on.text.toRawUTF8());

        if (off.medianCpuPerAudioSecond > 0.0 && on.medianCpuPerAudioSecond > 0.0)
            std::printf ("  effects on / effects off, median CPU per audio second: %.2f x\n",
                         on.medianCpuPerAudioSecond / off.medianCpuPerAudioSecond);
    }

    return 0;
}
