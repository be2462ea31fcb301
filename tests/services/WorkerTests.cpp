/*
 * Exercises a worker that runs posted jobs one after another on its own thread and fetches text
 * over HTTP. Jobs report back through captured locals, so a test waits for the worker, or stops
 * it, before it reads them. The stop tests check that stopping is final: later jobs are dropped,
 * later requests do not connect, and a request already blocked is broken off. Replies come from a
 * loopback server inside the test process.
 */
#include "ServicesTestKit.h"

#include "support/LoopbackHttpServer.h"
#include "support/MessageLoop.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

using vesperine::test::LoopbackHttpServer;
using vesperine::test::waitForJobs;
using wendmoor::Worker;

TEST (Worker, RunsJobsInPostingOrderOnOneThreadNamedAfterIt)
{
    Worker worker ("Updates");
    std::mutex mutex;
    std::vector<int> order;
    std::vector<juce::String> names;
    std::vector<juce::Thread::ThreadID> threads;

    for (int i = 1; i <= 3; ++i)
    {
        // The number is captured by value because the loop changes it before the job may run. The
        // references stay valid because the test waits for the jobs before its locals go.
        worker.post ([&, i] {
            const std::lock_guard<std::mutex> sl (mutex);
            order.push_back (i);
            names.push_back (juce::Thread::getCurrentThread()->getThreadName());
            threads.push_back (juce::Thread::getCurrentThreadId());
        });
    }

    ASSERT_TRUE (waitForJobs (worker));

    const std::lock_guard<std::mutex> sl (mutex);
    EXPECT_EQ (order, (std::vector<int> { 1, 2, 3 }));

    for (size_t i = 0; i < names.size(); ++i)
    {
        EXPECT_EQ (names[i], "Updates");
        EXPECT_EQ (threads[i], threads[0]);
        EXPECT_NE (threads[i], juce::Thread::getCurrentThreadId());
    }
}

TEST (Worker, IsBusyWhileAJobRunsOrWaitsAndIdleAfterTheLast)
{
    Worker worker ("Updates");
    EXPECT_FALSE (worker.isBusy());

    juce::WaitableEvent started, release;
    // Holds the worker's thread inside the first job until the test releases it, so the second job
    // is certain to be still queued when isBusy is checked.
    worker.post ([&] { started.signal(); release.wait (-1); });
    worker.post ([] {});

    ASSERT_TRUE (started.wait (30000));
    EXPECT_TRUE (worker.isBusy());

    release.signal();
    // The signal only lets the first job go on; both jobs still have to finish on the other
    // thread, so idleness is polled for.
    EXPECT_TRUE (vesperine::test::runMessageLoopUntil ([&] { return ! worker.isBusy(); }, 30000));
}

TEST (Worker, AfterStopJobsAreDroppedAndRequestsCannotConnect)
{
    LoopbackHttpServer server;
    server.serve ("/file", "hello");

    Worker worker ("Updates");
    ASSERT_TRUE (waitForJobs (worker));
    worker.stop();
    EXPECT_FALSE (worker.isThreadRunning());

    // Counts the owners of the job's captures. While the job exists there are two, this variable
    // and the lambda's copy, so a count of one after the post shows that no queue kept the job.
    auto token = std::make_shared<int> (0);
    std::atomic<bool> ran { false };
    worker.post ([token, &ran] { ran = true; });

    EXPECT_EQ (token.use_count(), 1) << "the dropped job is destroyed at once";
    EXPECT_FALSE (ran);
    EXPECT_FALSE (worker.isBusy());
    EXPECT_FALSE (worker.isThreadRunning());

    // Made after the stop, so the refusal must also cover requests that did not exist when the
    // worker was stopped. The server would answer this path, and its count of zero shows that
    // nothing reached it.
    Worker::Request request (worker, juce::URL (server.url ("/file")), {}, 15000);
    EXPECT_FALSE (request.stream().connect (nullptr));
    EXPECT_TRUE (worker.fetchText (juce::URL (server.url ("/file"))).isEmpty());
    EXPECT_EQ (server.countRequests ("/file"), 0);
}

TEST (Worker, AStopRacingAPostFromAnotherThreadIsFinal)
{
    // Whichever comes first, once both have returned the worker's thread is
    // gone for good: a post that lost the race must not start it again.
    auto restarted = 0;

    // Which call wins depends on thread scheduling, so one round proves little; many rounds give
    // both orders a chance.
    for (int round = 0; round < 300; ++round)
    {
        Worker worker ("Updates");
        std::atomic<bool> go { false };
        std::thread poster ([&] {
            // Spins until the flag is set, so that thread start-up time does not decide the race
            // in favour of stop.
            while (! go.load())
                std::this_thread::yield();

            worker.post ([] {});
        });

        go = true;
        worker.stop();
        poster.join();

        if (worker.isThreadRunning())
            ++restarted;
    }

    EXPECT_EQ (restarted, 0);
}

TEST (Worker, StopBreaksOffARequestThatTheServerNeverAnswers)
{
    LoopbackHttpServer server;
    server.setReply ("/hang", { 200, "never sent", true });

    Worker worker ("Updates");
    std::atomic<bool> returned { false };
    // Starts as non-empty text, so an empty string at the end can only have come from fetchText.
    juce::String result = "unchanged";

    worker.post ([&] {
        result = worker.fetchText (juce::URL (server.url ("/hang")));
        returned = true;
    });

    // Stopping before the request has arrived would test a fetch that never got as far as waiting
    // for its answer.
    ASSERT_TRUE (server.waitForRequests (1, 30000));
    worker.stop();

    // Had the cancel not reached the blocked request, stop would have given
    // up after 10 s with the job still inside fetchText.
    EXPECT_TRUE (returned);
    EXPECT_TRUE (result.isEmpty());
    EXPECT_FALSE (worker.isThreadRunning());
}

TEST (Worker, FetchTextGivesTheBodyOfA200AnswerOnly)
{
    struct Case
    {
        const char* name;
        int status;
        std::string body;
        juce::String expected;
    };
    // The UTF-8 literals are split before the "e" because a hex escape takes in every hex digit
    // that follows it. Bodies with a zero byte are given a length, as a plain literal would end at
    // the zero.
    const Case cases[] = {
        { "200", 200, "hello", "hello" },
        { "200 UTF-8", 200, "Gr\xc3\xbc\xc3\x9f"
                            "e",
          juce::String::fromUTF8 ("Gr\xc3\xbc\xc3\x9f"
                                  "e") },
        { "200 empty", 200, "", "" },
        { "200 text up to a zero", 200, std::string ("ab\0cd", 5), "ab" },
        { "200 starting with zero", 200, std::string ("\0abc", 4), "" },
        { "404", 404, "missing", "" },
        { "500", 500, "broken", "" },
    };

    LoopbackHttpServer server;
    Worker worker ("Updates");

    for (auto& c : cases)
    {
        const auto path = std::string ("/") + c.name;
        server.setReply (path, { c.status, c.body, false });
        // The names contain spaces, so the URL needs them escaped, while the reply is registered
        // under the plain path.
        EXPECT_EQ (worker.fetchText (juce::URL (server.url ("/" + juce::URL::addEscapeChars (c.name, false)))), c.expected) << c.name;
    }

    EXPECT_TRUE (worker.fetchText (juce::URL (server.url ("/not-served"))).isEmpty());
}

TEST (Worker, ABodyOfFiveMebibytesIsCutJustPastFour)
{
    LoopbackHttpServer server;
    server.serve ("/big", std::string (5 * 1024 * 1024, 'a'));

    Worker worker ("Updates");
    const auto text = worker.fetchText (juce::URL (server.url ("/big")));

    // The body is all ASCII, so characters equal bytes. The length must lie from 4194304 up to,
    // but not including, 4202496: reading stops once the limit is reached, with less than 8192
    // bytes of overshoot allowed.
    EXPECT_GE (text.length(), 4 * 1024 * 1024);
    EXPECT_LT (text.length(), 4 * 1024 * 1024 + 8192);
}
