// Render cost of a dense groove: all eight default keys on every sixteenth note at 120 BPM
// for 60 s, velocities varying, at 48 kHz in 128-sample blocks; once dry and once with every
// effect on for tracks 3 to 6, and the ratio of the two ("resting": both again with tracks 3
// to 6 silent). Prints CPU use, the 99.9th-percentile block time, the cost of a new instance
// and of a kit change, resident memory with one and with eight instances, and heap
// allocations on the audio thread.
//
// Shared virtual machines stop a running thread several hundred times a second for tens of
// microseconds each, and that time is charged to the thread. A block that takes more than a few
// microseconds is then hit in more than one block in a thousand, so those pauses set its 99.9th
// percentile; next to each figure the benchmark prints the same percentile for a fixed
// arithmetic loop with the same median block time: what the machine alone adds to work of
// that length. It also counts the blocks that took more than 2 % of their duration, in the
// render and in the loop. The thread is kept on the core it starts on, so the scheduler does
// not move it (and its cached data) between cores mid-run; "unpinned" leaves it free.

#include "BlockTiming.h"
#include "Main.h"
#include "core/FactoryKits.h"
#include "support/AllocationCounter.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <unistd.h>
#include <vector>

namespace
{
using BlockTiming::BlockTime;
using BlockTiming::percentile;
using BlockTiming::timeBlock;
using BlockTiming::wallSeconds;

constexpr double rate = 48000.0;
constexpr int block = 128;
constexpr double seconds = 60.0;
constexpr int runs = 5;
constexpr double budget = 0.02; // a block's time, as a fraction of its duration, worth counting

void set (MultiOutSynth& p, const char* id, float value)
{
    auto* param = p.valueTreeState.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

struct Run
{
    double cpuPerAudioSecond;
    std::vector<double> blockSeconds;    // wall time of each block
    std::vector<double> blockCpuSeconds; // thread CPU time of each block
    std::size_t allocations;
};

// With `effectTracksPlay` false, tracks 3 to 6 (the effect tracks) get no notes.
Run renderGroove (bool effects, bool effectTracksPlay)
{
    MultiOutSynth p { TrackSounds::Loading::inBackground };
    p.prepareToPlay (rate, block);
    p.waitUntilSoundsReady();

    if (effects)
    {
        for (const char* id : { "hpf", "lpf", "rev", "ef3", "ef4", "ef5", "ef6" })
            set (p, id, 1.0f);

        set (p, "high", 120.0f);
        set (p, "notch", 6000.0f);
        set (p, "reverb", 0.3f);
    }

    const auto total = (int) (seconds * rate);
    const auto sixteenth = (int) (rate * 60.0 / 120.0 / 4.0);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    Run run { 0.0, {}, {}, 0 };
    run.blockSeconds.reserve ((size_t) (total / block + 1));
    run.blockCpuSeconds.reserve ((size_t) (total / block + 1));
    double cpu = 0.0;

    for (int start = 0, step = 0; start < total; start += block)
    {
        midi.clear();

        for (; step * sixteenth < start + block; ++step)
            for (int t = 0; t < 8; ++t)
                if (effectTracksPlay || t < 2 || t > 5)
                    midi.addEvent (juce::MidiMessage::noteOn (1, p.defaultKey[t], (juce::uint8) (40 + (step * 37 + t * 11) % 87)),
                                   step * sixteenth - start);

        const auto time = timeBlock ([&] {
            AllocationCounter::Scope counting (run.allocations);
            p.processBlock (buffer, midi);
        });
        run.blockSeconds.push_back (time.wall);
        run.blockCpuSeconds.push_back (time.cpu);
        cpu += time.cpu;
    }

    run.cpuPerAudioSecond = cpu / seconds;
    return run;
}

volatile float spinResult;

// A loop of dependent multiply-adds: the same work every time it runs.
float spin (int iterations)
{
    volatile float seed = 1.0f;
    float x = seed;

    for (int i = 0; i < iterations; ++i)
        x = x * 1.0000001f + 1.0e-7f;

    return x;
}

// How many of the blocks took more than `budget` of their duration.
int countOverBudget (const std::vector<double>& times)
{
    return (int) std::count_if (times.begin(), times.end(), [] (double s) { return s > budget * block / rate; });
}

struct Floor
{
    BlockTime p999; // 99.9th-percentile block times (wall, thread CPU), as fractions of a block's duration
    int overBudget; // blocks over budget in wall time, median of the runs
};

// The figures of the fixed loop sized to take `medianWallSeconds`: as many blocks and runs as
// the groove.
Floor machineFloor (double medianWallSeconds)
{
    const auto blocks = (int) (seconds * rate / block);
    const auto timeLoop = [] (int iterations) { return timeBlock ([iterations] { spinResult = spin (iterations); }); };

    std::vector<double> wall, cpu, floorsWall, floorsCpu, over;
    wall.reserve ((size_t) blocks);
    cpu.reserve ((size_t) blocks);

    for (int i = 0; i < 2000; ++i)
        wall.push_back (timeLoop (100000).wall);

    const auto iterations = (int) (100000.0 * medianWallSeconds / percentile (wall, 0.5));

    for (int r = 0; r < runs; ++r)
    {
        wall.clear();
        cpu.clear();

        for (int b = 0; b < blocks; ++b)
        {
            const auto time = timeLoop (iterations);
            wall.push_back (time.wall);
            cpu.push_back (time.cpu);
        }

        floorsWall.push_back (percentile (wall, 0.999) / (block / rate));
        floorsCpu.push_back (percentile (cpu, 0.999) / (block / rate));
        over.push_back (countOverBudget (wall));
    }

    return { { percentile (floorsWall, 0.5), percentile (floorsCpu, 0.5) }, (int) percentile (over, 0.5) };
}

// Prints the figures of one configuration and returns its median CPU per audio second.
double report (const char* name, bool effects, bool effectTracksPlay = true)
{
    std::vector<double> cpu, p999, p999Cpu, median, over;
    std::size_t allocations = 0;

    for (int r = 0; r < runs; ++r)
    {
        const auto run = renderGroove (effects, effectTracksPlay);
        cpu.push_back (run.cpuPerAudioSecond);
        p999.push_back (percentile (run.blockSeconds, 0.999) / (block / rate));
        p999Cpu.push_back (percentile (run.blockCpuSeconds, 0.999) / (block / rate));
        median.push_back (percentile (run.blockSeconds, 0.5));
        over.push_back (countOverBudget (run.blockSeconds));
        allocations += run.allocations;
    }

    const auto medianBlock = percentile (median, 0.5);
    const auto floor = machineFloor (medianBlock);

    std::sort (cpu.begin(), cpu.end());
    std::sort (p999.begin(), p999.end());
    std::sort (p999Cpu.begin(), p999Cpu.end());
    std::printf ("%s\n  CPU s per audio s: min %.5f, median %.5f (%.3f %% of one core)\n"
                 "  99.9th-percentile block: %.2f %% of its duration in wall time, %.2f %% in thread CPU time (medians of the runs)\n"
                 "  median block: %.2f %% of its duration (%.1f us wall time); a fixed loop of that length has a\n"
                 "    99.9th percentile of %.2f %% in wall time, %.2f %% in thread CPU time on this machine\n"
                 "  blocks over %.0f %% of their duration (wall time, median of the runs): %d of %d; the fixed loop: %d\n"
                 "  heap allocations on the audio thread: %zu\n",
                 name, cpu.front(), cpu[cpu.size() / 2], cpu[cpu.size() / 2] * 100.0,
                 p999[p999.size() / 2] * 100.0, p999Cpu[p999Cpu.size() / 2] * 100.0,
                 medianBlock / (block / rate) * 100.0, medianBlock * 1.0e6, floor.p999.wall * 100.0, floor.p999.cpu * 100.0,
                 budget * 100.0, (int) percentile (over, 0.5), (int) (seconds * rate / block), floor.overBudget, allocations);
    return cpu[cpu.size() / 2];
}

// Resident memory of the process in MB.
double residentMegabytes()
{
    long pages = 0, resident = 0;

    if (auto* f = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;

        std::fclose (f);
    }

    return (double) resident * (double) sysconf (_SC_PAGESIZE) / (1024.0 * 1024.0);
}

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// A session as a host restores it into a new instance: a saved state of another kit than the
// default one (Batucada), with its own kit name.
juce::MemoryBlock batucadaSession()
{
    juce::MemoryBlock saved, session;
    juce::File (VORNALTO_SOURCE_DIR).getChildFile ("fuzz/corpus/state/default.bin").loadFileAsData (saved);
    auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());

    if (xml == nullptr)
        return {};

    const auto& kit = *FactoryKits::findByName ("Batucada");

    for (int t = 0; t < 8; ++t)
        xml->setAttribute ("inst" + juce::String (t), kit.codes[(size_t) t]);

    xml->setAttribute ("disKit", kit.name);
    juce::AudioProcessor::copyXmlToBinary (*xml, session);
    return session;
}

// An instance as a host makes it (construction, restoring its session, then the first
// prepareToPlay), first alone in the process and then beside others; the resident memory with one and with eight instances;
// and how long a factory kit change takes before the new kit plays. Instances, preparations
// and kit changes return before the loader thread has decoded their recordings: the time until
// every sound is ready is measured with waitUntilSoundsReady, which decodes what is still
// missing on the calling thread, and the memory figures are taken once the sounds are there.
void instanceFigures()
{
    const auto session = batucadaSession();
    const auto before = residentMegabytes();
    std::vector<std::unique_ptr<MultiOutSynth>> instances;
    std::vector<double> built, restored, prepared;

    for (int i = 0; i < 8; ++i)
    {
        const auto start = wallSeconds();
        instances.push_back (std::make_unique<MultiOutSynth> (TrackSounds::Loading::inBackground));
        const auto made = wallSeconds();
        instances.back()->setStateInformation (session.getData(), (int) session.getSize());
        const auto restoredAt = wallSeconds();
        instances.back()->prepareToPlay (rate, block);
        const auto returned = wallSeconds();
        built.push_back (made - start);
        restored.push_back (restoredAt - made);
        prepared.push_back (returned - restoredAt);

        // The built-in recordings arrive from the loader thread; this decodes on this thread
        // what it has not done yet, as an offline render would.
        instances.back()->waitUntilSoundsReady();
        const auto ready = wallSeconds();

        if (i == 0)
        {
            std::printf ("\nFirst instance in the process: construction %.1f ms + restoring a session %.1f ms + first prepareToPlay at %.0f Hz %.1f ms"
                         " = %.1f ms (no window opened; the X11 library never loaded: %s)\n",
                         built[0] * 1000.0, restored[0] * 1000.0, rate, prepared[0] * 1000.0,
                         (built[0] + restored[0] + prepared[0]) * 1000.0,
                         juce::File ("/proc/self/maps").loadFileAsString().contains ("libX11") ? "no" : "yes");
            std::printf ("  every sound ready %.1f ms after construction began\n", (ready - start) * 1000.0);
            std::printf ("Resident memory: %.1f MB before, %.1f MB with one instance\n", before, residentMegabytes());
        }
    }

    const auto withEight = residentMegabytes();
    std::vector<double> later, laterBuilt, laterRestored, laterPrepared;

    for (size_t i = 1; i < built.size(); ++i)
    {
        later.push_back (built[i] + restored[i] + prepared[i]);
        laterBuilt.push_back (built[i]);
        laterRestored.push_back (restored[i]);
        laterPrepared.push_back (prepared[i]);
    }

    const auto first = built[0] + restored[0] + prepared[0];
    std::printf ("Resident memory with eight instances: %.1f MB\n", withEight);
    std::printf ("Instances 2 to 8: construction median %.1f ms + restore median %.1f ms + prepareToPlay median %.1f ms;"
                 " together median %.1f ms, max %.1f ms\n",
                 median (laterBuilt) * 1000.0, median (laterRestored) * 1000.0, median (laterPrepared) * 1000.0,
                 median (later) * 1000.0, *std::max_element (later.begin(), later.end()) * 1000.0);
    std::printf ("First instance against the later ones' median: %.1f ms / %.1f ms = %.2f x\n",
                 first * 1000.0, median (later) * 1000.0, first / median (later));

    std::vector<double> kitChanges;

    for (int id = 1; id <= (int) FactoryKits::kits.size(); ++id)
    {
        const auto start = wallSeconds();
        instances.front()->applyFactoryKit (id);
        instances.front()->waitUntilSoundsReady();
        kitChanges.push_back (wallSeconds() - start);
    }

    std::vector<double> again;

    for (int id = 1; id <= (int) FactoryKits::kits.size(); ++id)
    {
        const auto start = wallSeconds();
        instances.back()->applyFactoryKit (id);
        instances.back()->waitUntilSoundsReady();
        again.push_back (wallSeconds() - start);
    }

    std::printf ("Factory kit change until playable, each of the %d kits on the first instance: median %.1f ms, max %.1f ms;\n"
                 "  the same kits on another instance afterwards: median %.1f ms, max %.1f ms\n",
                 (int) kitChanges.size(), median (kitChanges) * 1000.0, *std::max_element (kitChanges.begin(), kitChanges.end()) * 1000.0,
                 median (again) * 1000.0, *std::max_element (again.begin(), again.end()) * 1000.0);
}
} // namespace

// Arguments: "off" or "on" runs only that configuration (for profiling), none runs both;
// "resting" also runs both with the effect tracks silent; "unpinned" lets the scheduler move
// the thread between cores.
int main (int argc, char** argv)
{
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);

    const juce::String only = args.contains ("on") ? "on" : args.contains ("off") ? "off"
                                                                                  : "";
    juce::ScopedJuceInitialiser_GUI juce;
    std::printf ("\nGroove: 8 keys x every 16th at 120 BPM, %.0f s, %.0f Hz, %d-sample blocks, %d runs\n", seconds, rate, block, runs);

    // Instances are made as a host makes them: on its thread, which no one has pinned, so the
    // loader thread they start runs wherever the scheduler puts it.
    instanceFigures();

    std::optional<BlockTiming::PinnedToCurrentCore> pinned;

    if (! args.contains ("unpinned"))
        if (pinned.emplace(); pinned->getCore() >= 0)
            std::printf ("\nRender thread kept on CPU %d (\"unpinned\" to leave it free)\n", pinned->getCore());

    const auto off = only != "on" ? report ("effects off", false) : 0.0;
    const auto on = only != "off" ? report ("effects on", true) : 0.0;

    if (off > 0.0 && on > 0.0)
        std::printf ("\nEffects on / effects off, median CPU per audio second: %.2f x\n", on / off);

    // Effects that hear nothing rest: the effect tracks silent, the others playing.
    if (args.contains ("resting"))
    {
        const auto quietOff = report ("effects off, tracks 3 to 6 silent", false, false);
        const auto quietOn = report ("effects on, tracks 3 to 6 silent", true, false);
        std::printf ("\nEffects on / effects off with tracks 3 to 6 silent: %.2f x\n", quietOn / quietOff);
    }

    return 0;
}
