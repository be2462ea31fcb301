#pragma once

#include <juce_events/juce_events.h>

#include <memory>
#include <shared_mutex>

namespace vesperine::platform
{

class ChildLinkConnection;

/** The worker program's end of a link to a ChildLinkCoordinator, in place of
    the framework's juce::ChildProcessWorker and speaking its protocol: the
    same command-line argument, start, ping and kill messages.

    It reads the pipe itself (LinkPipe): a message above the cap given at
    construction is read past and dropped instead of being allocated at
    whatever size its header states, and its descriptors are close-on-exec.

    Messages from the coordinator arrive on the link's own thread; pings are
    dropped, the start message calls handleConnectionMade and the kill
    message handleConnectionLost. A link whose pings stay away for the
    time-out, or whose pipe breaks, calls handleConnectionLost too (on the
    message thread, or on the link's thread when the pipe breaks).

    As with the framework's worker, the link closes in this class's
    destructor, after a derived class's members are gone: a derived class
    whose callbacks touch its members must guard them (or call closeLink()
    first in its own destructor).
*/
class ChildLinkWorker
{
public:
    /** Messages from the coordinator longer than maxIncomingMessageBytes are
        dropped without being read into memory.
    */
    explicit ChildLinkWorker (size_t maxIncomingMessageBytes);
    virtual ~ChildLinkWorker();

    /** Opens the link that the command line names ("--" + commandLineUniqueId
        + ":" + pipe, as the coordinator starts its worker) and starts pinging.
        A pipe named without a folder lies in /tmp, where the framework's
        coordinator makes it; a full path is taken as it is. False when the
        command line names none or the pipe is not there.
    */
    bool initialiseFromCommandLine (const juce::String& commandLine, const juce::String& commandLineUniqueId, int timeoutMs);

    /** Sends one message; false when the link is not open or the write failed. Any thread. */
    bool sendMessageToCoordinator (const juce::MemoryBlock& message);

    virtual void handleMessageFromCoordinator (const juce::MemoryBlock&) {}
    virtual void handleConnectionMade() {}
    virtual void handleConnectionLost() {}

protected:
    /** Closes the link: no callback comes after this returns. */
    void closeLink();

private:
    const size_t maxIncoming;
    std::unique_ptr<ChildLinkConnection> connection;
    mutable std::shared_mutex connectionLock; // sends share it; closing takes it whole

    void messageReceived (const juce::MemoryBlock& message);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChildLinkWorker)
};

} // namespace vesperine::platform
