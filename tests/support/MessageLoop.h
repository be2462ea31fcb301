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

} // namespace vesperine::test
