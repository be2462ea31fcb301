#include "platform/ChildLinkCoordinator.h"

#include "platform/ChildLinkConnection.h"
#include "platform/PrivateFolder.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace vesperine::platform
{

namespace
{
// How long a worker told to stop may take to end by itself before it is killed.
constexpr int killGraceMs = 1000;
} // namespace

//==============================================================================
ChildLinkCoordinator::ChildLinkCoordinator (size_t maxIncomingMessageBytes)
    : maxIncoming (maxIncomingMessageBytes)
{
}

ChildLinkCoordinator::~ChildLinkCoordinator()
{
    killWorkerProcess();
}

bool ChildLinkCoordinator::launchWorkerProcess (const juce::File& executable, const juce::String& commandLineUniqueId, int timeoutMs)
{
    killWorkerProcess();

    const auto timeout = timeoutMs <= 0 ? childlink::defaultTimeoutMs : timeoutMs;

    folder = createPrivateFolder ("vesperine-link-");

    if (! folder.isDirectory())
        return false;

    const auto pipePath = folder.getChildFile ("link").getFullPathName();
    auto newConnection = std::make_unique<ChildLinkConnection> (
        timeout, maxIncoming,
        [this] (const juce::MemoryBlock& m) { handleMessageFromWorker (m); },
        [this] { linkLost(); });

    // The pipe exists before the worker starts, so the worker finds it at once
    // and nobody else can have made it first.
    if (! newConnection->createPipe (pipePath))
    {
        newConnection.reset();
        killWorkerProcess();
        return false;
    }

    {
        const std::unique_lock<std::shared_mutex> lock (connectionLock);
        connection = std::move (newConnection);
    }

    if (! process.start (getLaunchArguments (executable, "--" + commandLineUniqueId + ":" + pipePath)))
    {
        killWorkerProcess();
        return false;
    }

    workerPid = process.getProcessId();

    if (! waitForWorkerToOpen (timeout))
    {
        killWorkerProcess();
        return false;
    }

    connected = true;

    if (! sendMessageToWorker (childlink::special (childlink::startMessage)))
    {
        killWorkerProcess();
        return false;
    }

    connection->startPinging();
    return true;
}

juce::StringArray ChildLinkCoordinator::getLaunchArguments (const juce::File& executable, const juce::String& linkArgument)
{
    return { executable.getFullPathName(), linkArgument };
}

bool ChildLinkCoordinator::waitForWorkerToOpen (int timeoutMs)
{
    // The worker opens the pipe's "_out" end for reading; until then, opening
    // it for writing without blocking fails with ENXIO.
    const auto outPath = (getPipePath() + "_out").toStdString();
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    for (;;)
    {
        const auto fd = ::open (outPath.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);

        if (fd >= 0)
        {
            ::close (fd);
            return true;
        }

        if (errno != ENXIO && errno != EINTR)
            return false;

        if (process.waitForEnd (5) || juce::Time::getMillisecondCounterHiRes() >= end)
            return false;
    }
}

bool ChildLinkCoordinator::sendMessageToWorker (const juce::MemoryBlock& message)
{
    const std::shared_lock<std::shared_mutex> lock (connectionLock);
    return connected && connection != nullptr && connection->sendMessage (message);
}

void ChildLinkCoordinator::closeLink()
{
    connected = false;
    std::unique_ptr<ChildLinkConnection> old;

    {
        const std::unique_lock<std::shared_mutex> lock (connectionLock);
        old = std::move (connection);
    }

    // Destroyed outside the lock: its threads may be sending right now.
    old.reset();
}

void ChildLinkCoordinator::linkLost()
{
    if (connected.exchange (false))
        handleConnectionLost();
}

void ChildLinkCoordinator::killWorkerProcess()
{
    {
        const std::shared_lock<std::shared_mutex> lock (connectionLock);

        if (connected && connection != nullptr)
            connection->sendMessage (childlink::special (childlink::killMessage));
    }

    closeLink();
    process.endAndReap (killGraceMs);
    workerPid = 0;

    // The pipe's ends were unlinked with the connection; the folder goes now.
    removePrivateFolder (folder);
    folder = juce::File();
}

bool ChildLinkCoordinator::isWorkerRunning()
{
    const auto running = process.isRunning();

    if (! running)
        workerPid = 0;

    return running;
}

void ChildLinkCoordinator::terminateWorker()
{
    process.kill();
}

void ChildLinkCoordinator::dropLink()
{
    closeLink();
}

juce::String ChildLinkCoordinator::getPipePath() const
{
    return folder.isDirectory() ? folder.getChildFile ("link").getFullPathName() : juce::String();
}

} // namespace vesperine::platform
