#include <gtest/gtest.h>

#include "platform/PrivateFolder.h"
#include "platform/ProcessReaper.h"

#include <cerrno>
#include <optional>
#include <sys/wait.h>

using namespace vesperine::platform;

namespace
{
bool isReaped (int pid)
{
    int status = 0;
    return ::waitpid (pid, &status, WNOHANG) == -1 && errno == ECHILD;
}

double nowMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}

/** A child that ignores being asked to stop, as a bench stuck in a plug-in does. */
SpawnedProcess stuckChild()
{
    SpawnedProcess child;
    child.start ({ "/bin/sleep", "60" });
    return child;
}
} // namespace

TEST (ProcessReaper, EndsAChildAfterItsGraceWithoutTheCallerWaiting)
{
    constexpr int graceMs = 1500;
    ProcessReaper reaper;

    auto child = stuckChild();
    const auto pid = child.getProcessId();
    ASSERT_GT (pid, 0);
    const auto watch = openProcessHandle (pid);
    const auto folder = createPrivateFolder ("vesperine-reaper-test-");
    ASSERT_TRUE (folder.isDirectory());

    const auto handedOver = nowMs();
    reaper.add (std::move (child), graceMs, folder);
    EXPECT_LT (nowMs() - handedOver, graceMs / 2.0);
    EXPECT_EQ (child.getProcessId(), 0);

    // Within its grace it is left alone; then it is killed, reaped and its folder removed.
    EXPECT_FALSE (waitForProcessHandle (watch, graceMs / 3));
    ASSERT_TRUE (reaper.waitUntilIdle (graceMs + 10000));
    EXPECT_GE (nowMs() - handedOver, (double) graceMs);
    EXPECT_TRUE (isReaped (pid));
    EXPECT_FALSE (folder.exists());
    ::close (watch);
}

TEST (ProcessReaper, DestroyedWithChildrenInTheirGraceItEndsAndReapsThemAtOnce)
{
    constexpr int graceMs = 60000;
    std::vector<int> pids;
    std::optional<ProcessReaper> reaper (std::in_place);

    for (int i = 0; i < 2; ++i)
    {
        auto child = stuckChild();
        pids.push_back (child.getProcessId());
        reaper->add (std::move (child), graceMs);
    }

    // Its thread must not outlive it: a module's reaper goes when the module is unloaded.
    const auto destroying = nowMs();
    reaper.reset();
    EXPECT_LT (nowMs() - destroying, graceMs / 4.0);

    for (const auto pid : pids)
        EXPECT_TRUE (isReaped (pid)) << pid;
}
