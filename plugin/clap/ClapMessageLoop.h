#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace vesperine::clap
{

//==============================================================================
/**
    The framework's message loop inside a CLAP host, in one of two forms:
    - on the host's main thread, when the host offers timers: the framework
      takes that thread as its message thread, and each instance's host timer
      dispatches what is pending (dispatchPending);
    - otherwise on a thread of the plug-in's own, which initialises the
      framework, becomes its message thread, dispatches messages until
      stopped and then shuts the framework down again.

    Without it the processor's timers and asynchronous updates never run. One
    loop serves every instance in the process: it starts with the first
    instance, in the form that instance's host allows, and stops when the
    library's entry is deinitialised, so nothing of the framework outlives it.
*/
class MessageLoop
{
public:
    /** Starts the loop on a thread of its own when no loop runs. [host's main thread] */
    static void start();

    /** Starts the loop on the calling thread (the host's main thread) when no
        loop runs. True when the loop now runs there.
    */
    static bool startOnHostThread();

    /** True when the loop runs on the host's main thread. */
    static bool isOnHostThread();

    /** Dispatches the messages that are waiting (a bounded number). Only on
        the host's main thread, in the host-thread form.
    */
    static void dispatchPending();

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
