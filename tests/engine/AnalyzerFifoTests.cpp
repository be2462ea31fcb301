#include "engine/live/AnalyzerFifo.h"

#include <juce_core/juce_core.h>
#include <gtest/gtest.h>

#include <limits>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <thread>

#include "support/CountingAllocator.h"

namespace vesperine
{
namespace
{

// The queue's read and write positions are the framework's AbstractFifo's:
// two Atomic<int> beside its size (it keeps them private, so their type is
// checked through the object's size, which a debug build's leak counter pads
// by one int). Each wraps a std::atomic that must be
// lock-free, or the producer could block on it.
static_assert (sizeof (juce::AbstractFifo) == sizeof (int) + 2 * sizeof (juce::Atomic<int>)
                   || sizeof (juce::AbstractFifo) == 4 * sizeof (int),
               "AbstractFifo holds other positions than two Atomic<int>");
static_assert (decltype (juce::Atomic<int>::value)::is_always_lock_free);

/** The value that sample n of stream s carries: exact in a float, and
    different in every stream, so that a slip between streams shows.
*/
float tag (std::int64_t n, int s)
{
    return (float) ((n % 1000000) * 4 + s);
}

TEST (AnalyzerFifo, StreamsStaySynchronousAcrossThreadsAndWraps)
{
    AnalyzerFifo fifo;
    StreamSet rings (AnalyzerFifo::capacity);
    constexpr std::int64_t total = 3'000'000; // about 46 trips round the queue
    std::atomic<bool> producerDone { false };
    std::atomic<int> producerAllocations { -1 };

    std::thread producer ([&] {
        juce::Random random (7);
        StreamSet block (3000);
        std::int64_t written = 0;

        watchingAllocations = true;
        const auto before = watchedAllocations.load();

        // The counter must see an allocation, or its zero below would prove nothing.
        int* volatile probe = new int (1);
        delete probe;
        const auto counterWorks = watchedAllocations.load() == before + 1;

        while (written < total)
        {
            const auto count = (int) std::min<std::int64_t> (1 + random.nextInt (2999), total - written);

            for (int i = 0; i < count; ++i)
                for (int s = 0; s < StreamSet::numStreams; ++s)
                    block[s][(size_t) i] = tag (written + i, s);

            // A real producer drops what does not fit; this one offers the rest again.
            int taken = 0;

            while (taken < count)
            {
                taken += fifo.push (block[StreamSet::rawReference].data() + taken,
                                    block[StreamSet::rawProcessed].data() + taken,
                                    block[StreamSet::alignedReference].data() + taken,
                                    block[StreamSet::alignedProcessed].data() + taken,
                                    count - taken);

                if (taken < count)
                    std::this_thread::yield();
            }

            written += count;
        }

        producerAllocations = counterWorks ? watchedAllocations.load() - before - 1 : -1;
        watchingAllocations = false;
        producerDone = true;
    });

    std::int64_t drained = 0;
    std::int64_t checked = 0;
    bool slipped = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);

    while (drained < total && std::chrono::steady_clock::now() < deadline)
    {
        drained += fifo.drainInto (rings, drained);

        for (; checked < drained && ! slipped; ++checked)
            for (int s = 0; s < StreamSet::numStreams; ++s)
                if (rings[s][(size_t) (checked & (AnalyzerFifo::capacity - 1))] != tag (checked, s))
                    slipped = true;

        std::this_thread::yield();
    }

    producer.join();

    EXPECT_EQ (drained, total);
    EXPECT_FALSE (slipped) << "first bad sample near " << checked;
    EXPECT_EQ (producerAllocations.load(), 0);
}

TEST (AnalyzerFifo, FullQueueDropsTheRestAndDiscardEmptiesIt)
{
    AnalyzerFifo fifo;
    StreamSet block (40000);

    for (int s = 0; s < StreamSet::numStreams; ++s)
        for (int i = 0; i < block.length(); ++i)
            block[s][(size_t) i] = tag (i, s);

    EXPECT_EQ (fifo.push (block, 40000), 40000);
    EXPECT_EQ (fifo.push (block, 40000), AnalyzerFifo::capacity - 1 - 40000);
    EXPECT_EQ (fifo.push (block, 10), 0);
    EXPECT_EQ (fifo.getNumReady(), AnalyzerFifo::capacity - 1);
    EXPECT_EQ (fifo.push (block, 0), 0);

    EXPECT_EQ (fifo.discardAll(), AnalyzerFifo::capacity - 1);
    EXPECT_EQ (fifo.getNumReady(), 0);

    // After a discard the queue goes on from where it stands, streams in step.
    StreamSet rings (AnalyzerFifo::capacity);
    EXPECT_EQ (fifo.push (block, 5), 5);
    EXPECT_EQ (fifo.drainInto (rings, 65534), 5);

    for (int s = 0; s < StreamSet::numStreams; ++s)
    {
        EXPECT_EQ (rings[s][65534], tag (0, s));
        EXPECT_EQ (rings[s][65535], tag (1, s));
        EXPECT_EQ (rings[s][0], tag (2, s));
        EXPECT_EQ (rings[s][2], tag (4, s));
    }
}

TEST (AnalyzerFifo, SamplesThatAreNotNumbersArriveAsSilence)
{
    // A plug-in's inf or NaN would otherwise stay in the analyser's running
    // peak and averages for good.
    AnalyzerFifo fifo;
    StreamSet block (4);
    const float values[] = { 0.5f, std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() };

    for (int s = 0; s < StreamSet::numStreams; ++s)
        for (int i = 0; i < 4; ++i)
            block[s][(size_t) i] = values[i];

    ASSERT_EQ (fifo.push (block, 4), 4);
    StreamSet rings (8);
    ASSERT_EQ (fifo.drainInto (rings, 0), 4);

    for (int s = 0; s < StreamSet::numStreams; ++s)
    {
        EXPECT_EQ (rings[s][0], 0.5f) << "stream " << s;

        for (int i = 1; i < 4; ++i)
            EXPECT_EQ (rings[s][(size_t) i], 0.0f) << "stream " << s << ", sample " << i;
    }
}

} // namespace
} // namespace vesperine
