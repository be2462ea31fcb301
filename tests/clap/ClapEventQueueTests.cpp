#include "plugin/clap/ClapEventQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace vesperine::test
{
namespace
{
struct Event
{
    int kind = 0; // 0 = a value, 1 = a gesture's begin or end
    int serial = 0;
};

using SmallQueue = clap::EventQueue<Event, 16, 4>;

std::vector<Event> drainAll (SmallQueue& queue)
{
    std::vector<Event> events;
    queue.drain ([&] (const Event& e) { events.push_back (e); });
    return events;
}
} // namespace

TEST (ClapEventQueue, TheReaderNeverWaitsForAWriterHoldingItsSide)
{
    SmallQueue queue;

    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE (queue.push ({ 0, i }, false));

    // A writer stopped in the middle of its push: the reader (the audio
    // thread) still takes what was published, at once.
    auto heldWriters = queue.holdWriters();
    auto reader = std::async (std::launch::async, [&] { return drainAll (queue); });
    ASSERT_EQ (reader.wait_for (std::chrono::seconds (20)), std::future_status::ready) << "the reader waited for a writer";
    heldWriters.unlock();

    const auto events = reader.get();
    ASSERT_EQ (events.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (events[(size_t) i].serial, i);
}

TEST (ClapEventQueue, AFullQueueDropsValuesButKeepsGestureBeginsAndEnds)
{
    SmallQueue queue;
    int serial = 0;

    // Many value changes while the host does not read: values fill the
    // queue up to the places kept for gestures, and the rest are counted lost.
    for (int i = 0; i < 20; ++i)
        queue.push ({ 0, serial++ }, false);

    EXPECT_EQ (queue.lost(), 8u);
    EXPECT_TRUE (queue.push ({ 1, serial++ }, true));
    EXPECT_FALSE (queue.push ({ 0, serial++ }, false));
    EXPECT_TRUE (queue.push ({ 1, serial++ }, true));
    EXPECT_EQ (queue.lost(), 9u);

    auto events = drainAll (queue);
    ASSERT_EQ (events.size(), 14u);
    EXPECT_EQ (events[11].serial, 11);
    EXPECT_EQ (events[12].kind, 1);
    EXPECT_EQ (events[13].kind, 1);

    // Read empty, the queue takes as much again.
    for (int i = 0; i < 12; ++i)
        EXPECT_TRUE (queue.push ({ 0, serial++ }, false));
    EXPECT_EQ (drainAll (queue).size(), 12u);
}

TEST (ClapEventQueue, WritersOnSeveralThreadsLoseNothingWhileTheReaderKeepsUp)
{
    clap::EventQueue<Event, 1024, 64> queue;
    constexpr int perWriter = 20000;
    std::atomic<bool> writing { true };
    std::vector<int> lastSeen (2, -1);
    bool inOrder = true;
    int received = 0;

    std::thread reader ([&] {
        auto take = [&] (const Event& e) {
            inOrder = inOrder && e.serial > lastSeen[(size_t) e.kind];
            lastSeen[(size_t) e.kind] = e.serial;
            ++received;
        };

        while (writing)
            queue.drain (take);

        queue.drain (take);
    });

    auto write = [&] (int kind) {
        for (int i = 0; i < perWriter; ++i)
            while (! queue.push ({ kind, i }, true))
                std::this_thread::yield(); // full: wait for the reader (the test's writers may)
    };

    std::thread first (write, 0), second (write, 1);
    first.join();
    second.join();
    writing = false;
    reader.join();

    EXPECT_EQ (received, 2 * perWriter);
    EXPECT_TRUE (inOrder);
}

} // namespace vesperine::test
