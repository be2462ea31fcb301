#include <juce_events/juce_events.h>

#include "bench_host/BenchHostApp.h"

// Vesperine Bench: the child process that measures plug-ins away from the
// host. It needs no display, and quits at once without a valid link.
int main (int argc, char* argv[])
{
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return new vesperine::BenchHostApp(); };
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
