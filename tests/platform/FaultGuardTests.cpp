#include <gtest/gtest.h>

#include "platform/FaultGuard.h"
#include "support/Sanitizers.h"

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstddef>
#include <pthread.h>
#include <vector>
#include <stdexcept>
#include <thread>
#include <unistd.h>

using vesperine::platform::runGuarded;

namespace
{

struct FaultCase
{
    const char* name;
    void (*fault)();
};

void writeThroughNull() { *(volatile int*) nullptr = 1; }
// A fault on purpose: the guard, not the sanitizer, must see it.
__attribute__ ((no_sanitize ("undefined"))) void divideByZero()
{
    volatile int zero = 0;
    volatile int numerator = 1;
    volatile int result = numerator / zero;
    (void) result;
}
void illegalInstruction() { __builtin_trap(); }
void busError() { raise (SIGBUS); }
void throwException() { throw std::runtime_error ("thrown by foreign code"); }
void throwNonException() { throw 42; }

// The overflow is the point of this function.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winfinite-recursion"
int recurseForever (int depth)
{
    volatile char frame[4096];
    frame[0] = (char) depth;
    return recurseForever (depth + 1) + frame[0];
}
#pragma GCC diagnostic pop

void overflowStack()
{
    recurseForever (0);
}

const FaultCase faultCases[] = {
    { "SIGSEGV from a null write", writeThroughNull },
    { "SIGFPE from an integer division by zero", divideByZero },
    { "SIGILL from a trap", illegalInstruction },
    { "SIGBUS", busError },
    { "a C++ exception", throwException },
    { "a thrown int", throwNonException },
    { "a stack overflow", overflowStack },
};

} // namespace

TEST (FaultGuard, EachKindOfFaultIsCaughtAndTheGuardWorksAgainAfterwards)
{
    for (const auto& c : faultCases)
    {
        for (int round = 0; round < 2; ++round)
        {
            int reached = 0;
            const bool completed = runGuarded ([&] { reached = 1; c.fault(); reached = 2; });

            EXPECT_FALSE (completed) << c.name << ", round " << round;
            EXPECT_EQ (reached, 1) << c.name;
        }

        int result = 0;
        EXPECT_TRUE (runGuarded ([&] { result = 7; })) << "after " << c.name;
        EXPECT_EQ (result, 7);
    }
}

TEST (FaultGuard, AFaultLeavesTheThreadsSignalMaskAsItWasThoughTheHandlerRanWithEverySignalBlocked)
{
    // A layer between the system and the guard (ThreadSanitizer is one) may
    // run the handler with every signal blocked: the jump out of it must not
    // leave them blocked, or the thread's next fault kills the process.
    vesperine::platform::installFaultHandlers();
    const int faultSignals[] = { SIGSEGV, SIGFPE };
    struct sigaction installed[2];

    for (int i = 0; i < 2; ++i)
    {
        ASSERT_EQ (sigaction (faultSignals[i], nullptr, &installed[i]), 0);
        auto blocking = installed[i];
        sigfillset (&blocking.sa_mask);
        blocking.sa_flags &= ~SA_NODEFER;
        sigaction (faultSignals[i], &blocking, nullptr);
    }

    sigset_t before, after;
    pthread_sigmask (SIG_SETMASK, nullptr, &before);

    for (int round = 0; round < 2; ++round)
    {
        EXPECT_FALSE (runGuarded (writeThroughNull)) << round;
        EXPECT_FALSE (runGuarded (divideByZero)) << round;
    }

    pthread_sigmask (SIG_SETMASK, nullptr, &after);

    for (int i = 0; i < 2; ++i)
        sigaction (faultSignals[i], &installed[i], nullptr);

    for (const int signal : { SIGSEGV, SIGFPE, SIGUSR1, SIGTERM })
        EXPECT_EQ (sigismember (&after, signal), sigismember (&before, signal)) << signal;
}

TEST (FaultGuard, NestedGuardsReturnToTheInnermostAndOtherThreadsAreGuardedToo)
{
    bool innerCompleted = true;
    bool afterInner = false;
    const bool outerCompleted = runGuarded ([&] {
        innerCompleted = runGuarded (writeThroughNull);
        afterInner = true;
    });

    EXPECT_FALSE (innerCompleted);
    EXPECT_TRUE (afterInner);
    EXPECT_TRUE (outerCompleted);

    bool threadCompleted = true;
    std::thread worker ([&] { threadCompleted = runGuarded (overflowStack); });
    worker.join();
    EXPECT_FALSE (threadCompleted);
}

namespace
{
volatile sig_atomic_t faultInsideGuard = 0;
// The host's own handler: 3 for a fault of its own, 4 for one the guard should have caught.
void exitWithThree (int) { _exit (faultInsideGuard != 0 ? 4 : 3); }
} // namespace

TEST (FaultGuardDeathTest, FaultsOutsideAGuardStillReachTheHostOrKillTheProcess)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    // Outside a guard, a crash is the host's own and must not be swallowed.
    // Under AddressSanitizer the host's handler is the sanitizer's, which
    // reports the fault and exits.
    if constexpr (vesperine::test::underAddressSanitizer)
    {
        EXPECT_EXIT ({
            runGuarded ([] {});
            writeThroughNull();
        },
                     testing::ExitedWithCode (1), "SEGV");
    }
    else
    {
        EXPECT_EXIT ({
            runGuarded ([] {});
            writeThroughNull();
        },
                     testing::KilledBySignal (SIGSEGV), "");
    }

    // A handler that the host installs later is chained to outside a guard,
    // while faults inside a guard are still caught, once the handlers have
    // been looked at again (off the audio thread: the guard itself no longer
    // asks the system).
    EXPECT_EXIT ({
        runGuarded ([] {});
        signal (SIGFPE, exitWithThree);
        vesperine::platform::installFaultHandlers();
        if (runGuarded ([] { faultInsideGuard = 1; divideByZero(); }))
            _exit (1);
        faultInsideGuard = 0;
        divideByZero();
        _exit (2);
    },
                 testing::ExitedWithCode (3), "");
}

TEST (FaultGuard, TheCancellationOfAThreadStuckInsideAGuardEndsOnlyThatThread)
{
    // A plug-in stuck in a wait, whose thread its owner cancels: the unwinding
    // must pass through the guard (the C library aborts the process when it is
    // caught for good), and the guard must work again afterwards.
    std::atomic<bool> waiting { false }, returned { false };

    std::thread stuck ([&] {
        runGuarded ([&] { waiting = true; for (;;) ::pause(); });
        returned = true;
    });

    while (! waiting)
        std::this_thread::yield();

    pthread_cancel (stuck.native_handle());
    stuck.join();

    EXPECT_FALSE (returned);
    EXPECT_FALSE (runGuarded (writeThroughNull));
}

namespace
{
std::atomic<int> trappedCalls { 0 };

void countTrappedCall (int, siginfo_t*, void*) { ++trappedCalls; }

/** From here on, the calling thread's calls of these system calls are not
    made but counted (seccomp's trap, a SIGSYS for each). For a process that
    ends soon: the filter stays with the thread.
*/
bool trapSystemCalls (std::initializer_list<int> numbers)
{
    std::vector<sock_filter> program {
        BPF_STMT (BPF_LD | BPF_W | BPF_ABS, offsetof (seccomp_data, arch)),
        BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT (BPF_LD | BPF_W | BPF_ABS, offsetof (seccomp_data, nr)),
    };

    for (const auto number : numbers)
    {
        program.push_back (BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, (unsigned int) number, 0, 1));
        program.push_back (BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_TRAP));
    }

    program.push_back (BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    const sock_fprog filter { (unsigned short) program.size(), program.data() };

    struct sigaction counting
    {};
    counting.sa_sigaction = countTrappedCall;
    counting.sa_flags = SA_SIGINFO;
    sigemptyset (&counting.sa_mask);

    return sigaction (SIGSYS, &counting, nullptr) == 0 && prctl (PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0
        && syscall (SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &filter) == 0;
}
} // namespace

TEST (FaultGuardDeathTest, AGuardedCallThatDoesNotFaultMakesNoSystemCall)
{
    // A sanitizer's runtime makes these calls itself, on any thread: it maps
    // memory for its allocator and takes a signal stack to handle a signal.
    if (vesperine::test::underAddressSanitizer || vesperine::test::underThreadSanitizer)
        GTEST_SKIP() << "the sanitizer's own calls cannot be told from the guard's";

    GTEST_FLAG_SET (death_test_style, "threadsafe");

    // A plug-in's process call runs under the guard on the audio thread, which
    // never asks the kernel for anything: not for the signal handlers, the
    // signal mask, a signal stack or memory. (The first guard installs the
    // handlers and maps the thread's signal stack.) Exits with the number of
    // such calls, 100 when the calls could not be trapped.
    EXPECT_EXIT ({
        runGuarded ([] {});

        if (! trapSystemCalls ({ SYS_rt_sigaction, SYS_rt_sigprocmask, SYS_sigaltstack, SYS_mmap, SYS_munmap }))
            _exit (100);

        volatile int sum = 0;

        for (int i = 0; i < 1000; ++i)
            runGuarded ([&] { sum = sum + i; });

        _exit (std::min (trappedCalls.load(), 99));
    },
                 testing::ExitedWithCode (0), "");
}
