#pragma once

#include <functional>

namespace vesperine::test
{

/** Runs the message loop of the test's main thread for the given time. */
void runMessageLoopFor (int milliseconds);

/** Runs the message loop until the condition holds or the time runs out.
    Returns whether the condition held.
*/
bool runMessageLoopUntil (const std::function<bool()>& condition, int timeoutMilliseconds);

/** Runs the message loop until every message posted so far (async calls,
    change messages) has been delivered: the loop delivers in order, so a
    marker posted now arrives after them. What is posted later, a timer's
    callback for one, is not waited for. Returns whether the marker arrived
    within the time.
*/
bool runPostedMessages (int timeoutMilliseconds = 20000);

} // namespace vesperine::test
