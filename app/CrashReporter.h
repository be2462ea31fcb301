#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace vesperine::crash
{

/** What the crash handler recorded of a crash, handed to the crash hook. */
struct CrashContext
{
    int signal = 0;            ///< SIGSEGV, SIGBUS, SIGILL, SIGFPE or SIGABRT
    int code = 0;              ///< the signal's si_code
    std::uint64_t address = 0; ///< the fault address (for SIGSEGV and SIGBUS)
};

/** Hooks that see every event before it leaves; returning a void var drops it. */
using BeforeSendHook = juce::var (*) (juce::var event, const juce::var& hint, void* userData);
using CrashHook = juce::var (*) (const CrashContext& context, juce::var event, void* userData);

struct Options
{
    juce::String dsn;         ///< the service's project address (a secret: never logged)
    juce::String release;     ///< "<id>@<version>"
    juce::String environment; ///< "production" or "development"
    juce::File databasePath;  ///< where crash reports wait to be sent
    BeforeSendHook beforeSend = nullptr;
    void* beforeSendData = nullptr;
    CrashHook onCrash = nullptr;
    void* onCrashData = nullptr;
};

/** Starts crash reporting for the whole process.

    Installs handlers for SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT, run on
    an alternate stack (set up for the calling thread) and chaining to the
    handlers installed before. A crash writes a report of raw facts (signal,
    fault address, a stack of return addresses, the loaded modules) into the
    database folder with async-signal-safe calls only, unless the cached
    crash-report consent is refused at that moment; the process then still
    dies by its signal. Nothing is redacted in the handler.

    Then, on a worker thread of its own ("Crash reports"), every report left
    by an earlier run is turned into an event, passed through the crash hook
    and, unless the hook drops it, sent to the service as an envelope. A
    report is deleted once sent, refused by the service, dropped by the hook
    or found unreadable; it is kept for the next start when the service does
    not answer.

    Returns false (and starts nothing) when the address is not a valid
    project address, the folder cannot be made, or reporting already runs.
    Any thread (it holds the reporter's own lock): the program calls it from
    the message thread as it starts, a program without a message loop from
    its main thread.
*/
bool init (const Options& options);

/** Removes the handlers (where still ours) and stops the worker, cancelling a
    send in progress (its report is kept). Does nothing when not running.
*/
void close();

/** Sends an event that is not a crash (fills "event_id", "timestamp",
    "platform", "release" and "environment" when missing), after the
    before-send hook. Does nothing when not running. [any thread]
*/
void captureEvent (juce::var event);

/** Waits until everything queued for sending so far has been handled; false
    on time-out or when not running.
*/
bool flush (int timeoutMs);

} // namespace vesperine::crash
