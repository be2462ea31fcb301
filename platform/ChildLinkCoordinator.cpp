#include "platform/ChildLinkCoordinator.h"

#include "platform/AlternateSignalStack.h"
#include "platform/LinkPipe.h"
#include "platform/PrivateFolder.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace vesperine::platform
{

namespace
{
// The rest of the framework's child-process convention.
constexpr juce::uint32 connectionMagic = childLinkMagic;
constexpr const char* startMessage = "__ipc_st";
constexpr const char* killMessage = "__ipc_k_";
constexpr const char* pingMessage = "__ipc_p_";
constexpr size_t specialMessageSize = 8;
constexpr int defaultTimeoutMs = 8000;

// How long a worker told to stop may take to end by itself before it is killed.
constexpr int killGraceMs = 1000;

juce::MemoryBlock special (const char* text) { return { text, specialMessageSize }; }

bool isPing (const juce::MemoryBlock& m)
{
    return m.getSize() == specialMessageSize && m.matches (pingMessage, specialMessageSize);
}
} // namespace

//==============================================================================
struct ChildLinkCoordinator::Connection final : private juce::Thread,
                                                private juce::AsyncUpdater
{
    Connection (ChildLinkCoordinator& o, int timeout, size_t maxIncomingBytes)
        : juce::Thread ("Bench link ping"),
          owner (o),
          timeoutMs (timeout),
          pipe (connectionMagic, maxIncomingBytes, timeout)
    {
        pingReceived();
    }

    ~Connection() override
    {
        cancelPendingUpdate();
        stopThread (10000);
    }

    bool createPipe (const juce::String& path)
    {
        return pipe.create (
            path,
            [this] (const juce::MemoryBlock& m) { messageReceived (m); },
            [this] { owner.linkLost(); });
    }

    bool sendMessage (const juce::MemoryBlock& m) { return pipe.send (m); }
    void startPinging() { startThread (juce::Thread::Priority::low); }
    void pingReceived() noexcept { countdown = timeoutMs / 1000 + 1; }

private:
    ChildLinkCoordinator& owner;
    const int timeoutMs;
    std::atomic<int> countdown { 0 };
    LinkPipe pipe; // last: its reading thread ends before the rest goes

    void handleAsyncUpdate() override { owner.linkLost(); }

    void messageReceived (const juce::MemoryBlock& m)
    {
        pingReceived();

        if (! isPing (m))
            owner.handleMessageFromWorker (m);
    }

    // The framework's keep-alive: a ping every second, and the link counts as
    // lost once the worker has been silent for the time-out.
    void run() override
    {
        ensureAlternateSignalStack();

        while (! threadShouldExit())
        {
            if (--countdown <= 0 || ! sendMessage (special (pingMessage)))
            {
                triggerAsyncUpdate();
                break;
            }

            wait (1000);
        }
    }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Connection)
};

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

    const auto timeout = timeoutMs <= 0 ? defaultTimeoutMs : timeoutMs;

    folder = createPrivateFolder ("vesperine-link-");

    if (! folder.isDirectory())
        return false;

    const auto pipePath = folder.getChildFile ("link").getFullPathName();
    auto newConnection = std::make_unique<Connection> (*this, timeout, maxIncoming);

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

    if (! sendMessageToWorker (special (startMessage)))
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
    std::unique_ptr<Connection> old;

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
            connection->sendMessage (special (killMessage));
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
