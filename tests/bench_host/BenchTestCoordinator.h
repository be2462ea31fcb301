#pragma once

#include "hosting/bench/BenchLink.h"
#include "hosting/bench/BenchLinkCoordinator.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

namespace vesperine::test
{

inline const juce::File benchExecutable { VESPERINE_BENCH_EXECUTABLE };

/** Messages handed over by a link's thread, taken in arrival order by the test. */
class MessageQueue final
{
public:
    void push (const juce::MemoryBlock& m)
    {
        {
            const std::lock_guard<std::mutex> l (lock);
            messages.push_back (m);
        }

        arrived.notify_all();
    }

    /** The next message, waiting at most timeoutMs. */
    std::optional<juce::MemoryBlock> next (int timeoutMs)
    {
        std::unique_lock<std::mutex> l (lock);

        if (! arrived.wait_for (l, std::chrono::milliseconds (timeoutMs), [this] { return ! messages.empty(); }))
            return std::nullopt;

        auto m = messages.front();
        messages.pop_front();
        return m;
    }

    /** The next message of the given kind, skipping others. */
    std::optional<juce::MemoryBlock> nextOfKind (BenchMessageKind kind, int timeoutMs)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (juce::Time::getMillisecondCounter() < end)
            if (auto m = next ((int) (end - juce::Time::getMillisecondCounter())))
                if (readBenchMessageKind (*m) == (int) kind)
                    return m;

        return std::nullopt;
    }

private:
    std::mutex lock;
    std::condition_variable arrived;
    std::deque<juce::MemoryBlock> messages;
};

/** The plug-in side of a link as a test sees it: whole bench messages in
    arrival order.
*/
class TestCoordinator final : public BenchLinkCoordinator
{
public:
    explicit TestCoordinator (bool startThroughHelper = false) : throughHelper (startThroughHelper)
    {
        onMessage = [this] (const juce::MemoryBlock& m) { received.push (m); };
        onConnectionLost = [this] { ++connectionLostCalls; };
    }

    ~TestCoordinator() override { stop(); }

    bool launch() { return BenchLinkCoordinator::launch (benchExecutable); }

    std::optional<juce::MemoryBlock> next (int timeoutMs) { return received.next (timeoutMs); }
    std::optional<juce::MemoryBlock> nextOfKind (BenchMessageKind kind, int timeoutMs) { return received.nextOfKind (kind, timeoutMs); }

    /** Waits for the worker to end; true once it has (and was reaped). */
    bool waitForWorkerToEnd (int timeoutMs)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (isWorkerRunning())
        {
            if (juce::Time::getMillisecondCounter() >= end)
                return false;

            juce::Thread::sleep (5);
        }

        return true;
    }

    std::atomic<int> connectionLostCalls { 0 };

private:
    const bool throughHelper;
    MessageQueue received;

    juce::StringArray getLaunchArguments (const juce::File& executable, const juce::String& linkArgument) override
    {
        if (! throughHelper)
            return BenchLinkCoordinator::getLaunchArguments (executable, linkArgument);

        // A shell that starts the bench and waits for it: the bench's parent
        // is then a process that the test can kill on its own.
        return { "/bin/sh", "-c", "\"$0\" \"$1\"; exit 0", executable.getFullPathName(), linkArgument };
    }
};

} // namespace vesperine::test
