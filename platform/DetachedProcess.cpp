#include "platform/DetachedProcess.h"

#include "platform/ArgumentVector.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>


namespace vesperine::platform
{

namespace
{
void writeErrorAndExit (int fd, int exitCode)
{
    const int error = errno;
    [[maybe_unused]] const auto written = ::write (fd, &error, sizeof (error));
    ::_exit (exitCode);
}
} // namespace

bool startDetachedProcess (const juce::StringArray& arguments)
{
    if (arguments.isEmpty() || arguments[0].isEmpty())
        return false;

    // Everything the children need is prepared before the fork: between fork
    // and exec only async-signal-safe calls are allowed, since other threads
    // of this process may hold locks (the allocator's among them).
    ArgumentVector argv (arguments);

    const auto highestDescriptor = (int) juce::jlimit (3L, 65536L, ::sysconf (_SC_OPEN_MAX));

    // The program's side of this pipe closes when exec succeeds; when it
    // fails, the reason arrives through it before the end.
    int errorPipe[2];
    if (::pipe2 (errorPipe, O_CLOEXEC) != 0)
        return false;

    const auto middle = ::fork();

    if (middle < 0)
    {
        ::close (errorPipe[0]);
        ::close (errorPipe[1]);
        return false;
    }

    if (middle == 0)
    {
        // The middle process only forks the program and ends, so that the
        // program is handed to the system, which reaps it when it ends.
        ::close (errorPipe[0]);
        const auto program = ::fork();

        if (program < 0)
            writeErrorAndExit (errorPipe[1], 1);

        if (program > 0)
            ::_exit (0);

        ::setsid();

        struct sigaction defaultAction
        {};
        defaultAction.sa_handler = SIG_DFL;
        sigemptyset (&defaultAction.sa_mask);

        for (int s = 1; s < NSIG; ++s)
            if (s != SIGKILL && s != SIGSTOP)
                ::sigaction (s, &defaultAction, nullptr);

        sigset_t noSignals;
        sigemptyset (&noSignals);
        ::sigprocmask (SIG_SETMASK, &noSignals, nullptr);

        // Descriptors this process holds (pipes, sockets, files) must not
        // reach the program: they close on exec.
        if (::close_range (3, ~0U, CLOSE_RANGE_CLOEXEC) != 0)
            for (int fd = 3; fd < highestDescriptor; ++fd)
                ::fcntl (fd, F_SETFD, FD_CLOEXEC);

        ::execv (argv.program(), argv.get());
        writeErrorAndExit (errorPipe[1], 127);
    }

    ::close (errorPipe[1]);

    int status = 0;
    while (::waitpid (middle, &status, 0) < 0 && errno == EINTR)
    {
    }

    int childError = 0;
    ssize_t got = 0;
    while ((got = ::read (errorPipe[0], &childError, sizeof (childError))) < 0 && errno == EINTR)
    {
    }

    ::close (errorPipe[0]);
    return got == 0;
}

bool allowOwnerToExecute (const juce::File& file)
{
    struct stat info
    {};
    const auto path = file.getFullPathName().toStdString();

    if (::stat (path.c_str(), &info) != 0)
        return false;

    return ::chmod (path.c_str(), info.st_mode | S_IXUSR) == 0;
}

} // namespace vesperine::platform
