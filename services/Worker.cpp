/*
 * Runs posted jobs one after another on a low-priority thread that starts with the first post(),
 * and gives those jobs web requests that stop() can interrupt. Each Request enters its stream in
 * `liveRequests`, where stop() finds and cancels it. One lock guards the queue, the `busy` and
 * `stopping` flags and that set.
 */
#include "services/Worker.h"

#include "platform/AlternateSignalStack.h"

#include <algorithm>

namespace wendmoor
{

namespace
{
constexpr int fetchTimeoutMs = 15000;
constexpr int stopTimeoutMs = 10000;
constexpr int readChunkBytes = 8192;
constexpr size_t readCapBytes = 4194303; // reading stops once more than this has arrived
} // namespace

Worker::Worker (const juce::String& threadName)
    : juce::Thread (threadName)
{
}

Worker::~Worker()
{
    stop();
}

void Worker::post (std::function<void()> job)
{
    {
        const juce::ScopedLock sl (lock);

        if (stopping)
            return;

        jobs.push_back (std::move (job));

        // Started under the lock that stop() sets `stopping` under: starting a
        // thread clears its exit request, so a start after stop() would bring
        // the thread back for good.
        if (! isThreadRunning())
            startThread (juce::Thread::Priority::low);
    }

    notify();
}

bool Worker::isBusy() const
{
    const juce::ScopedLock sl (lock);
    return busy || ! jobs.empty();
}

void Worker::stop()
{
    {
        const juce::ScopedLock sl (lock);
        // Set for good: later posts are dropped, and a Request made from now on is cancelled in
        // its constructor.
        stopping = true;
        jobs.clear();
        signalThreadShouldExit();

        // A connect or read blocked in a stream returns once it is cancelled.
        for (auto* stream : liveRequests)
            stream->cancel();
    }

    notify();
    // Called without the lock, which run() needs to finish its current job.
    stopThread (stopTimeoutMs);
}

void Worker::run()
{
    vesperine::platform::ensureAlternateSignalStack();

    while (! threadShouldExit())
    {
        std::function<void()> job;

        {
            const juce::ScopedLock sl (lock);

            if (! jobs.empty())
            {
                job = std::move (jobs.front());
                jobs.pop_front();
                // Set under the same lock as the removal, so isBusy() sees no gap between a queued
                // job and a running one.
                busy = true;
            }
        }

        if (job)
        {
            job();

            const juce::ScopedLock sl (lock);
            busy = false;
        }
        else
        {
            // A notify() that arrives just before this wait is not lost: the thread's event stays
            // signalled and the wait returns at once.
            wait (-1);
        }
    }
}

juce::String Worker::fetchText (const juce::URL& url)
{
    Request request (*this, url, {}, fetchTimeoutMs);

    if (threadShouldExit())
        return {};

    auto& stream = request.stream();

    if (! stream.connect (nullptr))
        return {};

    const auto status = stream.getStatusCode();

    if (status <= 0 || threadShouldExit())
        return {};

    // Any other status gives an empty text, which callers cannot tell from an empty body.
    return status == 200 ? request.readAll() : juce::String();
}

//==============================================================================
Worker::Request::Request (Worker& w, const juce::URL& url, const juce::String& extraHeaders, int timeoutMs)
    : worker (w),
      webStream (std::make_unique<juce::WebInputStream> (url, false))
{
    webStream->withConnectionTimeout (timeoutMs);
    webStream->withNumRedirectsToFollow (5);

    if (extraHeaders.isNotEmpty())
        webStream->withExtraHeaders (extraHeaders);

    // Entry and test share one lock: either stop() finds the stream in the set, or this
    // constructor sees `stopping`.
    const juce::ScopedLock sl (worker.lock);
    worker.liveRequests.insert (webStream.get());

    if (worker.stopping)
        webStream->cancel();
}

Worker::Request::~Request()
{
    {
        // Taken out before the stream is destroyed, or stop() could cancel a deleted one.
        const juce::ScopedLock sl (worker.lock);
        worker.liveRequests.erase (webStream.get());
    }

    webStream.reset();
}

juce::String Worker::Request::readAll()
{
    juce::MemoryBlock body;
    char chunk[readChunkBytes];

    // The size is tested before each read, so the body can pass the cap by up to one chunk.
    while (! webStream->isExhausted() && ! worker.threadShouldExit() && body.getSize() <= readCapBytes)
    {
        const auto got = webStream->read (chunk, readChunkBytes);

        if (got < 1)
            break;

        body.append (chunk, (size_t) got);
    }

    const auto* data = static_cast<const char*> (body.getData());
    const auto* end = data + body.getSize();
    // The text ends at the first zero byte, or at the end of the body when there is none.
    const auto* firstZero = std::find (data, end, '\0');
    return juce::String::fromUTF8 (data, (int) (firstZero - data));
}

} // namespace wendmoor
