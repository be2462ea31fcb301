#pragma once

#include <juce_events/juce_events.h>

#include "platform/ChildLinkConnection.h"
#include "platform/SpawnedProcess.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

namespace vesperine::platform
{

/** The parent's end of a link to a worker program that runs ChildLinkWorker
    (or the framework's juce::ChildProcessWorker), speaking exactly the framework coordinator's
    protocol (its connection magic, start, ping and kill messages), but with a
    link that is private to the user:

    - the pipe lives in a folder of mode 0700 made for this launch, and exists
      before the worker starts, so no other user can open or pre-empt it;
    - the worker is started with posix_spawn and inherits no descriptor from
      3 up, so one worker never holds another's pipes open, and its standard
      streams are /dev/null, so nothing it prints reaches this program's;
    - the worker's process id and a pidfd are kept, so it can be watched,
      ended and reaped (no zombie is left);
    - after the link is closed the folder is removed;
    - the pipe is read and written here (LinkPipe), not by the framework's
      connection: a message above the cap given at construction is dropped
      unread instead of being allocated at whatever size its header states,
      and no process started later inherits the link's descriptors.

    Messages from the worker arrive on the link's own thread; pings are
    dropped before they reach handleMessageFromWorker. A link that stops
    answering pings for longer than the time-out, or whose pipe breaks, calls
    handleConnectionLost (on the message thread when pings fail, on the link's
    thread when the pipe breaks), just as the framework's coordinator does.

    A derived class must call killWorkerProcess() in its own destructor, so
    that no callback reaches it while it is being destroyed.
*/
class ChildLinkCoordinator
{
public:
    /** Messages from the worker longer than maxIncomingMessageBytes are dropped
        without being read into memory.
    */
    explicit ChildLinkCoordinator (size_t maxIncomingMessageBytes = 1 << 20);
    virtual ~ChildLinkCoordinator();

    /** Starts the worker program with the argument vector
        { executable, "--" + commandLineUniqueId + ":" + pipe } and waits until
        it has opened the link (at most timeoutMs, less when the worker ends
        first), then sends the start message and starts pinging. Any worker
        started before is stopped first. Returns false when the link could not
        be made; nothing is left running then.

        The time-out also applies to the link's pings and writes, as in the
        framework (which uses 8000 ms for 0 or less).
    */
    bool launchWorkerProcess (const juce::File& executable, const juce::String& commandLineUniqueId, int timeoutMs);

    /** As launchWorkerProcess(), but returns as soon as the worker runs: a
        thread of the coordinator waits for it to open the link, then sends
        the start message and whatever was sent in the meantime (in order),
        starts pinging and calls handleLinkMade(). When the worker ends first
        or the time-out passes, handleLinkFailed() is called on that thread
        instead and nothing sent in the meantime reaches the worker. False
        when the worker could not be started; nothing is left running then.
    */
    bool startWorkerProcess (const juce::File& executable, const juce::String& commandLineUniqueId, int timeoutMs);

    /** Sends the kill message, closes the link, gives the worker a short
        while to end on its own, ends it if need be, reaps it and removes the
        link's folder. Nothing happens when no worker was launched.
    */
    void killWorkerProcess();

    /** As killWorkerProcess(), but returns once the link is closed: the
        worker's grace, its end, reaping and the folder's removal are left to
        the module's ProcessReaper. For the message thread, which must never
        wait for a worker that may be stuck.
    */
    void releaseWorkerProcess();

    /** Sends one message to the worker; false when the link is not open or
        the write failed. While a started worker's link is being made, the
        message is kept for it and true is returned. Any thread may call this.
    */
    bool sendMessageToWorker (const juce::MemoryBlock& message);

    /** True from a successful launch until the link is closed or lost. */
    bool isConnected() const noexcept { return connected; }

    /** The worker's process id, or 0 when none runs. */
    int getWorkerProcessId() const noexcept { return workerPid; }

    /** True while the worker process runs; an ended worker is reaped here. */
    bool isWorkerRunning();

    /** How the last worker ended: its exit code, or 128 + the signal that
        ended it; -1 while it runs or when it was never reaped.
    */
    int getWorkerExitStatus() const noexcept { return process.getExitStatus(); }

    /** Kills the worker process at once (the link is left to notice). */
    void terminateWorker();

    /** Closes the link without the kill message; the worker notices at its
        next ping and quits. The process stays held until killWorkerProcess().
    */
    void dropLink();

    /** The pipe's path (the framework adds "_in" and "_out"); empty when no link. */
    juce::String getPipePath() const;

    /** Called for every message from the worker except pings, on the link's thread. */
    virtual void handleMessageFromWorker (const juce::MemoryBlock&) {}

    /** Called when the link breaks or its pings stay away. */
    virtual void handleConnectionLost() {}

    /** After startWorkerProcess(): the link is made, on the coordinator's thread. */
    virtual void handleLinkMade() {}

    /** After startWorkerProcess(): the worker ended or the time ran out
        before it opened the link, on the coordinator's thread. Not called
        when the worker is killed or released first.
    */
    virtual void handleLinkFailed() {}

protected:
    /** The argument vector that starts the worker; by default the executable
        and the link argument. A test may put a helper program in between.
    */
    virtual juce::StringArray getLaunchArguments (const juce::File& executable, const juce::String& linkArgument);

private:
    std::unique_ptr<ChildLinkConnection> connection;
    mutable std::shared_mutex connectionLock; // sends share it; replacing the connection takes it whole
    SpawnedProcess process;
    juce::File folder;
    std::atomic<bool> connected { false };
    std::atomic<int> workerPid { 0 };
    int workerWatch = -1; // a pidfd of the worker, for the link's wait on any thread
    int linkTimeoutMs = childlink::defaultTimeoutMs;
    const size_t maxIncoming;

    std::thread linkingThread;
    std::atomic<bool> cancelLinking { false };
    std::mutex pendingLock;
    bool linking = false;                   // under pendingLock
    std::vector<juce::MemoryBlock> pending; // under pendingLock: sent while linking

    bool spawnWorker (const juce::File& executable, const juce::String& commandLineUniqueId, int timeoutMs);
    bool completeLink();
    bool sendNow (const juce::MemoryBlock& message);
    void closeLink();
    void endWorker (bool inBackground);
    void linkLost();
    bool waitForWorkerToOpen (int timeoutMs);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChildLinkCoordinator)
};

} // namespace vesperine::platform
