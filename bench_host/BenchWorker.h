#pragma once

#include <juce_events/juce_events.h>

#include "bench_host/BenchDispatch.h"
#include "hosting/bench/BenchLink.h"
#include "platform/ChildLinkWorker.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace vesperine
{

//==============================================================================
/** The bench program's end of the bench link.

    It reads frames of at most maxBenchFrame bytes (a longer one is dropped
    unread), reassembles chunked messages on the link's thread and dispatches each
    whole one on the message thread; everything it sends goes through send(),
    from any thread. Once the start message has arrived it sends its process
    id; before that and after the link is lost, sending does nothing.
*/
class BenchWorker final : public platform::ChildLinkWorker,
                          private juce::Timer
{
public:
    /** Commands may be null (see BenchDispatcher). */
    explicit BenchWorker (std::unique_ptr<BenchCommands> commands);
    ~BenchWorker() override;

    /** Sends one encoded message, as chunks when it is long. False when the
        link is not open or a write failed. Any thread.
    */
    bool send (const juce::MemoryBlock& message);

    /** Sends a status text of the measuring thread. Any thread. */
    void sendStatus (const juce::String& text);

    /** Called once when the link is lost, on the link's thread or the message
        thread; the program uses it to quit.
    */
    std::function<void()> onConnectionLost;

    void handleMessageFromCoordinator (const juce::MemoryBlock&) override;
    void handleConnectionMade() override;
    void handleConnectionLost() override;

private:
    // Held by every link callback and taken by the destructor: the base class
    // closes the link only after this class's members are gone, so a callback
    // arriving meanwhile must find the worker marked closing.
    std::mutex callbackLock;
    bool closing = false;

    BenchLinkSender sender;
    BenchMessageAssembler assembler { maxMessageToBench };
    std::unique_ptr<BenchCommands> commands;
    BenchDispatcher dispatcher;
    BenchResultsReporter reporter;
    std::shared_ptr<std::atomic<bool>> alive { std::make_shared<std::atomic<bool>> (true) };
    std::atomic<bool> lost { false };
    std::atomic<bool> linkJustMade { false };

    void post (juce::MemoryBlock message, bool tooLarge);
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BenchWorker)
};

} // namespace vesperine
