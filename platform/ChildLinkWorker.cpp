#include "platform/ChildLinkWorker.h"

#include "platform/ChildLinkConnection.h"

namespace vesperine::platform
{

namespace
{
/** Where the pipe named on the command line lies. The framework's coordinator
    names its pipe without a folder and makes it in /tmp (whatever TMPDIR
    says), under the name made legal as a file name, which is where the
    framework's own worker looks for it whatever the current folder; a path
    from the root (our coordinator's private folder) is taken as it is.
*/
juce::String pipePathFor (const juce::String& pipeName)
{
    if (juce::File::isAbsolutePath (pipeName))
        return pipeName;

    return "/tmp/" + juce::File::createLegalFileName (pipeName);
}
} // namespace

ChildLinkWorker::ChildLinkWorker (size_t maxIncomingMessageBytes)
    : maxIncoming (maxIncomingMessageBytes)
{
}

ChildLinkWorker::~ChildLinkWorker()
{
    closeLink();
}

bool ChildLinkWorker::initialiseFromCommandLine (const juce::String& commandLine, const juce::String& commandLineUniqueId,
                                                 int timeoutMs)
{
    closeLink();

    const auto prefix = "--" + commandLineUniqueId + ":";

    if (! commandLine.trim().startsWith (prefix))
        return false;

    const auto pipeName = commandLine.fromFirstOccurrenceOf (prefix, false, false).upToFirstOccurrenceOf (" ", false, false).trim();

    if (pipeName.isEmpty())
        return false;

    const auto pipePath = pipePathFor (pipeName);

    auto newConnection = std::make_unique<ChildLinkConnection> (
        timeoutMs <= 0 ? childlink::defaultTimeoutMs : timeoutMs, maxIncoming,
        [this] (const juce::MemoryBlock& m) { messageReceived (m); },
        [this] { handleConnectionLost(); });

    // Published before the pipe opens: the coordinator's start message may
    // arrive at once, and what the worker answers goes out through it.
    {
        const std::unique_lock<std::shared_mutex> lock (connectionLock);
        connection = std::move (newConnection);
    }

    if (! connection->openPipe (pipePath))
    {
        closeLink();
        return false;
    }

    connection->startPinging();
    return true;
}

void ChildLinkWorker::messageReceived (const juce::MemoryBlock& message)
{
    if (childlink::isSpecial (message, childlink::killMessage))
    {
        const std::shared_lock<std::shared_mutex> lock (connectionLock);

        if (connection != nullptr)
            connection->linkLost();

        return;
    }

    if (childlink::isSpecial (message, childlink::startMessage))
        handleConnectionMade();
    else
        handleMessageFromCoordinator (message);
}

bool ChildLinkWorker::sendMessageToCoordinator (const juce::MemoryBlock& message)
{
    const std::shared_lock<std::shared_mutex> lock (connectionLock);
    return connection != nullptr && connection->sendMessage (message);
}

void ChildLinkWorker::closeLink()
{
    std::unique_ptr<ChildLinkConnection> old;

    {
        const std::unique_lock<std::shared_mutex> lock (connectionLock);
        old = std::move (connection);
    }

    // Destroyed outside the lock: its threads may be sending right now.
    old.reset();
}

} // namespace vesperine::platform
