#pragma once

#include <juce_core/juce_core.h>

namespace vesperine::platform
{

/** A child process started by this program, held by its process id and a
    pidfd, so that waiting for it, ending it and reaping it always reach that
    very process, never one that later got the same id.

    The child inherits no descriptor: its standard input, output and error
    are /dev/null, and a pipe or file that this process holds open never
    leaks into it. Signal dispositions and the signal mask start from the defaults.

    Destroying a SpawnedProcess whose child still runs kills the child and
    reaps it, so no zombie is left behind. Use it from one thread at a time.
*/
class SpawnedProcess final
{
public:
    SpawnedProcess() = default;
    ~SpawnedProcess();

    /** Takes over the other's child; the other is left holding none. */
    SpawnedProcess (SpawnedProcess&& other) noexcept;

    /** Starts the program named by the first argument (a full path), with all
        the arguments as its argument vector. Any child held before is killed
        and reaped first. Returns false when the program could not be started.
    */
    bool start (const juce::StringArray& arguments);

    /** The child's process id, or 0 when none has been started. */
    int getProcessId() const noexcept { return pid; }

    /** True while the child runs; once it has ended it is reaped. */
    bool isRunning();

    /** Waits up to the given time for the child to end (reaping it).
        Returns true when no child is running any more.
    */
    bool waitForEnd (int timeoutMs);

    /** Sends SIGKILL to the child, if it still runs. */
    void kill();

    /** Gives the child up to graceMs to end on its own, then kills it and
        waits (up to a few seconds) to reap it.
    */
    void endAndReap (int graceMs);

    /** After the child was reaped: its exit code, or 128 + the signal that
        ended it; -1 before then.
    */
    int getExitStatus() const noexcept { return exitStatus; }

private:
    int pid = 0;
    int pidfd = -1;
    int exitStatus = -1;

    bool reapIfEnded();
    void release();

    SpawnedProcess& operator= (SpawnedProcess&&) = delete;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpawnedProcess)
};

/** An open pidfd of an existing process (not necessarily our child), for
    waiting on its end; -1 when it cannot be opened.
*/
int openProcessHandle (int processId);

/** Waits up to timeoutMs (-1: without a limit) for the process behind a pidfd
    to end. Returns true once it has ended.
*/
bool waitForProcessHandle (int pidfd, int timeoutMs);

} // namespace vesperine::platform
