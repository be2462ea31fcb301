#pragma once

#include "hosting/bench/BenchLink.h"
#include "platform/ChildLinkCoordinator.h"

namespace vesperine
{

/** The plug-in side's end of the bench link: starts the bench program on a
    private link, sends bench messages (as chunks when long, nothing while the
    link is not open) and hands back whole bench messages.

    Set the callbacks before launch(); they are called on the link's thread
    (onConnectionLost: on the link's thread or the message thread). Messages
    above maxMessageFromBench are dropped unread.
*/
class BenchLinkCoordinator : public platform::ChildLinkCoordinator
{
public:
    BenchLinkCoordinator();
    ~BenchLinkCoordinator() override;

    /** Starts the bench program and waits until the link is open; false when
        it could not be made (nothing is left running then) [message thread].
        The link counts as lost when the bench's pings stay away for
        pingTimeoutMs.
    */
    bool launch (const juce::File& benchExecutable, int pingTimeoutMs = 30000);

    /** As launch(), but returns as soon as the program runs, without waiting
        for it to open the link: what is sent meanwhile goes out once it has,
        and handleLinkMade() or handleLinkFailed() tells how it went (on the
        coordinator's thread). False when the program did not start
        [message thread].
    */
    bool start (const juce::File& benchExecutable, int pingTimeoutMs = 30000);

    /** Tells the bench program to stop, closes the link, ends and reaps the
        program and removes the link's folder. Nothing is sent afterwards
        [message thread; the destructor's thread when the destructor runs it].
    */
    void stop();

    /** As stop(), but returns once the link is closed: the program's grace,
        its end and reaping happen on the module's reaper thread, so that the
        message thread never waits for a bench stuck in a plug-in
        [message thread; the destructor's thread when the remote's destructor
        runs it].
    */
    void release();

    /** Sends one encoded bench message. Any thread. */
    bool send (const juce::MemoryBlock& message);

    /** Time (on `clock`, in milliseconds) of the last message from the bench,
        chunk or not; pings do not count. 0 before the first.
    */
    double getLastMessageTime() const noexcept { return lastMessageTime; }

    /** The clock of the stamps above and of the bench's watchdog: the
        framework's high-resolution millisecond counter, which never wraps (a
        32-bit millisecond counter wraps every 49.7 days, and a stall that
        began just before the wrap would go unseen). A test may set its own.
    */
    using Clock = double (*)();
    Clock clock = &juce::Time::getMillisecondCounterHiRes;

    /** Each whole bench message from the bench program. */
    std::function<void (const juce::MemoryBlock&)> onMessage;

    /** The link broke or its pings stayed away. */
    std::function<void()> onConnectionLost;

private:
    BenchLinkSender sender;
    BenchMessageAssembler assembler { maxMessageFromBench };
    std::atomic<double> lastMessageTime { 0.0 };

    void handleMessageFromWorker (const juce::MemoryBlock&) override;
    void handleConnectionLost() override;
    bool begin (const juce::File& benchExecutable, int pingTimeoutMs, bool waitForLink);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BenchLinkCoordinator)
};

} // namespace vesperine
