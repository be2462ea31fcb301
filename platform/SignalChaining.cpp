/*
 * Lets a signal handler recognise itself in a stored action and, when it has nothing to chain to,
 * give the signal up to the default action.
 */
#include "platform/SignalChaining.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace vesperine::platform
{

bool isSignalHandler (const struct sigaction& action, SignalInfoHandler handler) noexcept
{
    // Both handler forms may share storage in the struct, so the flag must show which one is set.
    return (action.sa_flags & SA_SIGINFO) != 0 && action.sa_sigaction == handler;
}

void fallBackToDefaultAction (int signal, const siginfo_t* info) noexcept
{
    struct sigaction fallback
    {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset (&fallback.sa_mask);
    ::sigaction (signal, &fallback, nullptr);

    // An abort never comes back by itself, whatever its si_code says.
    if (info == nullptr || info->si_code <= 0 || signal == SIGABRT)
        ::syscall (SYS_tgkill, ::getpid(), ::syscall (SYS_gettid), signal);
}

} // namespace vesperine::platform
