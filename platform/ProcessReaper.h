#pragma once

#include "platform/SpawnedProcess.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace vesperine::platform
{

/** Ends child processes on a thread of its own, so that the thread that lets
    a child go (the message thread, when a host switches or unloads a plug-in)
    never waits for it.

    Each child handed over is given its grace to end by itself, then killed
    through its own pidfd (never by its process id, so a process started
    since can never be hit), reaped, and the folder handed with it removed.
    Children are ended in the order they were handed over.

    Destroying the reaper ends every child it still holds at once, without
    the rest of its grace, and returns only when all are reaped and its thread
    has finished: the module's shared reaper is destroyed when the module is
    unloaded, so no thread of it runs code of an unloaded module.
*/
class ProcessReaper final
{
public:
    ProcessReaper() = default;
    ~ProcessReaper();

    /** Takes the child over (the process object is left empty) and returns at once. Any thread. */
    void add (SpawnedProcess&& process, int graceMs, const juce::File& folderToRemove = {});

    /** Waits until every child handed over so far has been reaped. False on time-out. */
    bool waitUntilIdle (int timeoutMs);

    /** The module's reaper. */
    static ProcessReaper& shared();

private:
    struct Ending
    {
        SpawnedProcess process;
        double deadlineMs;
        juce::File folder;
    };

    std::mutex lock;
    std::condition_variable changed;
    std::deque<Ending> endings;
    int unfinished = 0;
    bool quitting = false;
    std::thread thread;

    void run();
    void end (Ending& ending);

    JUCE_DECLARE_NON_COPYABLE (ProcessReaper)
};

} // namespace vesperine::platform
