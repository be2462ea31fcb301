#pragma once

#include "engine/inspector/Inspector.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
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

/** A clock for an Inspector (by default the real one) that counts its reads,
    to tell that something did not happen.

    The Inspector's thread reads its clock each time it looks at what to do
    next, and a full pass reads it again at its start and at its end; nothing
    else on that thread does. So when the count grows by three from a moment
    the Inspector was idle, the thread has looked at its schedule afresh and
    what that look decided has shown: a quick pass or a long measurement by
    its status texts before the next look, a full pass by its rendering before
    its last read. The first look may still have used settings from before
    the last setter call; the next cannot. Setters read the clock too, on the
    calling thread: count only while none runs.

    Construct it before the Inspector, which keeps calling it.
*/
struct CountingClock
{
    std::function<double()> source { [] { return juce::Time::getMillisecondCounterHiRes(); } };
    std::atomic<int> reads { 0 };

    /** The function to hand to the Inspector's constructor. */
    std::function<double()> forInspector()
    {
        return [this] {
            ++reads;
            return source();
        };
    }

    /** Waits until the clock has been read `more` times after this call. */
    bool waitForReads (int more = 3) const
    {
        const auto from = reads.load();
        return waitUntil ([&] { return reads.load() >= from + more; });
    }
};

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
