/*
 * Runs a ChildLinkWorker against a LinkPipe that plays the coordinator, both in this process and
 * joined by a path in a private folder. The exchange goes in order: start, three frames of which
 * one is delivered, a reply, then kill. Callbacks store what arrives under a mutex or in atomics,
 * while the test runs the message loop until the expected result shows or five seconds pass.
 */
#include <gtest/gtest.h>

#include "platform/ChildLinkConnection.h"
#include "platform/ChildLinkWorker.h"
#include "platform/LinkPipe.h"
#include "platform/PrivateFolder.h"
#include "support/MessageLoop.h"

#include <mutex>
#include <vector>

using namespace vesperine::platform;
using vesperine::test::runMessageLoopUntil;

namespace
{

class RecordingWorker final : public ChildLinkWorker
{
public:
    RecordingWorker() : ChildLinkWorker (16) {}
    // Closes the link while the mutex and the vector that the handler uses still exist.
    ~RecordingWorker() override { closeLink(); }

    void handleMessageFromCoordinator (const juce::MemoryBlock& m) override
    {
        const std::lock_guard<std::mutex> held (lock);
        messages.push_back (m);
    }

    void handleConnectionMade() override { made = true; }
    void handleConnectionLost() override { lost = true; }

    // Returns a copy made under the lock, so the caller can read it while more messages arrive.
    std::vector<juce::MemoryBlock> received()
    {
        const std::lock_guard<std::mutex> held (lock);
        return messages;
    }

    std::atomic<bool> made { false }, lost { false };

private:
    std::mutex lock;
    std::vector<juce::MemoryBlock> messages;
};

} // namespace

TEST (ChildLinkWorker, SpeaksTheCoordinatorsProtocolAndDropsFramesAboveItsCapUnread)
{
    const auto folder = createPrivateFolder ("vesperine-worker-test-");
    ASSERT_TRUE (folder.isDirectory());
    const auto path = folder.getChildFile ("link").getFullPathName();

    // Declared before the coordinator, whose callback holds references to both, so that they are
    // destroyed after it.
    std::mutex lock;
    std::vector<juce::MemoryBlock> fromWorker;
    LinkPipe coordinator (childLinkMagic, 1 << 20, 2000);
    ASSERT_TRUE (coordinator.create (
        path,
        [&] (const juce::MemoryBlock& m) {
        const std::lock_guard<std::mutex> held (lock);
        fromWorker.push_back (m);
        },
        [] {}));

    {
        RecordingWorker worker;
        // An argument with another prefix is refused and leaves the worker usable. The next call
        // must also end the path at the space before "--more".
        EXPECT_FALSE (worker.initialiseFromCommandLine ("--other:" + path, "bench", 2000));
        ASSERT_TRUE (worker.initialiseFromCommandLine ("--bench:" + path + " --more", "bench", 2000));

        ASSERT_TRUE (coordinator.send (childlink::special (childlink::startMessage)));
        ASSERT_TRUE (runMessageLoopUntil ([&] { return worker.made.load(); }, 5000));

        // Above the cap of 16 bytes: read past and dropped, and the link goes on.
        ASSERT_TRUE (coordinator.send (juce::MemoryBlock (17, true)));
        ASSERT_TRUE (coordinator.send (childlink::special (childlink::pingMessage)));
        ASSERT_TRUE (coordinator.send (juce::MemoryBlock ("sixteen bytes ok", 16)));
        ASSERT_TRUE (runMessageLoopUntil ([&] { return ! worker.received().empty(); }, 5000));
        // The 16-byte frame was sent last, so a single entry shows that neither the 17-byte frame
        // nor the ping reached the handler.
        const auto received = worker.received();
        ASSERT_EQ (received.size(), 1u);
        EXPECT_TRUE (received[0].matches ("sixteen bytes ok", 16));

        ASSERT_TRUE (worker.sendMessageToCoordinator (juce::MemoryBlock ("hello", 5)));
        ASSERT_TRUE (runMessageLoopUntil (
            [&] {
            const std::lock_guard<std::mutex> held (lock);
            for (auto& m : fromWorker)
                if (m.matches ("hello", 5))
                    return true;
            return false;
            },
            5000));

        ASSERT_TRUE (coordinator.send (childlink::special (childlink::killMessage)));
        EXPECT_TRUE (runMessageLoopUntil ([&] { return worker.lost.load(); }, 5000));
    }

    removePrivateFolder (folder);
}
