// How often, and for how long, this machine stops a running thread: a pinned loop that only
// reads the clock for two seconds and reports every gap between two reads longer than 5 us,
// next to the local timer interrupts the core took meanwhile. The render benchmark's
// 99.9th-percentile block is set by these gaps once a block is longer than a few microseconds.

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sched.h>
#include <string>
#include <vector>

namespace
{
double now()
{
    timespec ts {};
    clock_gettime (CLOCK_MONOTONIC, &ts);
    return (double) ts.tv_sec + (double) ts.tv_nsec * 1.0e-9;
}

// Local timer interrupts taken so far by `cpu`, or -1 where /proc/interrupts does not say.
long timerInterrupts (int cpu)
{
    std::ifstream file ("/proc/interrupts");
    std::string line;

    while (std::getline (file, line))
    {
        const auto at = line.find ("LOC:");

        if (at == std::string::npos)
            continue;

        std::size_t pos = at + 4;
        long count = -1;

        for (int c = 0; c <= cpu; ++c)
        {
            std::size_t used = 0;
            count = std::stol (line.substr (pos), &used);
            pos += used;
        }

        return count;
    }

    return -1;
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
    const long interruptsBefore = timerInterrupts (cpu);
    const double start = now();

    for (double previous = start, t = start; t - start < seconds; previous = t)
    {
        t = now();

        if (t - previous > minimumGap && gaps.size() < gaps.capacity())
            gaps.push_back (t - previous);
    }

    const long interrupts = timerInterrupts (cpu) - interruptsBefore;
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
                 "  local timer interrupts: %.0f per second\n",
                 cpu, seconds, (double) gaps.size() / seconds, (double) over30 / seconds, at (0.5), at (0.9), at (1.0),
                 lost / seconds * 100.0, interrupts >= 0 ? (double) interrupts / seconds : -1.0);
    return 0;
}
