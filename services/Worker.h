#pragma once

#include <juce_core/juce_core.h>

#include <deque>
#include <functional>
#include <set>

namespace wendmoor
{

/** A named background thread that runs posted jobs one at a time, oldest
    first, and lets them make HTTP requests that stopping the worker breaks off.

    The thread starts on the first post and sleeps on its event between jobs.
    After stop() it takes no more jobs, and every Request made on it is
    cancelled at birth. post(), isBusy() and stop() may be called from any
    thread; jobs run on the worker's own thread.

    @code
    Worker worker ("Updates");
    worker.post ([&] { auto text = worker.fetchText (url); ... });
    worker.stop();   // also done by the destructor
    @endcode
*/
class Worker final : public juce::Thread
{
public:
    explicit Worker (const juce::String& threadName);
    ~Worker() override;

    /** Queues a job; a job posted after stop() is destroyed without running. */
    void post (std::function<void()> job);

    /** True while a job runs or waits to run. */
    bool isBusy() const;

    /** Drops the queued jobs, cancels every live request, and waits up to
        10000 ms for the running job to return. May be called more than once.
    */
    void stop();

    /** A GET with a 15000 ms time-out: the body of a 200 answer, else empty
        text (no connection, another status, or the worker stopping).
    */
    juce::String fetchText (const juce::URL& url);

    //==============================================================================
    /** One HTTP exchange whose stream the worker cancels when it stops. Make
        it on the worker's thread and keep it for one exchange only.
    */
    class Request final
    {
    public:
        /** Prepares a GET (a POST when the URL carries post data) with the
            given connection time-out, following up to 5 redirects. Extra
            headers are added when not empty.
        */
        Request (Worker& worker, const juce::URL& url, const juce::String& extraHeaders, int timeoutMs);
        ~Request();

        /** The stream, for connecting and reading status, length and body. */
        juce::WebInputStream& stream() noexcept { return *webStream; }

        /** The body as UTF-8 text, up to the first zero byte. Reading stops
            once 4 MiB have arrived (so the text may exceed 4 MiB by less than
            one 8192-byte chunk), when the stream ends or fails, or when the
            worker is stopping.
        */
        juce::String readAll();

    private:
        Worker& worker;
        std::unique_ptr<juce::WebInputStream> webStream;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Request)
    };

private:
    void run() override;

    mutable juce::CriticalSection lock;           // guards the four members below
    std::deque<std::function<void()>> jobs;       // waiting, oldest first
    std::set<juce::WebInputStream*> liveRequests; // streams of the live Requests
    bool busy = false;                            // a job has been taken and not yet returned
    bool stopping = false;                        // set by stop(), never cleared

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Worker)
};

} // namespace wendmoor
