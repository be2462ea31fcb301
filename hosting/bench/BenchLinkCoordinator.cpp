/*
 * Carries bench messages between the plug-in side and the bench program's process. Outgoing
 * messages pass through the sender, which frames them for the worker pipe; incoming frames are
 * stamped, gathered by the assembler and handed to onMessage once whole. The sender's connected
 * flag follows the link: begin() opens it, while stop(), release() and a lost connection close it.
 */
#include "hosting/bench/BenchLinkCoordinator.h"

#include "platform/ThreadRules.h"

namespace vesperine
{

BenchLinkCoordinator::BenchLinkCoordinator()
    : platform::ChildLinkCoordinator ((size_t) maxMessageFromBench),
      sender ([this] (const juce::MemoryBlock& frame) { return sendMessageToWorker (frame); })
{
}

BenchLinkCoordinator::~BenchLinkCoordinator()
{
    // Must run in this body: the sender and assembler are destroyed before the base class's
    // destructor starts.
    stop();
}

bool BenchLinkCoordinator::launch (const juce::File& benchExecutable, int pingTimeoutMs)
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    return begin (benchExecutable, pingTimeoutMs, true);
}

bool BenchLinkCoordinator::start (const juce::File& benchExecutable, int pingTimeoutMs)
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    return begin (benchExecutable, pingTimeoutMs, false);
}

bool BenchLinkCoordinator::begin (const juce::File& benchExecutable, int pingTimeoutMs, bool waitForLink)
{
    // A repeated start ends the earlier program first, and only then clears its time stamp.
    stop();
    lastMessageTime = 0.0;

    // Open for sending before the start message goes out: the bench answers
    // it at once, and the plug-in side may reply from the link's thread.
    sender.setConnected (true);

    if (waitForLink ? launchWorkerProcess (benchExecutable, benchLinkId, pingTimeoutMs)
                    : startWorkerProcess (benchExecutable, benchLinkId, pingTimeoutMs))
        return true;

    sender.setConnected (false);
    return false;
}

void BenchLinkCoordinator::stop()
{
    sender.setConnected (false);
    killWorkerProcess();
}

void BenchLinkCoordinator::release()
{
    sender.setConnected (false);
    releaseWorkerProcess();
}

bool BenchLinkCoordinator::send (const juce::MemoryBlock& message)
{
    return sender.send (message);
}

void BenchLinkCoordinator::handleMessageFromWorker (const juce::MemoryBlock& frame)
{
    // Zero is kept for "no message yet", so a clock reading of 0.4 is stored as 1.0.
    lastMessageTime = juce::jmax (1.0, clock());

    juce::MemoryBlock message;

    // Pending and tooLarge outcomes end here without a callback.
    if (assembler.add (frame, message) == BenchMessageAssembler::Outcome::whole && onMessage != nullptr)
        onMessage (message);
}

void BenchLinkCoordinator::handleConnectionLost()
{
    // Closed before the callback, so a send made from inside it returns false.
    sender.setConnected (false);

    if (onConnectionLost != nullptr)
        onConnectionLost();
}

} // namespace vesperine
