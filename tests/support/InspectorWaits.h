#pragma once

#include "engine/inspector/Inspector.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <utility>

namespace vesperine::test
{

//==============================================================================
// Waiting on what an Inspector publishes. Every wait shares one time-out, far
// above what any pass at the tests' rates and lengths takes on a loaded
// machine, so that only a hang runs into it.

inline constexpr double inspectorTimeoutMs = 60000.0;

/** Polls condition every 2 ms until it holds (true) or timeoutMs passed (false). */
template <typename Condition>
bool waitUntil (Condition&& condition, double timeoutMs = inspectorTimeoutMs)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return false;

        juce::Thread::sleep (2);
    }

    return true;
}

/** A copy of the Inspector's published record (on the heap: the record is large). */
inline std::unique_ptr<BenchResults> resultsOf (const Inspector& inspector)
{
    auto r = std::make_unique<BenchResults>();
    inspector.copyResults (*r);
    return r;
}

/** True when the last publication, numbered atLeast or later, is a full pass
    and nothing runs after it. After setProcessor the quick pass is
    publication 1 and the full pass 2.
*/
inline bool fullPassPublished (const Inspector& inspector, int atLeast = 2)
{
    const auto r = resultsOf (inspector);
    return r->measured == 1 && r->preliminary == 0 && r->publication >= atLeast && ! inspector.isBusy();
}

/** Copies the published record into results until done (results) holds. */
template <typename Done>
bool waitForResults (const Inspector& inspector, BenchResults& results, Done&& done)
{
    return waitUntil ([&] {
        inspector.copyResults (results);
        return done (std::as_const (results));
    });
}

} // namespace vesperine::test
