#pragma once

#include <juce_events/juce_events.h>

/** A check of the thread rule that the headers state as "message thread"
    ("message thread only", "[message thread]").

    VESPERINE_ASSERT_MESSAGE_THREAD, at the top of such a function, checks that
    the caller is the message thread, or a thread that holds the message
    manager's lock: the framework counts such a thread as the message thread
    for the length of the lock (its own components ask no more), and a host may
    save or restore a plug-in's state that way.

    In a Debug build it is the framework's own assertion (it stops in the
    debugger and is logged). The sanitizer trees are Release builds, in which
    the framework's assertions are compiled out, so there
    (VESPERINE_CHECK_THREAD_RULES, set on the project's own code only) a call
    from another thread writes one line naming the place and the rule to
    standard error and stops the program, as a sanitizer's finding does: a test
    that calls from the wrong thread fails. A Release build compiles it to
    nothing.

    The audio thread has no such check: every test, and a host rendering
    offline, may play it from the message thread, so nothing is true of it for
    every caller beyond what its functions' own code already keeps (no lock
    taken but by trying).
*/

namespace vesperine::platform
{

/** Writes "<file>:<line>: thread rule broken: <rule>" to standard error and
    aborts. Only the check below calls it.
*/
[[noreturn]] void threadRuleBroken (const char* file, int line, const char* rule) noexcept;

} // namespace vesperine::platform

#if JUCE_DEBUG
#define VESPERINE_ASSERT_MESSAGE_THREAD jassert (juce::MessageManager::existsAndIsLockedByCurrentThread())
#elif VESPERINE_CHECK_THREAD_RULES
#define VESPERINE_ASSERT_MESSAGE_THREAD                                                          \
    do                                                                                           \
    {                                                                                            \
        if (! juce::MessageManager::existsAndIsLockedByCurrentThread())                          \
            ::vesperine::platform::threadRuleBroken (__FILE__, __LINE__, "message thread only"); \
    } while (false)
#else
#define VESPERINE_ASSERT_MESSAGE_THREAD \
    do                                  \
    {                                   \
    } while (false)
#endif
