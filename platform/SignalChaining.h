#pragma once

#include <csignal>

namespace vesperine::platform
{

/** The form of handler installed with SA_SIGINFO. */
using SignalInfoHandler = void (*) (int, siginfo_t*, void*);

/** True when action is handler installed with SA_SIGINFO: how a handler tells
    itself apart from one that was there before it, so that it never chains to
    itself. Async-signal-safe.
*/
bool isSignalHandler (const struct sigaction& action, SignalInfoHandler handler) noexcept;

/** Ends the handling of signal by the system's default action: sets the action
    back to the default and, when the signal does not come back by itself, sends
    it again to the calling thread (it stays blocked, and so pending, until the
    handler returns). A fault raised by the hardware (si_code above 0) comes back
    when its instruction runs again; one sent by kill, raise or abort does not.

    For a handler that has no earlier handler to chain to, or finds itself
    called again. Async-signal-safe; it makes system calls.
*/
void fallBackToDefaultAction (int signal, const siginfo_t* info) noexcept;

} // namespace vesperine::platform
