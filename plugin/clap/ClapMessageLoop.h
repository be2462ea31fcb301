#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace vesperine::clap
{

//==============================================================================
/**
    The framework's message loop inside a CLAP host: a thread of the plug-in's
    own that initialises the framework, becomes its message thread and
    dispatches messages until stopped, then shuts the framework down again, so
    that nothing of the framework outlives it.

    Without it the processor's timers and asynchronous updates never run. One
    loop serves every instance in the process: it starts with the first
    instance and stops when the library's entry is deinitialised.
*/
class MessageLoop
{
public:
    /** Starts the loop when it is not running. [host's main thread] */
    static void start();

    /** Stops the loop and waits for the framework to shut down. Every
        instance must be gone. [host's main thread]
    */
    static void stop();

    /** True while the loop runs. */
    static bool isRunning();

    /** Runs fn on the message thread and waits for it (directly when already
        there). Does nothing when the loop is not running.
    */
    static void call (const std::function<void()>& fn);
};

} // namespace vesperine::clap
