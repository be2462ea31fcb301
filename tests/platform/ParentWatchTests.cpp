#include "platform/ParentWatch.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <iterator>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

bool readWhole (int fd, void* data, size_t size, int timeoutMs)
{
    auto* bytes = static_cast<char*> (data);

    while (size > 0)
    {
        pollfd p { fd, POLLIN, 0 };
        if (::poll (&p, 1, timeoutMs) != 1)
            return false;

        const auto n = ::read (fd, bytes, size);
        if (n <= 0)
            return false;

        bytes += n;
        size -= (size_t) n;
    }

    return true;
}

[[noreturn]] void waitForEver()
{
    for (;;)
        ::pause();
}

TEST (ParentWatch, AParentThatCannotBeOpenedIsWatchedByPollingAndItsEndStillEndsTheChild)
{
    // Orphans come back to this test, so that it can reap the watcher.
    ASSERT_EQ (::prctl (PR_SET_CHILD_SUBREAPER, 1), 0);
    const struct SubreaperOff
    {
        ~SubreaperOff() { ::prctl (PR_SET_CHILD_SUBREAPER, 0); }
    } subreaperOff;

    int ready[2];
    ASSERT_EQ (::pipe (ready), 0);

    // This test -> middle -> watcher. The watcher's kernel refuses to open a
    // process, as a kernel without process handles does; the middle is then
    // killed. (Taking every descriptor from the watcher would refuse it too,
    // but the sanitizers need descriptors of their own to check its thread.)
    const auto middle = ::fork();
    ASSERT_GE (middle, 0);

    if (middle == 0)
    {
        if (::fork() == 0)
        {
            ::close (ready[0]);
            sock_filter refusePidfdOpen[] = {
                BPF_STMT (BPF_LD | BPF_W | BPF_ABS, (unsigned) offsetof (seccomp_data, nr)),
                BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, SYS_pidfd_open, 0, 1),
                BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
                BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
            };
            const sock_fprog filter { (unsigned short) std::size (refusePidfdOpen), refusePidfdOpen };
            ::prctl (PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
            ::prctl (PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter);

            struct
            {
                int pid;
                int refused;
            } report { ::getpid(), ::syscall (SYS_pidfd_open, ::getppid(), 0u) < 0 && errno == ENOSYS ? 1 : 0 };

            vesperine::platform::endWhenParentEnds();
            [[maybe_unused]] const auto written = ::write (ready[1], &report, sizeof (report));
            waitForEver();
        }

        waitForEver();
    }

    ::close (ready[1]);

    struct
    {
        int pid;
        int refused;
    } report {};
    const auto heard = readWhole (ready[0], &report, sizeof (report), 10000);
    ::close (ready[0]);

    ::kill (middle, SIGKILL);
    int status = 0;
    ::waitpid (middle, &status, 0);

    ASSERT_TRUE (heard) << "the watcher never reported";
    EXPECT_EQ (report.refused, 1);

    // Polling notices the new parent within a fraction of a second.
    auto ended = false;
    for (int i = 0; i < 1000 && ! ended; ++i)
    {
        ended = ::waitpid (report.pid, &status, WNOHANG) == report.pid;
        if (! ended)
            ::usleep (5000);
    }

    if (! ended)
    {
        ::kill (report.pid, SIGKILL);
        ::waitpid (report.pid, &status, 0);
    }

    ASSERT_TRUE (ended) << "the watcher outlived its parent";
    EXPECT_TRUE (WIFEXITED (status));
    EXPECT_EQ (WEXITSTATUS (status), 0);
}

} // namespace
