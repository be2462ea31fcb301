#include "platform/FaultGuard.h"

#include "platform/AlternateSignalStack.h"
#include "platform/SignalChaining.h"

#include <atomic>
#include <mutex>
#include <csetjmp>
#include <csignal>
#include <cxxabi.h>
#include <cstring>
#include <dlfcn.h>
#include <iterator>
#include <pthread.h>
#include <ucontext.h>

namespace vesperine::platform
{

namespace
{

constexpr int guardedSignals[] = { SIGSEGV, SIGBUS, SIGFPE, SIGILL };
constexpr int numGuardedSignals = (int) std::size (guardedSignals);

struct GuardFrame
{
    sigjmp_buf jump;
    sigset_t maskAtFault; // the thread's signal mask when the fault came
    GuardFrame* previous = nullptr;
};

thread_local GuardFrame* currentFrame = nullptr;
thread_local int chainDepth = 0;

// The handlers that were installed before ours, one per guarded signal.
struct sigaction previousActions[numGuardedSignals];
std::atomic_flag installing = ATOMIC_FLAG_INIT;

// Set once the handlers have been installed: from then on a guard makes no
// system call (it may run on the audio thread), and only
// installFaultHandlers() looks whether a host has displaced them.
std::atomic<bool> everInstalled { false };

int indexOfSignal (int signal) noexcept
{
    for (int i = 0; i < numGuardedSignals; ++i)
        if (guardedSignals[i] == signal)
            return i;

    return -1;
}

void handleFault (int signal, siginfo_t* info, void* context);

bool isOurs (const struct sigaction& action) noexcept
{
    return isSignalHandler (action, handleFault);
}

/** Runs the handler that was installed before ours as the system would have
    run it: with its own mask (and the signal itself unless SA_NODEFER)
    blocked, set back to the default first when it asked for SA_RESETHAND,
    and given the signal's information only when it asked for SA_SIGINFO.
*/
void callPrevious (const struct sigaction& previous, int signal, siginfo_t* info, void* context) noexcept
{
    sigset_t blocked = previous.sa_mask, before;

    if ((previous.sa_flags & SA_NODEFER) == 0)
        sigaddset (&blocked, signal);

    pthread_sigmask (SIG_BLOCK, &blocked, &before);

    if ((previous.sa_flags & SA_RESETHAND) != 0)
    {
        struct sigaction fallback
        {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset (&fallback.sa_mask);
        sigaction (signal, &fallback, nullptr);
    }

    ++chainDepth;

    if ((previous.sa_flags & SA_SIGINFO) != 0)
        previous.sa_sigaction (signal, info, context);
    else
        previous.sa_handler (signal);

    --chainDepth;
    pthread_sigmask (SIG_SETMASK, &before, nullptr);
}

void handleFault (int signal, siginfo_t* info, void* context)
{
    if (auto* frame = currentFrame)
    {
        // The jump keeps the mask the handler runs with. Ours blocks nothing,
        // but a layer between the system and us may have installed it with
        // every signal blocked (ThreadSanitizer does): a second fault on this
        // thread would then kill the process. The mask to go back to is the
        // one the fault interrupted.
        if (context != nullptr)
            frame->maskAtFault = static_cast<ucontext_t*> (context)->uc_sigmask;
        else
            pthread_sigmask (SIG_SETMASK, nullptr, &frame->maskAtFault);

        siglongjmp (frame->jump, signal);
    }

    const auto index = indexOfSignal (signal);

    if (index < 0 || chainDepth > 0)
    {
        fallBackToDefaultAction (signal, info);
        return;
    }

    const auto previous = previousActions[index];

    if (isOurs (previous))
    {
        fallBackToDefaultAction (signal, info);
        return;
    }

    const auto sent = info == nullptr || info->si_code <= 0;

    if ((previous.sa_flags & SA_SIGINFO) != 0 ? previous.sa_sigaction == nullptr
                                              : previous.sa_handler == SIG_DFL || previous.sa_handler == SIG_IGN)
    {
        // A signal sent to an ignoring process is dropped, as it would have
        // been; ignoring a real fault would run the faulting instruction for ever.
        if (! sent || (previous.sa_flags & SA_SIGINFO) != 0 || previous.sa_handler != SIG_IGN)
            fallBackToDefaultAction (signal, info);

        return;
    }

    callPrevious (previous, signal, info, context);
}

/** Keeps the module that holds this code loaded for the rest of the process.
    The handlers stay installed once installed (a host may have installed its
    own above them, chaining to ours), so a host that unloads the plug-in
    must still find them: otherwise its next fault would jump into unmapped
    code instead of reaching its own crash handler.
*/
void keepModuleLoaded() noexcept
{
    Dl_info module {};

    if (dladdr (reinterpret_cast<void*> (&handleFault), &module) != 0 && module.dli_fname != nullptr)
        dlopen (module.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

void ensureHandlersInstalled() noexcept
{
    static std::once_flag pinned;

    for (int i = 0; i < numGuardedSignals; ++i)
    {
        struct sigaction current
        {};

        if (sigaction (guardedSignals[i], nullptr, &current) == 0 && isOurs (current))
            continue;

        while (installing.test_and_set (std::memory_order_acquire)) {}

        if (sigaction (guardedSignals[i], nullptr, &current) == 0 && ! isOurs (current))
        {
            struct sigaction ours
            {};
            ours.sa_sigaction = handleFault;
            // SA_NODEFER keeps the signal unblocked in the handler, so that the
            // jump out of it needs no saved signal mask (no system call per guard).
            ours.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
            sigemptyset (&ours.sa_mask);

            std::call_once (pinned, keepModuleLoaded);
            previousActions[i] = current;
            sigaction (guardedSignals[i], &ours, nullptr);
        }

        installing.clear (std::memory_order_release);
    }

    everInstalled.store (true, std::memory_order_release);
}

} // namespace

void installFaultHandlers() noexcept
{
    ensureHandlersInstalled();
}

bool runGuardedCall (void (*function) (void*), void* context)
{
    if (! everInstalled.load (std::memory_order_acquire))
        ensureHandlersInstalled();

    ensureAlternateSignalStack();

    GuardFrame frame;
    frame.previous = currentFrame;

    if (sigsetjmp (frame.jump, 0) != 0)
    {
        currentFrame = frame.previous;
        pthread_sigmask (SIG_SETMASK, &frame.maskAtFault, nullptr);
        return false;
    }

    currentFrame = &frame;
    bool completed = true;

    try
    {
        function (context);
    }
    catch (abi::__forced_unwind&)
    {
        // The thread is being cancelled: let the unwinding go on to its end.
        currentFrame = frame.previous;
        throw;
    }
    catch (...)
    {
        completed = false;
    }

    currentFrame = frame.previous;
    return completed;
}

} // namespace vesperine::platform
