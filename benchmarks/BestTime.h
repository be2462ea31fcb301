#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>

namespace vesperine::benchmark
{

/** The shortest wall time of runs calls, in milliseconds: the run least
    disturbed by whatever else the machine was doing. */
template <typename Call>
double bestMilliseconds (int runs, Call&& call)
{
    double best = 1.0e30;

    for (int run = 0; run < runs; ++run)
    {
        const auto start = juce::Time::getHighResolutionTicks();
        call();
        const auto end = juce::Time::getHighResolutionTicks();
        best = std::min (best, juce::Time::highResolutionTicksToSeconds (end - start) * 1000.0);
    }

    return best;
}

} // namespace vesperine::benchmark
