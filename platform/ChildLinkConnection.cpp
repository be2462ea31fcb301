/*
 * Detects a silent far end with a countdown that incoming messages refill and the ping thread
 * lowers about once a second. At zero, or when a ping can't be sent, that thread hands the loss to
 * the message thread and ends.
 */
#include "platform/ChildLinkConnection.h"

#include "platform/AlternateSignalStack.h"

namespace vesperine::platform
{

ChildLinkConnection::ChildLinkConnection (int timeout, size_t maxIncomingBytes,
                                          std::function<void (const juce::MemoryBlock&)> messageCallback,
                                          std::function<void()> lostCallback)
    : juce::Thread ("Child link ping"),
      timeoutMs (timeout),
      onMessage (std::move (messageCallback)),
      onLost (std::move (lostCallback)),
      pipe (childLinkMagic, maxIncomingBytes, timeout)
{
    // Without this the countdown would start at 0 and the first pass of run() would report a loss.
    pingReceived();
}

ChildLinkConnection::~ChildLinkConnection()
{
    cancelPendingUpdate();
    stopThread (10000);
}

bool ChildLinkConnection::createPipe (const juce::String& path)
{
    return pipe.create (
        path, [this] (const juce::MemoryBlock& m) { messageReceived (m); }, [this] { onLost(); });
}

bool ChildLinkConnection::openPipe (const juce::String& path)
{
    return pipe.open (
        path, [this] (const juce::MemoryBlock& m) { messageReceived (m); }, [this] { onLost(); });
}

void ChildLinkConnection::messageReceived (const juce::MemoryBlock& m)
{
    pingReceived();

    if (! childlink::isSpecial (m, childlink::pingMessage))
        onMessage (m);
}

void ChildLinkConnection::run()
{
    ensureAlternateSignalStack();

    while (! threadShouldExit())
    {
        // With 8000 ms the countdown is refilled to 9, so the ninth pass without a message, about
        // 8 seconds after the first, reaches 0 and sends no ping.
        if (--countdown <= 0 || ! sendMessage (childlink::special (childlink::pingMessage)))
        {
            triggerAsyncUpdate();
            break;
        }

        wait (1000);
    }
}

} // namespace vesperine::platform
