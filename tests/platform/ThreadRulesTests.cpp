#include <gtest/gtest.h>

#include "platform/ThreadRules.h"
#include "support/MessageLoop.h"

#include <atomic>
#include <thread>

// The check stops the program only where the project's code is built with it
// (the sanitizer trees); a Release build has nothing to test, a Debug build
// only logs the framework's assertion.
#if VESPERINE_CHECK_THREAD_RULES && ! JUCE_DEBUG

namespace
{
void messageThreadOnly() { VESPERINE_ASSERT_MESSAGE_THREAD; }
} // namespace

TEST (ThreadRulesDeathTest, ACallOffTheMessageThreadStopsTheProgramNamingThePlaceAndTheRule)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    // The test's main thread is the message thread.
    messageThreadOnly();

    // A thread that holds the message manager's lock counts as the message
    // thread while it holds it (a host may restore a state that way). The
    // lock is granted by the message loop, which this thread runs meanwhile.
    std::atomic<bool> passed { false };
    std::thread locking ([&passed] {
        const juce::MessageManagerLock lock;
        messageThreadOnly();
        passed = true;
    });
    EXPECT_TRUE (vesperine::test::runMessageLoopUntil ([&passed] { return passed.load(); }, 20000));
    locking.join();

    // Any other thread is refused, with the place of the check and the rule.
    EXPECT_DEATH ({
        std::thread other (messageThreadOnly);
        other.join();
    },
                  "ThreadRulesTests\\.cpp:[0-9]+: thread rule broken: message thread only");
}

#endif
