#pragma once

// Decodes built-in instruments away from the threads that ask for them, so that making an
// instance, preparing it or changing its kit returns at once. One loader thread per process,
// shared by every instance (hold it through juce::SharedResourcePointer<SoundLoader>): it takes
// requests in order, decodes each into the shared BuiltInLibrary and hands the recordings to the
// client that asked, on the loader thread. A client that goes away takes its callbacks with it:
// once its destructor has returned none of them runs, and none is running.
//
// request() and Client: any thread but the audio thread. Client's callbacks: the loader thread.

#include "BuiltInLibrary.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class SoundLoader
{
public:
    // Where a requester's recordings go.
    class Client
    {
    public:
        // Still needed? Asked before decoding, so work that a later change made pointless is skipped.
        using IsWanted = std::function<bool (const juce::String& stem, double rate)>;
        // The recordings asked for: invalid when they did not decode.
        using Deliver = std::function<void (const juce::String& stem, double rate, const LayeredSamples&)>;

        Client (IsWanted isWanted, Deliver deliver);
        // Waits for a callback that is running now; no callback runs afterwards.
        ~Client();

    private:
        friend class SoundLoader;

        struct Link
        {
            std::mutex mutex; // held while a callback runs, and while the client goes
            IsWanted isWanted;
            Deliver deliver;
        };

        std::shared_ptr<Link> link = std::make_shared<Link>();
        JUCE_DECLARE_NON_COPYABLE (Client)
    };

    SoundLoader();
    // Finishes the recording it is decoding, if any; the requests still queued are dropped.
    ~SoundLoader();

    // Queues the instrument `stem` at `rate` (0: its recordings' own rate) for `client` and
    // returns at once. The same request already waiting in the queue is not queued again.
    void request (Client& client, const juce::String& stem, double rate);

private:
    struct Job
    {
        juce::String stem;
        double rate = 0.0;
        std::weak_ptr<Client::Link> client; // a client gone is skipped, never touched
    };

    class Worker : public juce::Thread
    {
    public:
        static constexpr int niceness = 5; // about a quarter of a core shared with a thread at 0

        explicit Worker (SoundLoader& l) : juce::Thread ("Vornalto sound loader"), loader (l) {}
        void run() override;

    private:
        SoundLoader& loader;
    };

    // The next job, or false when the thread should stop.
    bool nextJob (Job& job);

    juce::SharedResourcePointer<BuiltInLibrary> library;
    std::mutex queueLock;
    std::deque<Job> queue;
    Worker worker { *this };

    JUCE_DECLARE_NON_COPYABLE (SoundLoader)
};

// Which of an instance's tracks wait for which recordings from the loader: an instrument's stem
// and the rate it was asked at, per track. Guarded by a small lock of its own, held only to read
// or write these few fields, so the loader can ask "is this still wanted?" without taking the
// instance's table lock (and without making the message thread wait on a preempted loader).
// Any thread but the audio thread; isEmpty from any thread.
template <int numTracks>
class WaitingTracks
{
public:
    using Wanted = std::pair<juce::String, double>;

    void start (int track, const juce::String& stem, double rate)
    {
        const std::lock_guard<std::mutex> held (mutex);

        if (stems[track].isEmpty())
            count.fetch_add (1, std::memory_order_acq_rel);

        stems[track] = stem;
        rates[track] = rate;
    }

    void stop (int track)
    {
        const std::lock_guard<std::mutex> held (mutex);

        if (stems[track].isNotEmpty())
            count.fetch_sub (1, std::memory_order_acq_rel);

        stems[track] = {};
    }

    bool waitsFor (int track, const juce::String& stem, double rate) const
    {
        const std::lock_guard<std::mutex> held (mutex);
        return trackWaitsFor (track, stem, rate);
    }

    bool anyWaitsFor (const juce::String& stem, double rate) const
    {
        const std::lock_guard<std::mutex> held (mutex);

        for (int t = 0; t < numTracks; ++t)
            if (trackWaitsFor (t, stem, rate))
                return true;

        return false;
    }

    // Everything waited for, each once.
    std::vector<Wanted> wanted() const
    {
        const std::lock_guard<std::mutex> held (mutex);
        std::vector<Wanted> result;

        for (int t = 0; t < numTracks; ++t)
            if (stems[t].isNotEmpty() && std::find (result.begin(), result.end(), Wanted { stems[t], rates[t] }) == result.end())
                result.emplace_back (stems[t], rates[t]);

        return result;
    }

    // No track waits. Any thread, without a lock.
    bool isEmpty() const noexcept { return count.load (std::memory_order_acquire) == 0; }

private:
    bool trackWaitsFor (int track, const juce::String& stem, double rate) const
    {
        return stems[track].isNotEmpty() && stems[track] == stem && juce::exactlyEqual (rates[track], rate);
    }

    mutable std::mutex mutex;
    juce::String stems[(size_t) numTracks];
    double rates[(size_t) numTracks] {};
    std::atomic<int> count { 0 };
};
