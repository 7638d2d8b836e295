#pragma once

// Keeps what the processor writes to standard output out of the renderer's report. While a
// QuietStandardOutput exists, everything written to the process's standard output (the
// processor's fixed diagnostic lines) goes to the null device; when it ends, standard output
// is the terminal or file it was before, so the report written afterwards is all a reader sees.
// Message thread.

#include <cstdio>

#if ! defined(_WIN32)
 #include <fcntl.h>
 #include <unistd.h>
#endif

class QuietStandardOutput
{
public:
    QuietStandardOutput()
    {
#if ! defined(_WIN32)
        std::fflush (stdout);
        original = ::dup (STDOUT_FILENO);
        const auto nowhere = ::open ("/dev/null", O_WRONLY);

        if (original >= 0 && nowhere >= 0)
            ::dup2 (nowhere, STDOUT_FILENO);

        if (nowhere >= 0)
            ::close (nowhere);
#endif
    }

    ~QuietStandardOutput()
    {
#if ! defined(_WIN32)
        // What the processor left in the stream's buffer goes where it was meant to go first.
        std::fflush (stdout);

        if (original >= 0)
        {
            ::dup2 (original, STDOUT_FILENO);
            ::close (original);
        }
#endif
    }

    QuietStandardOutput (const QuietStandardOutput&) = delete;
    QuietStandardOutput& operator= (const QuietStandardOutput&) = delete;

private:
    int original = -1;
};
