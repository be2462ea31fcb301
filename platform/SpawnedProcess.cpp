#include "platform/SpawnedProcess.h"

#include "platform/ArgumentVector.h"

#include <cerrno>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <utility>
#include <vector>

extern char** environ;

namespace vesperine::platform
{

namespace
{
int pidfdOpen (int processId)
{
    return (int) ::syscall (SYS_pidfd_open, (pid_t) processId, 0u);
}

int pidfdSendSignal (int fd, int signalNumber)
{
    return (int) ::syscall (SYS_pidfd_send_signal, fd, signalNumber, nullptr, 0u);
}
} // namespace

int openProcessHandle (int processId)
{
    if (processId <= 0)
        return -1;

    return pidfdOpen (processId);
}

bool waitForProcessHandle (int fd, int timeoutMs)
{
    if (fd < 0)
        return true;

    const auto end = juce::Time::getMillisecondCounterHiRes() + juce::jmax (0, timeoutMs);

    for (;;)
    {
        pollfd p { fd, POLLIN, 0 };
        const auto wait = timeoutMs < 0 ? -1 : (int) std::ceil (juce::jmax (0.0, end - juce::Time::getMillisecondCounterHiRes()));
        const auto r = ::poll (&p, 1, wait);

        if (r > 0)
            return true;

        if (r == 0 || errno != EINTR)
            return false;
    }
}

//==============================================================================
SpawnedProcess::~SpawnedProcess()
{
    endAndReap (0);
}

SpawnedProcess::SpawnedProcess (SpawnedProcess&& other) noexcept
    : pid (std::exchange (other.pid, 0)),
      pidfd (std::exchange (other.pidfd, -1)),
      exitStatus (other.exitStatus)
{
}

bool SpawnedProcess::start (const juce::StringArray& arguments)
{
    endAndReap (0);
    exitStatus = -1;

    if (arguments.isEmpty())
        return false;

    ArgumentVector argv (arguments);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init (&actions);
    posix_spawnattr_init (&attributes);

    // Descriptors opened without close-on-exec (the framework's pipes among
    // them) must not reach the child: one bench holding another's link open
    // would keep that link alive after its own bench has gone.
    posix_spawn_file_actions_addclosefrom_np (&actions, 3);

    // Nor do this program's standard streams: what the child or a plug-in in
    // it prints must not land in the host's output, and it must never read
    // the host's input. They are /dev/null rather than closed, so that a file
    // the child opens later never becomes its standard output by accident.
    posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    sigset_t noSignals, defaults;
    sigemptyset (&noSignals);
    sigemptyset (&defaults);
    for (auto s : { SIGPIPE, SIGCHLD, SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM })
        sigaddset (&defaults, s);

    posix_spawnattr_setsigmask (&attributes, &noSignals);
    posix_spawnattr_setsigdefault (&attributes, &defaults);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t child = 0;
    const auto result = ::posix_spawn (&child, argv.program(), &actions, &attributes, argv.get(), environ);

    posix_spawn_file_actions_destroy (&actions);
    posix_spawnattr_destroy (&attributes);

    if (result != 0)
        return false;

    pid = (int) child;

    // Our own child cannot be reaped by anyone else, so its id stays ours
    // until we wait for it, even if it has already ended.
    pidfd = pidfdOpen (pid);

    if (pidfd < 0)
    {
        ::kill (child, SIGKILL);
        int status = 0;
        ::waitpid (child, &status, 0);
        pid = 0;
        return false;
    }

    return true;
}

bool SpawnedProcess::reapIfEnded()
{
    if (pidfd < 0)
        return true;

    siginfo_t info {};

    if (::waitid ((idtype_t) P_PIDFD, (id_t) pidfd, &info, WEXITED | WNOHANG) != 0)
    {
        if (errno == EINTR)
            return false;

        // Not waitable (already reaped elsewhere): nothing is left of it.
        exitStatus = -1;
        release();
        return true;
    }

    if (info.si_pid == 0)
        return false;

    exitStatus = info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
    release();
    return true;
}

void SpawnedProcess::release()
{
    if (pidfd >= 0)
        ::close (pidfd);

    pidfd = -1;
    pid = 0;
}

bool SpawnedProcess::isRunning()
{
    return ! reapIfEnded();
}

bool SpawnedProcess::waitForEnd (int timeoutMs)
{
    if (pidfd < 0)
        return true;

    waitForProcessHandle (pidfd, timeoutMs);
    return reapIfEnded();
}

void SpawnedProcess::kill()
{
    if (pidfd >= 0)
        pidfdSendSignal (pidfd, SIGKILL);
}

void SpawnedProcess::endAndReap (int graceMs)
{
    if (pidfd < 0)
        return;

    if (waitForEnd (graceMs))
        return;

    kill();

    // After SIGKILL the end is a matter of the kernel tearing it down; the
    // bound only guards against a process stuck in the kernel.
    if (! waitForEnd (5000))
        release();
}

} // namespace vesperine::platform
