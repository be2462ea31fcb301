#pragma once


namespace vesperine::platform
{

/** Runs a call into foreign code (a hosted plug-in) so that a crash inside it
    does not take the process down.

    On this thread, a SIGSEGV, SIGBUS, SIGFPE or SIGILL raised while the call runs
    jumps back here, and any C++ exception it throws is caught. Returns true when
    the call returned normally, false when it faulted; the call's own results are
    then whatever it had written before the fault.

    The signal handlers run on an alternate signal stack (one is made for a thread
    that has none, so that a stack overflow is caught too). Outside a guard they
    hand the signal on to the handler that was installed before them, run as the
    system would run it (its mask, SA_RESETHAND, SA_NODEFER, SA_SIGINFO or not),
    so a crash in the host's own code still reaches its crash reporter or kills
    the process.

    Only the first guard installs the handlers; after that a guard makes no
    system call, so that it may run on the audio thread. A host may install
    its own handlers later, above ours: installFaultHandlers(), called now and
    then off the audio thread, puts ours back on top, and the host's newer
    one then becomes the one that is chained to.

    The handlers are never removed, so the module that holds them (a plug-in) is
    kept loaded from their installation on: a host that unloads the plug-in and
    later faults still reaches its own handler through them.

    A fault jumps out of the foreign code without unwinding it: the callable must
    not own objects with destructors, only write its results through references.

    The cancellation of the thread (pthread_cancel, which juce::Thread uses to
    kill a thread that will not stop) unwinds through the call and out of the
    guard: it is never caught here, since the C library aborts the process when
    that unwinding is swallowed. That is why the guard is not noexcept, and why
    no caller on the way from a thread's start to a plug-in call may be
    noexcept or catch everything without rethrowing abi::__forced_unwind.
    Any thread may use it, nested guards included; it neither locks, allocates
    nor makes a system call (apart from the first guard of the process, which
    installs the handlers, and a thread's first use, which maps its signal
    stack).
*/
bool runGuardedCall (void (*function) (void*), void* context);

/** Runs a callable under the fault guard; see runGuardedCall(). */
template <typename Callable>
bool runGuarded (Callable&& callable)
{
    auto call = [&callable] { callable(); };
    return runGuardedCall ([] (void* context) { (*static_cast<decltype (call)*> (context))(); }, &call);
}

/** Installs the fault handlers now (otherwise the first guard does), and
    installs them again where a handler installed since has taken their place
    (chaining to that one). It asks the system for each handler: call it off
    the audio thread (loading a plug-in, the calls a host makes from its
    message thread, an editor's timer).
*/
void installFaultHandlers() noexcept;

} // namespace vesperine::platform
