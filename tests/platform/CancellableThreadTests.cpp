/*
 * Checks that a CancellableThread wakes on notify, stops when asked, and can be ended even while
 * blocked in a call that never returns. The worker reports its progress through atomics, and the
 * tests spin on these before they act.
 */
#include <gtest/gtest.h>

#include "platform/CancellableThread.h"

#include <poll.h>

using vesperine::platform::CancellableThread;

namespace
{

/** Waits in its loop, or for good inside a poll once told to. */
struct Worker final : public CancellableThread
{
    Worker() : CancellableThread ("test worker") {}
    // Stops the thread here because run() uses this class's members, which are gone by the time
    // the base destructor runs.
    ~Worker() override { stopThread (100); }

    void run() override
    {
        while (! threadShouldExit())
        {
            ++loops;

            if (getStuck)
            {
                // Set before the poll, which has no descriptors and no timeout, so the exit flag
                // is not looked at again.
                stuck = true;
                ::poll (nullptr, 0, -1);
            }

            wait (-1);
        }
    }

    std::atomic<int> loops { 0 };
    std::atomic<bool> getStuck { false }, stuck { false };
};

TEST (CancellableThread, WakesOnNotifyAndStopsWhenAsked)
{
    Worker worker;
    ASSERT_TRUE (worker.startThread());
    EXPECT_FALSE (worker.startThread());

    while (worker.loops < 1)
        juce::Thread::yield();

    worker.notify();

    while (worker.loops < 2)
        juce::Thread::yield();

    EXPECT_TRUE (worker.isThreadRunning());
    EXPECT_TRUE (worker.stopThread (5000));
    EXPECT_FALSE (worker.isThreadRunning());
}

TEST (CancellableThread, AThreadStuckInAWaitIsCancelledAndTheProcessGoesOn)
{
    Worker worker;
    worker.getStuck = true;
    ASSERT_TRUE (worker.startThread());

    while (! worker.stuck)
        juce::Thread::yield();

    EXPECT_TRUE (worker.stopThread (50));
    EXPECT_FALSE (worker.isThreadRunning());
}

} // namespace
