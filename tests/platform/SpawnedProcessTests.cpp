/*
 * Starts short shell and sleep commands and checks their exit status, their reaping and what they
 * inherit, then checks where private folders are made and with which mode. A test notes the pid
 * while the child runs, lets the object wait or be destroyed, and afterwards asks the kernel
 * whether this process still has that child. The streams test swaps this program's own descriptors
 * 0 to 2 for the time of the spawn, and the folder test sets an environment variable for each
 * case, so neither can share the process with a test running at the same time.
 */
#include <gtest/gtest.h>

#include "platform/PrivateFolder.h"
#include "platform/SpawnedProcess.h"
#include "support/ScopedEnv.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include "support/TempFolder.h"

using namespace vesperine::platform;
using vesperine::test::ScopedEnv;

namespace
{
// True once pid is no longer a child of this process. A running child makes waitpid return 0, and
// one that has ended unreaped makes it return the pid, so both give false. In the second case this
// call itself reaps the child, and asking again would give true.
bool isZombieOrGone (int pid)
{
    // Reaped children are no longer ours to wait for.
    int status = 0;
    return ::waitpid (pid, &status, WNOHANG) == -1 && errno == ECHILD;
}
} // namespace

TEST (SpawnedProcess, ReportsTheExitCodeAndLeavesNoZombie)
{
    SpawnedProcess p;
    ASSERT_TRUE (p.start ({ "/bin/sh", "-c", "exit 3" }));
    // Read before the wait, since the object answers 0 once its child has been waited for.
    const auto pid = p.getProcessId();
    EXPECT_GT (pid, 0);

    EXPECT_TRUE (p.waitForEnd (5000));
    EXPECT_EQ (p.getExitStatus(), 3);
    EXPECT_FALSE (p.isRunning());
    EXPECT_EQ (p.getProcessId(), 0);
    EXPECT_TRUE (isZombieOrGone (pid));

    // A missing program and an empty command must both be reported by start itself, not by a later
    // exit status.
    EXPECT_FALSE (p.start ({ "/nonexistent/program" }));
    EXPECT_FALSE (p.start ({}));
}

TEST (SpawnedProcess, KillingEndsTheChildAndDestructionReapsARunningOne)
{
    int pid = 0;

    {
        SpawnedProcess p;
        ASSERT_TRUE (p.start ({ "/bin/sleep", "30" }));
        EXPECT_TRUE (p.isRunning());
        EXPECT_FALSE (p.waitForEnd (50));

        p.kill();
        EXPECT_TRUE (p.waitForEnd (5000));
        // An end by signal is reported as a shell does it, 128 plus the signal's number: SIGKILL
        // is 9, so 137.
        EXPECT_EQ (p.getExitStatus(), 128 + SIGKILL);

        // This second child is still asleep when p goes out of scope, so the check after the block
        // tests the destructor.
        ASSERT_TRUE (p.start ({ "/bin/sleep", "30" }));
        pid = p.getProcessId();
    }

    EXPECT_TRUE (isZombieOrGone (pid));
}

TEST (SpawnedProcess, TheChildInheritsNoDescriptorFromThreeUp)
{
    // A descriptor opened without close-on-exec, as the framework's pipes are.
    int fds[2];
    ASSERT_EQ (::pipe (fds), 0);
    // The script's exit code tells the cases apart: 1 means one of the pipe's ends reached the
    // child, 2 that standard error is missing, 0 that both conditions hold.
    const auto script = juce::String ("for fd in ") + juce::String (fds[0]) + " " + juce::String (fds[1])
                      + "; do [ -e /proc/self/fd/$fd ] && exit 1; done; [ -e /proc/self/fd/2 ] || exit 2; exit 0";

    SpawnedProcess p;
    ASSERT_TRUE (p.start ({ "/bin/sh", "-c", script }));
    EXPECT_TRUE (p.waitForEnd (5000));
    EXPECT_EQ (p.getExitStatus(), 0);

    ::close (fds[0]);
    ::close (fds[1]);
}

TEST (SpawnedProcess, TheChildNeitherWritesToNorReadsFromThisProgramsStreams)
{
    // This program's streams, for the time of the spawn: input with a line
    // waiting to be read, output and error into a file.
    const auto folder = vesperine::test::uniqueTempFolder ("vesperine-streams");
    ASSERT_TRUE (folder.createDirectory());
    const auto outputFile = folder.getChildFile ("output");

    int input[2];
    ASSERT_EQ (::pipe (input), 0);
    ASSERT_EQ (::write (input[1], "host input\n", 11), 11);
    const auto output = ::open (outputFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE (output, 0);

    // Text still buffered in stdio would otherwise be written to the file once descriptors 1 and 2
    // point there, and the check for an empty file would fail.
    std::fflush (stdout);
    std::fflush (stderr);
    const int saved[3] = { ::dup (0), ::dup (1), ::dup (2) };
    ::dup2 (input[0], 0);
    ::dup2 (output, 1);
    ::dup2 (output, 2);

    SpawnedProcess p;
    // read succeeds if the waiting line reaches the child, which gives exit 1; at end of input it
    // fails and the script exits 0.
    const auto started = p.start ({ "/bin/sh", "-c", "echo to-output; echo to-error >&2; if read line; then exit 1; fi; exit 0" });
    const auto ended = started && p.waitForEnd (5000);

    // The streams go back before the results are checked: a failed ASSERT returns at once, and its
    // message would end up in the file.
    for (int fd = 0; fd < 3; ++fd)
    {
        ::dup2 (saved[fd], fd);
        ::close (saved[fd]);
    }

    ::close (output);
    ::close (input[0]);
    ::close (input[1]);

    ASSERT_TRUE (started);
    EXPECT_TRUE (ended);
    EXPECT_EQ (p.getExitStatus(), 0) << "the child read this program's input";
    EXPECT_EQ (outputFile.loadFileAsString(), juce::String());
    folder.deleteRecursively();
}

TEST (PrivateFolder, IsOnlyTheUsersAndHasNoSpaceInItsPath)
{
    const auto base = vesperine::test::uniqueTempFolder ("vesperine-runtime");
    ASSERT_TRUE (base.createDirectory());

    const auto spaced = base.getChildFile ("with space");
    ASSERT_TRUE (spaced.createDirectory());

    struct Case
    {
        juce::String runtime;
        juce::File expectedParent;
    };
    const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory);

    // Just the first case, an absolute path of an existing folder without a space, is used as it
    // is. The other three fall back to the temporary folder, whose own path must be free of spaces
    // for the check below to pass.
    for (const auto& c : { Case { base.getFullPathName(), base },
                           Case { spaced.getFullPathName(), temp },
                           Case { "relative/dir", temp },
                           Case { base.getChildFile ("missing").getFullPathName(), temp } })
    {
        SCOPED_TRACE (c.runtime);
        ScopedEnv env ("XDG_RUNTIME_DIR", c.runtime);

        const auto folder = createPrivateFolder ("vesperine-test-");
        ASSERT_TRUE (folder.isDirectory());
        EXPECT_EQ (folder.getParentDirectory(), c.expectedParent);
        EXPECT_FALSE (folder.getFullPathName().containsChar (' '));
        EXPECT_TRUE (folder.getFileName().startsWith ("vesperine-test-"));

        struct stat st
        {};
        ASSERT_EQ (::stat (folder.getFullPathName().toRawUTF8(), &st), 0);
        EXPECT_EQ (st.st_mode & 0777, 0700u);

        // Two folders are never the same.
        const auto other = createPrivateFolder ("vesperine-test-");
        EXPECT_NE (other, folder);

        // A pipe inside makes the folder non-empty, so removing it has to cope with an entry that
        // is not a regular file.
        ASSERT_EQ (::mkfifo (folder.getChildFile ("link_in").getFullPathName().toRawUTF8(), 0600), 0);
        removePrivateFolder (folder);
        removePrivateFolder (other);
        EXPECT_FALSE (folder.exists());
        EXPECT_FALSE (other.exists());
    }

    base.deleteRecursively();
}
