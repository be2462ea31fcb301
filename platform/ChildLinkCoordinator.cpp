#include "platform/ChildLinkCoordinator.h"

#include "platform/AlternateSignalStack.h"
#include "platform/ChildLinkConnection.h"
#include "platform/PrivateFolder.h"
#include "platform/ProcessReaper.h"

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
    if (! spawnWorker (executable, commandLineUniqueId, timeoutMs))
        return false;

    if (! waitForWorkerToOpen (linkTimeoutMs) || ! completeLink())
    {
        killWorkerProcess();
        return false;
    }

    return true;
}

bool ChildLinkCoordinator::startWorkerProcess (const juce::File& executable, const juce::String& commandLineUniqueId, int timeoutMs)
{
    if (! spawnWorker (executable, commandLineUniqueId, timeoutMs))
        return false;

    {
        const std::lock_guard<std::mutex> held (pendingLock);
        linking = true;
    }

    linkingThread = std::thread ([this] {
        ensureAlternateSignalStack();

        if (waitForWorkerToOpen (linkTimeoutMs) && completeLink())
        {
            handleLinkMade();
            return;
        }

        {
            const std::lock_guard<std::mutex> held (pendingLock);
            linking = false;
            pending.clear();
        }

        connected = false;

        if (! cancelLinking)
            handleLinkFailed();
    });

    return true;
}

bool ChildLinkCoordinator::spawnWorker (const juce::File& executable, const juce::String& commandLineUniqueId, int timeoutMs)
{
    killWorkerProcess();

    linkTimeoutMs = timeoutMs <= 0 ? childlink::defaultTimeoutMs : timeoutMs;
    folder = createPrivateFolder ("vesperine-link-");

    if (! folder.isDirectory())
        return false;

    const auto pipePath = folder.getChildFile ("link").getFullPathName();
    auto newConnection = std::make_unique<ChildLinkConnection> (
        linkTimeoutMs, maxIncoming,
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

    // Opened before anything here can reap the worker, so that it is that
    // very process the link's wait watches, from any thread.
    workerWatch = openProcessHandle (workerPid);
    return true;
}

bool ChildLinkCoordinator::completeLink()
{
    connected = true;

    if (! sendNow (childlink::special (childlink::startMessage)))
        return false;

    // What was sent while the link was being made goes out after the start
    // message, in order; later sends wait for this to finish, so none passes it.
    for (;;)
    {
        std::vector<juce::MemoryBlock> batch;

        {
            const std::lock_guard<std::mutex> held (pendingLock);

            if (pending.empty())
            {
                linking = false;
                break;
            }

            batch.swap (pending);
        }

        for (const auto& message : batch)
            sendNow (message);
    }

    const std::shared_lock<std::shared_mutex> lock (connectionLock);

    if (connection != nullptr)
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

        if (cancelLinking || waitForProcessHandle (workerWatch, 5) || juce::Time::getMillisecondCounterHiRes() >= end)
            return false;
    }
}

bool ChildLinkCoordinator::sendMessageToWorker (const juce::MemoryBlock& message)
{
    {
        const std::lock_guard<std::mutex> held (pendingLock);

        if (linking)
        {
            pending.push_back (message);
            return true;
        }
    }

    return sendNow (message);
}

bool ChildLinkCoordinator::sendNow (const juce::MemoryBlock& message)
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
    endWorker (false);
}

void ChildLinkCoordinator::releaseWorkerProcess()
{
    endWorker (true);
}

void ChildLinkCoordinator::endWorker (bool inBackground)
{
    // The link's wait looks at the cancel flag every few milliseconds.
    cancelLinking = true;

    if (linkingThread.joinable())
        linkingThread.join();

    cancelLinking = false;

    {
        const std::lock_guard<std::mutex> held (pendingLock);
        linking = false;
        pending.clear();
    }

    {
        const std::shared_lock<std::shared_mutex> lock (connectionLock);

        if (connected && connection != nullptr)
            connection->sendMessage (childlink::special (childlink::killMessage));
    }

    closeLink();
    workerPid = 0;

    // The pipe's ends were unlinked with the connection; the folder goes once
    // the worker has ended.
    if (inBackground)
    {
        ProcessReaper::shared().add (std::move (process), killGraceMs, folder);
    }
    else
    {
        process.endAndReap (killGraceMs);
        removePrivateFolder (folder);
    }

    folder = juce::File();

    if (workerWatch >= 0)
        ::close (workerWatch);

    workerWatch = -1;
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
