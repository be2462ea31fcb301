#include "app/CrashHandler.h"

#include "platform/AlternateSignalStack.h"
#include "platform/SignalChaining.h"
#include "services/CrashConsent.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <iterator>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

namespace vesperine::crash
{

namespace
{
// Everything below is prepared before a crash: the handler only reads it.
constexpr int crashSignals[] = { SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT };
constexpr int numCrashSignals = (int) std::size (crashSignals);
constexpr size_t pathCapacity = 4096;
constexpr size_t headerCapacity = 2048;
constexpr int maximumFrames = 128;

struct sigaction previousActions[numCrashSignals];
char reportPath[pathCapacity];
char partPath[pathCapacity];
char header[headerCapacity];
size_t headerLength = 0;

// The thread whose report is being written (0: none yet).
std::atomic<long> reportingThread { 0 };

int indexOfSignal (int signal) noexcept
{
    for (int i = 0; i < numCrashSignals; ++i)
        if (crashSignals[i] == signal)
            return i;

    return -1;
}

//==============================================================================
// Async-signal-safe writing: no allocation, no locks, no stdio.
struct ReportWriter
{
    int fd;

    void bytes (const char* data, size_t size) noexcept
    {
        while (size > 0)
        {
            const auto written = ::write (fd, data, size);

            if (written <= 0)
                return;

            data += written;
            size -= (size_t) written;
        }
    }

    void text (const char* s) noexcept { bytes (s, std::strlen (s)); }

    void decimal (long long value) noexcept
    {
        char buffer[24];
        auto* end = buffer + sizeof (buffer);
        auto* p = end;
        const auto negative = value < 0;
        auto magnitude = negative ? 0ull - (unsigned long long) value : (unsigned long long) value;

        do
        {
            *--p = (char) ('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);

        if (negative)
            *--p = '-';

        bytes (p, (size_t) (end - p));
    }

    void hex (unsigned long long value) noexcept
    {
        char buffer[18];
        auto* end = buffer + sizeof (buffer);
        auto* p = end;

        do
        {
            *--p = "0123456789abcdef"[value & 15];
            value >>= 4;
        } while (value != 0);

        *--p = 'x';
        *--p = '0';
        bytes (p, (size_t) (end - p));
    }

    void line (const char* key, long long value) noexcept
    {
        text (key);
        text (" ");
        decimal (value);
        text ("\n");
    }
    void hexLine (const char* key, unsigned long long value) noexcept
    {
        text (key);
        text (" ");
        hex (value);
        text ("\n");
    }
};

unsigned long long instructionPointerOf (const void* context) noexcept
{
#if defined(__x86_64__)
    return context != nullptr ? (unsigned long long) static_cast<const ucontext_t*> (context)->uc_mcontext.gregs[REG_RIP] : 0;
#elif defined(__aarch64__)
    return context != nullptr ? (unsigned long long) static_cast<const ucontext_t*> (context)->uc_mcontext.pc : 0;
#else
    return 0;
#endif
}

void writeReport (int signal, const siginfo_t* info, const void* context) noexcept
{
    const auto fd = ::open (partPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);

    if (fd < 0)
        return;

    ReportWriter out { fd };
    out.text (reportMagic);
    out.text ("\n");
    out.bytes (header, headerLength);

    timespec now {};
    ::clock_gettime (CLOCK_REALTIME, &now);
    out.line ("time-ms", (long long) now.tv_sec * 1000 + now.tv_nsec / 1000000);
    out.line ("signal", signal);
    out.line ("code", info != nullptr ? info->si_code : 0);
    out.hexLine ("address", info != nullptr ? (unsigned long long) (uintptr_t) info->si_addr : 0);

    // The stack from the faulting instruction outwards; the handler's own
    // frames (up to the one at the faulting address) are left out.
    const auto pc = instructionPointerOf (context);
    void* frames[maximumFrames];
    const auto count = ::backtrace (frames, maximumFrames);
    auto first = 0;

    for (int i = 0; i < count; ++i)
        if ((unsigned long long) (uintptr_t) frames[i] == pc)
        {
            first = i;
            break;
        }

    if (pc != 0 && (count == 0 || (unsigned long long) (uintptr_t) frames[first] != pc))
        out.hexLine ("frame", pc);

    for (int i = first; i < count; ++i)
        out.hexLine ("frame", (unsigned long long) (uintptr_t) frames[i]);

    // The loaded modules, as the kernel lists the process's mappings.
    out.text ("maps\n");

    if (const auto maps = ::open ("/proc/self/maps", O_RDONLY | O_CLOEXEC); maps >= 0)
    {
        char buffer[4096];

        for (;;)
        {
            const auto got = ::read (maps, buffer, sizeof (buffer));

            if (got <= 0)
                break;

            out.bytes (buffer, (size_t) got);
        }

        ::close (maps);
    }

    ::close (fd);
    ::rename (partPath, reportPath);
}

void handleCrash (int signal, siginfo_t* info, void* context);

bool isOurs (const struct sigaction& action) noexcept
{
    return platform::isSignalHandler (action, handleCrash);
}

void chainToPrevious (int signal, siginfo_t* info, void* context) noexcept
{
    const auto index = indexOfSignal (signal);

    if (index < 0)
    {
        platform::fallBackToDefaultAction (signal, info);
        return;
    }

    const auto previous = previousActions[index];

    if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr && ! isOurs (previous))
    {
        previous.sa_sigaction (signal, info, context);
        return;
    }

    if ((previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN)
    {
        previous.sa_handler (signal);
        return;
    }

    // Ignoring a real fault would run the faulting instruction for ever.
    platform::fallBackToDefaultAction (signal, info);
}

void handleCrash (int signal, siginfo_t* info, void* context)
{
    const auto errnoOnEntry = errno;
    const auto self = (long) ::syscall (SYS_gettid);
    long expected = 0;

    if (reportingThread.compare_exchange_strong (expected, self))
    {
        // The user's choice at this moment; refused writes nothing at all.
        if (crashReportsConsent.load() != 0)
            writeReport (signal, info, context);
    }
    else if (expected == self)
    {
        // A fault while reporting, or the earlier handler returned and the
        // fault came back: end the process by the default action.
        platform::fallBackToDefaultAction (signal, info);
        errno = errnoOnEntry;
        return;
    }
    else
    {
        // Another thread is writing its report: give it time to finish,
        // as the process ends with it.
        for (int i = 0; i < 100; ++i)
        {
            timespec pause { 0, 50 * 1000 * 1000 };
            ::nanosleep (&pause, nullptr);
        }
    }

    chainToPrevious (signal, info, context);
    errno = errnoOnEntry;
}

bool copyText (char* destination, size_t capacity, const char* source) noexcept
{
    const auto length = std::strlen (source);

    if (length + 1 > capacity)
        return false;

    std::memcpy (destination, source, length + 1);
    return true;
}

} // namespace

bool installCrashHandler (const juce::File& reportFile, const juce::String& headerLines)
{
    const auto path = reportFile.getFullPathName();
    const auto headerText = headerLines.isEmpty() || headerLines.endsWithChar ('\n') ? headerLines : headerLines + "\n";

    if (! copyText (reportPath, pathCapacity, path.toRawUTF8())
        || ! copyText (partPath, pathCapacity, (path + ".part").toRawUTF8())
        || ! copyText (header, headerCapacity, headerText.toRawUTF8()))
        return false;

    headerLength = std::strlen (header);
    reportingThread.store (0);

    // The stack walker loads its unwinder on first use, which allocates: do
    // that now rather than in the handler.
    void* warmUp[4];
    ::backtrace (warmUp, 4);

    // The other threads the program starts make their own when they start.
    platform::ensureAlternateSignalStack();

    for (int i = 0; i < numCrashSignals; ++i)
    {
        struct sigaction ours
        {};
        ours.sa_sigaction = handleCrash;
        ours.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset (&ours.sa_mask);

        if (::sigaction (crashSignals[i], &ours, &previousActions[i]) != 0)
        {
            while (--i >= 0)
                ::sigaction (crashSignals[i], &previousActions[i], nullptr);

            return false;
        }
    }

    return true;
}

void uninstallCrashHandler()
{
    for (int i = 0; i < numCrashSignals; ++i)
    {
        struct sigaction current
        {};

        if (::sigaction (crashSignals[i], nullptr, &current) == 0 && isOurs (current))
            ::sigaction (crashSignals[i], &previousActions[i], nullptr);
    }

    // The alternate stack stays: another handler may rely on it now.
}

} // namespace vesperine::crash
