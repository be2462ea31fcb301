// The libFuzzer entry points of every fuzz target: one program, the target
// chosen by the environment variable VESPERINE_FUZZ_TARGET (scripts/fuzz.sh
// sets it), so that the framework and the code under test are linked once.

#include "fuzz/FuzzReaders.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>

namespace
{
const vesperine::fuzz::Target* target = nullptr;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    const auto* name = std::getenv ("VESPERINE_FUZZ_TARGET");
    target = vesperine::fuzz::findTarget (name != nullptr ? name : "");

    if (target == nullptr)
    {
        std::fprintf (stderr, "Set VESPERINE_FUZZ_TARGET to one of:");

        for (auto& t : vesperine::fuzz::getTargets())
            std::fprintf (stderr, " %s", t.name);

        std::fprintf (stderr, "\n");
        std::exit (2);
    }

    // Made once, on this thread, which becomes the message thread. It stays to
    // the end: shut down by a static destructor, it would free the framework's
    // list of objects to delete after that list itself had gone.
    static const auto* framework = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (framework);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    target->read (data, size);

    // What the readers leave for the message thread (timers, change messages)
    // is handed out now and then, as a running program would, so that it
    // neither piles up nor goes untested.
    static unsigned inputs = 0;

    if (++inputs % 256 == 0)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

    return 0;
}
