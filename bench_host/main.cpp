#include <juce_events/juce_events.h>

#include "bench_host/BenchWorker.h"

// Vesperine Bench: the child process that measures plug-ins away from the
// host. It needs no display, and quits at once without a valid link.
int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juceInit;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    return vesperine::runBenchWorker (args.joinIntoString (" "));
}
