// How often, and for how long, this machine stops a running thread: a pinned loop that only
// reads the clock for two seconds and reports every gap between two reads longer than 5 us,
// next to the interrupts the core took and the time the host reported as stolen meanwhile
// (gaps without either are the host stopping the virtual processor unannounced). The render
// benchmark's 99.9th-percentile block is set by these gaps once a block is longer than a few
// microseconds.

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <fstream>
#include <sched.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
double now()
{
    timespec ts {};
    clock_gettime (CLOCK_MONOTONIC, &ts);
    return (double) ts.tv_sec + (double) ts.tv_nsec * 1.0e-9;
}

// Interrupts of every kind taken so far by `cpu` (its column of /proc/interrupts), or -1.
long interruptsOn (int cpu)
{
    std::ifstream file ("/proc/interrupts");
    std::string line;

    if (! std::getline (file, line))
        return -1;

    long total = 0;

    while (std::getline (file, line))
    {
        const auto colon = line.find (':');

        if (colon == std::string::npos)
            continue;

        const char* p = line.c_str() + colon + 1;

        for (int c = 0; c <= cpu; ++c)
        {
            char* end = nullptr;
            const long count = std::strtol (p, &end, 10);

            if (end == p)
                break; // a row with fewer columns (a per-system counter)

            if (c == cpu)
                total += count;

            p = end;
        }
    }

    return total;
}

// Time the host reports as stolen from `cpu` (/proc/stat), in seconds, or -1.
double stolenFrom (int cpu)
{
    std::ifstream file ("/proc/stat");
    std::string line;
    const auto name = "cpu" + std::to_string (cpu) + " ";

    while (std::getline (file, line))
    {
        if (line.rfind (name, 0) != 0)
            continue;

        unsigned long long fields[8] {};
        std::istringstream values (line.substr (name.size()));

        for (auto& f : fields)
            values >> f;

        return (double) fields[7] / (double) sysconf (_SC_CLK_TCK);
    }

    return -1.0;
}
} // namespace

int main()
{
    constexpr double seconds = 2.0;
    constexpr double minimumGap = 5.0e-6;
    const int cpu = sched_getcpu();
    cpu_set_t one;
    CPU_ZERO (&one);
    CPU_SET ((std::size_t) cpu, &one);
    sched_setaffinity (0, sizeof (one), &one);

    std::vector<double> gaps;
    gaps.reserve (100000);
    const long interruptsBefore = interruptsOn (cpu);
    const double stolenBefore = stolenFrom (cpu);
    const double start = now();

    for (double previous = start, t = start; t - start < seconds; previous = t)
    {
        t = now();

        if (t - previous > minimumGap && gaps.size() < gaps.capacity())
            gaps.push_back (t - previous);
    }

    const long interrupts = interruptsOn (cpu) - interruptsBefore;
    const double stolen = stolenFrom (cpu) - stolenBefore;
    std::sort (gaps.begin(), gaps.end());
    double lost = 0.0;

    for (const auto g : gaps)
        lost += g;

    const auto at = [&gaps] (double p) { return gaps.empty() ? 0.0 : gaps[(std::size_t) (p * (double) (gaps.size() - 1))] * 1.0e6; };
    const auto over30 = std::count_if (gaps.begin(), gaps.end(), [] (double g) { return g > 30.0e-6; });

    std::printf ("CPU %d, %.0f s of reading the clock:\n"
                 "  gaps over 5 us: %.0f per second (over 30 us: %.0f per second)\n"
                 "  gap length: median %.1f us, 90th percentile %.1f us, longest %.1f us\n"
                 "  time lost in gaps: %.2f %%\n"
                 "  interrupts on this core: %.0f per second; time reported as stolen: %.2f %%\n",
                 cpu, seconds, (double) gaps.size() / seconds, (double) over30 / seconds, at (0.5), at (0.9), at (1.0),
                 lost / seconds * 100.0, interrupts >= 0 ? (double) interrupts / seconds : -1.0, stolen / seconds * 100.0);
    return 0;
}
