/*
 * Joins the link's thread to the message thread. Incoming frames are assembled under callbackLock,
 * and complete messages are posted to the dispatcher on the message thread. A 30 ms timer there
 * drives the reporter, whose messages leave through the sender. Shutdown relies on two guards:
 * alive stops commands already posted, closing stops link callbacks that come late.
 */
#include "bench_host/BenchWorker.h"

#include <unistd.h>

namespace vesperine
{

BenchWorker::BenchWorker (std::unique_ptr<BenchCommands> c)
    : platform::ChildLinkWorker ((size_t) maxBenchFrame),
      sender ([this] (const juce::MemoryBlock& frame) { return sendMessageToCoordinator (frame); }),
      commands (std::move (c)),
      dispatcher (commands.get(), [this] (const juce::MemoryBlock& m) { return send (m); })
{
    if (commands != nullptr)
        commands->setStatusCallback ([this] (const juce::String& text) { sendStatus (text); });

    startTimer (30);
}

BenchWorker::~BenchWorker()
{
    stopTimer();

    if (commands != nullptr)
    {
        commands->setStatusCallback ({});
        commands->unload (48000.0, 512);
    }

    sender.setConnected (false);
    *alive = false;

    // Waits for a link callback that is still running; later ones find closing set and return.
    const std::lock_guard<std::mutex> lock (callbackLock);
    closing = true;
}

bool BenchWorker::send (const juce::MemoryBlock& message)
{
    return sender.send (message);
}

void BenchWorker::sendStatus (const juce::String& text)
{
    send (encodeBenchStatus (text));
}

void BenchWorker::handleMessageFromCoordinator (const juce::MemoryBlock& frame)
{
    const std::lock_guard<std::mutex> lock (callbackLock);

    if (closing)
        return;

    juce::MemoryBlock message;

    switch (assembler.add (frame, message))
    {
        case BenchMessageAssembler::Outcome::whole: post (std::move (message), false); break;
        case BenchMessageAssembler::Outcome::tooLarge: post (std::move (message), true); break;
        case BenchMessageAssembler::Outcome::pending: break;
    }
}

void BenchWorker::post (juce::MemoryBlock message, bool tooLarge)
{
    // Loading a plug-in can take long: it must not hold up the link's thread,
    // and the commands run one at a time, in the order they were completed.
    juce::MessageManager::callAsync ([this, flag = alive, m = std::move (message), tooLarge] {
        // The message may be delivered after the worker is gone, so the shared flag is read before
        // any member is touched.
        if (! *flag)
            return;

        if (tooLarge)
            dispatcher.dispatchTooLarge (m);
        else
            dispatcher.dispatch (m);
    });
}

void BenchWorker::handleConnectionMade()
{
    const std::lock_guard<std::mutex> lock (callbackLock);

    if (closing)
        return;

    // The process id goes first: the results timer may send as soon as the
    // link is connected.
    sender.connectWith (encodeBenchProcessId ((int) ::getpid()));
    // Set only after connecting: set earlier, a timer tick could use it up while nothing can be
    // sent yet.
    linkJustMade = true;
}

void BenchWorker::handleConnectionLost()
{
    sender.setConnected (false);

    // The first caller wins, so a loss noticed on two threads is reported once.
    if (lost.exchange (true))
        return;

    const std::lock_guard<std::mutex> lock (callbackLock);

    // Runs with callbackLock held, so the callback must not destroy the worker directly: the
    // destructor takes the same lock. The app posts its quit instead.
    if (! closing && onConnectionLost != nullptr)
        onConnectionLost();
}

void BenchWorker::timerCallback()
{
    if (commands == nullptr)
        return;

    if (linkJustMade.exchange (false))
        reporter.sendOnNextTick();

    if (auto* source = commands->getResultsSource())
        reporter.tick (*source, [this] (const juce::MemoryBlock& m) { return send (m); });
}

} // namespace vesperine
