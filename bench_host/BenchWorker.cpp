#include "bench_host/BenchWorker.h"

#include <juce_events/juce_events.h>

namespace vesperine
{

int runBenchWorker (const juce::String& commandLine)
{
    // The framework's convention: the link's pipe is named on the command line
    // after this id. Anything else means we were not started by a bench.
    if (! commandLine.contains (juce::String ("--") + benchLinkId + ":"))
        return 0;

    return 0;
}

} // namespace vesperine
