#pragma once

// What the render benchmarks share: timing one block of work by wall clock and by the thread's
// own CPU clock, percentiles of the times, and keeping the rendering thread on one core.

#include <algorithm>
#include <chrono>
#include <ctime>
#include <sched.h>
#include <vector>

namespace BlockTiming
{
inline double threadCpuSeconds()
{
    timespec ts {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double) ts.tv_sec + (double) ts.tv_nsec * 1.0e-9;
}

inline double wallSeconds()
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Times one block of work: wall time read tightly around it (the thread CPU clock is a system
// call of about half a microsecond here, so it is read outside), thread CPU time around that.
struct BlockTime
{
    double wall, cpu;
};

template <typename Work>
BlockTime timeBlock (Work&& work)
{
    const auto cpuStart = threadCpuSeconds();
    const auto wallStart = wallSeconds();
    work();
    const auto wallEnd = wallSeconds();
    return { wallEnd - wallStart, threadCpuSeconds() - cpuStart };
}

// The value below which a fraction p of the values lie (p = 0.5: the median).
inline double percentile (std::vector<double> values, double p)
{
    if (values.empty())
        return 0.0;

    std::sort (values.begin(), values.end());
    return values[(size_t) std::min ((double) values.size() - 1, p * (double) values.size())];
}

// Keeps the calling thread on the core it runs on now, so the scheduler does not move it (and
// its cached data) between cores mid-run; lets it go again when destroyed. Threads started
// meanwhile inherit the restriction, so start them before or after.
class PinnedToCurrentCore
{
public:
    PinnedToCurrentCore()
    {
        if (sched_getaffinity (0, sizeof (previous), &previous) != 0)
            return;

        cpu_set_t one;
        CPU_ZERO (&one);
        const auto current = sched_getcpu();

        if (current < 0)
            return;

        CPU_SET ((std::size_t) current, &one);

        if (sched_setaffinity (0, sizeof (one), &one) == 0)
            core = current;
    }

    ~PinnedToCurrentCore()
    {
        if (core >= 0)
            sched_setaffinity (0, sizeof (previous), &previous);
    }

    PinnedToCurrentCore (const PinnedToCurrentCore&) = delete;
    PinnedToCurrentCore& operator= (const PinnedToCurrentCore&) = delete;

    // The core the thread is kept on, or -1 when it could not be kept.
    int getCore() const { return core; }

private:
    cpu_set_t previous {};
    int core = -1;
};
} // namespace BlockTiming
