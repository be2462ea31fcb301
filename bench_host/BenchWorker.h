#pragma once

#include <juce_core/juce_core.h>

namespace vesperine
{

/** The command-line id that the bench link's child-process convention uses. */
inline constexpr const char* benchLinkId = "wendmoor-vesperine-bench";

/** Runs the bench program for the given command line and returns its exit code.
    Without a valid link it returns 0 at once.
*/
int runBenchWorker (const juce::String& commandLine);

} // namespace vesperine
