#pragma once

#include <functional>
#include <vector>

namespace vesperine
{

//==============================================================================
/** Sends one mono stimulus through the plug-in under test, from a fresh
    reset, and collects its first output channel into output (resized to the
    stimulus's length).

    Returns false when the measurement has to give up (the settings moved on
    or the measuring thread is stopping); output then holds what came out of
    the finished blocks. The swept-sine measurements use this so that they can
    run on the measuring thread as well as on a plain processor in a test.
*/
using SweepRenderer = std::function<bool (const std::vector<float>& stimulus, std::vector<float>& output)>;

/** Returns the smallest order n >= 1 with 2^n >= length (at most 30). */
inline int smallestOrderFor (long long length) noexcept
{
    int order = 1;

    while (order < 30 && (1LL << order) < length)
        ++order;

    return order;
}

} // namespace vesperine
