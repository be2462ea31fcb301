#include <gtest/gtest.h>

#include "bench_host/BenchTestCoordinator.h"
#include "bench_host/BenchWorker.h"
#include "platform/ChildLinkCoordinator.h"
#include "platform/SpawnedProcess.h"
#include "support/MessageLoop.h"

#include <condition_variable>
#include <deque>
#include <optional>
#include <set>
#include <csignal>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include "support/TempFolder.h"

using namespace vesperine;
using vesperine::test::benchExecutable;
using vesperine::test::TestCoordinator;

namespace
{
bool isReaped (int pid)
{
    int status = 0;
    return ::waitpid (pid, &status, WNOHANG) == -1 && errno == ECHILD;
}

std::set<juce::String> fifosIn (const juce::File& folder)
{
    std::set<juce::String> names;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles | juce::File::ignoreHiddenFiles))
    {
        struct stat st
        {};
        if (::lstat (entry.getFile().getFullPathName().toRawUTF8(), &st) == 0 && S_ISFIFO (st.st_mode))
            names.insert (entry.getFile().getFileName());
    }

    return names;
}

/** Whether a process holds any descriptor that leads into the folder. */
bool holdsAnythingIn (int pid, const juce::File& folder)
{
    const auto prefix = folder.getFullPathName() + "/";

    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/" + juce::String (pid) + "/fd"), false, "*", juce::File::findFiles))
        if (entry.getFile().getLinkedTarget().getFullPathName().startsWith (prefix))
            return true;

    return false;
}

/** A load whose description is not XML, long enough to travel as chunks;
    any bench answers it with a load error.
*/
juce::MemoryBlock unreadableLoad (size_t stateBytes = 20000)
{
    juce::MemoryBlock state (stateBytes);
    return encodeBenchLoad ({ "this is not XML", state, 48000.0, 512 });
}
} // namespace

//==============================================================================
TEST (BenchExecutable, StartedByOurCoordinatorItSendsItsProcessIdFirstOverAPrivateLink)
{
    const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory);
    const auto fifosBefore = fifosIn (temp);

    TestCoordinator link;
    ASSERT_TRUE (link.launch());
    const auto pid = link.getWorkerProcessId();
    ASSERT_GT (pid, 0);

    // The pipe lives in a folder of its own that only this user can enter.
    const auto folder = juce::File (link.getPipePath()).getParentDirectory();
    struct stat st
    {};
    ASSERT_EQ (::stat (folder.getFullPathName().toRawUTF8(), &st), 0);
    EXPECT_EQ (st.st_mode & 0777, 0700u);
    EXPECT_NE (folder, temp);
    EXPECT_EQ (fifosIn (folder), (std::set<juce::String> { "link_in", "link_out" }));

    const auto first = link.next (10000);
    ASSERT_TRUE (first.has_value());
    ASSERT_EQ (readBenchMessageKind (*first), (int) BenchMessageKind::processId);
    EXPECT_EQ (readBenchProcessId (*first), pid);

    // A long message crosses the pipe's small buffers as hundreds of chunks
    // between the pings, and is gathered and answered.
    ASSERT_TRUE (link.send (unreadableLoad (2 << 20)));
    const auto error = link.nextOfKind (BenchMessageKind::loadError, 10000);
    ASSERT_TRUE (error.has_value());
    EXPECT_EQ (readBenchText (*error), "The plugin didn't start in the bench's process.");

    // The kill message ends the bench by itself, well before it would be forced.
    const auto lastHeard = link.getLastMessageTime();
    EXPECT_GT (lastHeard, 0u);
    link.stop();
    EXPECT_FALSE (link.send (encodeBenchUnload()));
    EXPECT_EQ (link.getWorkerExitStatus(), 0);
    EXPECT_TRUE (isReaped (pid));
    EXPECT_FALSE (folder.exists());

    // No pipe pair of the framework's naming (<name>_in, <name>_out) was left
    // in the shared temporary folder; other programs running beside the test
    // (a debugger's pipes) may come and go there.
    for (const auto& name : fifosIn (temp))
    {
        if (fifosBefore.count (name) == 0)
        {
            EXPECT_FALSE (name.endsWith ("_in") || name.endsWith ("_out")) << name;
        }
    }
}

TEST (BenchExecutable, StartedByTheFrameworksCoordinatorFromAnotherFolderItFindsThePipe)
{
    // The framework's coordinator names its pipe without a folder and makes it
    // in /tmp; the program started from any other current folder must look there.
    struct FrameworkCoordinator final : public juce::ChildProcessCoordinator
    {
        ~FrameworkCoordinator() override { killWorkerProcess(); }
        void handleMessageFromWorker (const juce::MemoryBlock& m) override { received.push (m); }
        test::MessageQueue received;
    };

    const auto elsewhere = vesperine::test::uniqueTempFolder ("vesperine-elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory());
    const auto previous = juce::File::getCurrentWorkingDirectory();
    ASSERT_TRUE (elsewhere.setAsCurrentWorkingDirectory());

    FrameworkCoordinator coordinator;
    const auto launched = coordinator.launchWorkerProcess (benchExecutable, benchLinkId, benchLinkTimeoutMs);
    previous.setAsCurrentWorkingDirectory();
    ASSERT_TRUE (launched);

    const auto first = coordinator.received.nextOfKind (BenchMessageKind::processId, 10000);
    ASSERT_TRUE (first.has_value());
    EXPECT_GT (readBenchProcessId (*first), 0);

    ASSERT_TRUE (coordinator.sendMessageToWorker (unreadableLoad (100)));
    EXPECT_TRUE (coordinator.received.nextOfKind (BenchMessageKind::loadError, 10000).has_value());

    coordinator.killWorkerProcess();
    elsewhere.deleteRecursively();
}

TEST (BenchExecutable, WhatIsSentWhileItsLinkIsBeingMadeArrivesInOrderAfterTheStart)
{
    TestCoordinator link;
    ASSERT_TRUE (link.start (benchExecutable));

    // Sent at once, long before the program has opened its link: hundreds of
    // chunks, which the program only takes back together in their order.
    ASSERT_TRUE (link.send (unreadableLoad (1 << 20)));

    const auto first = link.next (10000);
    ASSERT_TRUE (first.has_value());
    EXPECT_EQ (readBenchMessageKind (*first), (int) BenchMessageKind::processId);

    const auto error = link.nextOfKind (BenchMessageKind::loadError, 10000);
    ASSERT_TRUE (error.has_value());
    EXPECT_EQ (readBenchText (*error), "The plugin didn't start in the bench's process.");
}

TEST (BenchExecutable, AFrameLongerThanAnyItsPeerSendsIsDroppedAndTheLinkGoesOn)
{
    TestCoordinator link;
    ASSERT_TRUE (link.launch());
    ASSERT_TRUE (link.nextOfKind (BenchMessageKind::processId, 10000).has_value());

    // No frame of ours is longer: the bench reads past it without keeping it.
    ASSERT_TRUE (link.sendMessageToWorker (encodeBenchLoad ({ "this is not XML", juce::MemoryBlock (3 * maxBenchFrame), 48000.0, 512 })));
    ASSERT_TRUE (link.send (unreadableLoad()));
    const auto error = link.nextOfKind (BenchMessageKind::loadError, 10000);
    ASSERT_TRUE (error.has_value());
    EXPECT_EQ (readBenchText (*error), "The plugin didn't start in the bench's process.");
}

TEST (BenchExecutable, EndsWithinSecondsWhenTheLinkClosesSilently)
{
    TestCoordinator link;
    ASSERT_TRUE (link.launch());
    ASSERT_TRUE (link.nextOfKind (BenchMessageKind::processId, 10000).has_value());

    link.dropLink();
    EXPECT_TRUE (link.waitForWorkerToEnd (5000));
    EXPECT_EQ (link.getWorkerExitStatus(), 0);
}

TEST (BenchExecutable, EndsAtOnceWhenTheProcessThatStartedItEnds)
{
    // Orphans of this test come back to it, so that it can reap the bench.
    ASSERT_EQ (::prctl (PR_SET_CHILD_SUBREAPER, 1), 0);
    const struct SubreaperOff
    {
        ~SubreaperOff() { ::prctl (PR_SET_CHILD_SUBREAPER, 0); }
    } subreaperOff;

    TestCoordinator link (true);
    ASSERT_TRUE (link.launch());
    const auto helper = link.getWorkerProcessId();

    const auto first = link.nextOfKind (BenchMessageKind::processId, 10000);
    ASSERT_TRUE (first.has_value());
    const auto bench = readBenchProcessId (*first);
    ASSERT_GT (bench, 0);
    EXPECT_NE (bench, helper);

    const auto benchHandle = platform::openProcessHandle (bench);
    ASSERT_GE (benchHandle, 0);

    // The link stays open: only the parent watch can end the bench this fast.
    link.terminateWorker();
    const auto ended = platform::waitForProcessHandle (benchHandle, 1000);
    EXPECT_TRUE (ended);
    EXPECT_TRUE (link.waitForWorkerToEnd (5000));

    if (! ended)
    {
        ::kill (bench, SIGKILL);
        platform::waitForProcessHandle (benchHandle, 5000);
    }

    siginfo_t info {};
    EXPECT_EQ (::waitid ((idtype_t) P_PIDFD, (id_t) benchHandle, &info, WEXITED | WNOHANG), 0);
    EXPECT_EQ (info.si_pid, bench);
    EXPECT_EQ (info.si_code, CLD_EXITED);
    EXPECT_EQ (info.si_status, 0);
    ::close (benchHandle);
}

TEST (BenchExecutable, QuitsAtOnceWithoutALinkItCanOpen)
{
    for (const auto& arguments : { juce::StringArray { benchExecutable.getFullPathName() },
                                   juce::StringArray { benchExecutable.getFullPathName(), "--wendmoor-vesperine-bench:/nonexistent/link" },
                                   juce::StringArray { benchExecutable.getFullPathName(), "--another-id:/nonexistent/link" } })
    {
        SCOPED_TRACE (arguments.joinIntoString (" "));
        platform::SpawnedProcess bench;
        ASSERT_TRUE (bench.start (arguments));
        EXPECT_TRUE (bench.waitForEnd (10000));
        EXPECT_EQ (bench.getExitStatus(), 0);
    }
}

TEST (BenchExecutable, TwoBenchesRunSideBySideEachOnItsOwnLink)
{
    TestCoordinator a, b;
    ASSERT_TRUE (a.launch());
    ASSERT_TRUE (b.launch());

    const auto idA = a.nextOfKind (BenchMessageKind::processId, 10000);
    const auto idB = b.nextOfKind (BenchMessageKind::processId, 10000);
    ASSERT_TRUE (idA.has_value() && idB.has_value());
    EXPECT_EQ (readBenchProcessId (*idA), a.getWorkerProcessId());
    EXPECT_EQ (readBenchProcessId (*idB), b.getWorkerProcessId());

    const auto folderA = juce::File (a.getPipePath()).getParentDirectory();
    const auto folderB = juce::File (b.getPipePath()).getParentDirectory();
    EXPECT_NE (folderA, folderB);

    // The second bench was started while the first link's pipes were open in
    // this process: it must not have taken them along.
    EXPECT_FALSE (holdsAnythingIn (b.getWorkerProcessId(), folderA));
    EXPECT_FALSE (holdsAnythingIn (a.getWorkerProcessId(), folderB));

    // The first bench going away leaves the second serving its link.
    a.dropLink();
    EXPECT_TRUE (a.waitForWorkerToEnd (5000));
    EXPECT_TRUE (b.isWorkerRunning());

    ASSERT_TRUE (b.send (unreadableLoad()));
    EXPECT_TRUE (b.nextOfKind (BenchMessageKind::loadError, 10000).has_value());
}

TEST (BenchExecutable, ABenchThatDiesIsNoticedAndReaped)
{
    TestCoordinator link;
    ASSERT_TRUE (link.launch());
    ASSERT_TRUE (link.nextOfKind (BenchMessageKind::processId, 10000).has_value());
    const auto pid = link.getWorkerProcessId();

    link.terminateWorker();
    EXPECT_TRUE (test::runMessageLoopUntil ([&] { return link.connectionLostCalls > 0; }, 5000));
    EXPECT_FALSE (link.isConnected());
    EXPECT_FALSE (link.send (encodeBenchUnload()));
    EXPECT_TRUE (link.waitForWorkerToEnd (5000));
    EXPECT_EQ (link.getWorkerExitStatus(), 128 + SIGKILL);
    EXPECT_TRUE (isReaped (pid));

    // Closing what is left reports nothing more.
    link.stop();
    EXPECT_EQ (link.connectionLostCalls, 1);
}

TEST (BenchExecutable, ALaunchThatCannotLinkLeavesNothingBehind)
{
    const auto runtime = vesperine::test::uniqueTempFolder ("vesperine-runtime");
    ASSERT_TRUE (runtime.createDirectory());
    const auto previous = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {});
    ::setenv ("XDG_RUNTIME_DIR", runtime.getFullPathName().toRawUTF8(), 1);

    struct Launcher final : public platform::ChildLinkCoordinator
    {
        ~Launcher() override { killWorkerProcess(); }
    };

    for (const auto& program : { juce::File ("/nonexistent/Vesperine Bench"), juce::File ("/bin/true") })
    {
        SCOPED_TRACE (program.getFullPathName());
        Launcher launcher;
        const auto started = juce::Time::getMillisecondCounter();

        // A program that ends without linking is seen at once, not after the time-out.
        EXPECT_FALSE (launcher.launchWorkerProcess (program, benchLinkId, benchLinkTimeoutMs));
        EXPECT_LT (juce::Time::getMillisecondCounter() - started, (juce::uint32) benchLinkTimeoutMs / 2);
        EXPECT_EQ (launcher.getWorkerProcessId(), 0);
        EXPECT_FALSE (launcher.isConnected());
        EXPECT_EQ (runtime.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    }

    if (previous.isEmpty())
        ::unsetenv ("XDG_RUNTIME_DIR");
    else
        ::setenv ("XDG_RUNTIME_DIR", previous.toRawUTF8(), 1);

    runtime.deleteRecursively();
}
