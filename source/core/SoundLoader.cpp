#include "SoundLoader.h"

#if JUCE_LINUX
 #include <sys/resource.h>
 #include <sys/syscall.h>
 #include <unistd.h>
#endif

SoundLoader::Client::Client (IsWanted isWanted, Deliver deliver)
{
    link->isWanted = std::move (isWanted);
    link->deliver = std::move (deliver);
}

SoundLoader::Client::~Client()
{
    // A job may hold the link a while longer; it finds no callbacks in it.
    const std::lock_guard<std::mutex> held (link->mutex);
    link->isWanted = nullptr;
    link->deliver = nullptr;
}

//==============================================================================
SoundLoader::SoundLoader()
{
    worker.startThread();
}

SoundLoader::~SoundLoader()
{
    worker.signalThreadShouldExit();
    worker.notify();

    // A recording is a few milliseconds of decoding; the wait is for that one.
    worker.stopThread (-1);
}

void SoundLoader::request (Client& client, const juce::String& stem, double rate)
{
    {
        const std::lock_guard<std::mutex> held (queueLock);

        for (const auto& job : queue)
            if (job.stem == stem && juce::exactlyEqual (job.rate, rate) && job.client.lock() == client.link)
                return;

        queue.push_back ({ stem, rate, client.link });
    }

    worker.notify();
}

bool SoundLoader::nextJob (Job& job)
{
    for (;;)
    {
        if (worker.threadShouldExit())
            return false;

        {
            const std::lock_guard<std::mutex> held (queueLock);

            if (! queue.empty())
            {
                job = std::move (queue.front());
                queue.pop_front();
                return true;
            }
        }

        // A request (or the destructor) wakes it; a notify that came first is not lost.
        worker.wait (-1);
    }
}

void SoundLoader::Worker::run()
{
    // Background work: where it competes for a core with the host's own threads (which are
    // making and preparing instances meanwhile) it gets a smaller share, not an equal one.
    // Nothing waits for it that could not do the work itself (see waitUntilSoundsReady).
#if JUCE_LINUX
    setpriority (PRIO_PROCESS, (id_t) syscall (SYS_gettid), niceness);
#endif

    Job job;

    while (loader.nextJob (job))
    {
        const auto client = job.client.lock();

        if (client == nullptr)
            continue;

        {
            const std::lock_guard<std::mutex> held (client->mutex);

            if (client->isWanted == nullptr || ! client->isWanted (job.stem, job.rate))
                continue;
        }

        const auto samples = loader.library->get (job.stem, job.rate);
        const std::lock_guard<std::mutex> held (client->mutex);

        if (client->deliver != nullptr)
            client->deliver (job.stem, job.rate, samples);
    }
}
