#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace vesperine::clap
{

//==============================================================================
/**
    The plug-in's own parameter changes on their way to the host: a bounded
    ring with one reader, the thread that hands events to the host (the audio
    thread while processing, the host's main thread in a flush).

    The reader never waits and never allocates: it reads what the writers have
    published. Writers (the message thread, in practice) are serialised among
    themselves by a lock the reader never touches.

    The last `reserved` places are kept for the events that must not be lost:
    a gesture's begin and end. When the host falls behind, plain value changes
    are dropped first (the host still reads the parameter's value), and each
    dropped event is counted.
*/
template <typename Event, size_t capacity, size_t reserved>
class EventQueue
{
    static_assert (capacity > reserved && reserved > 0);

public:
    /** Adds one event; `mustKeep` events may use the reserved places. False,
        counted as lost, when there is no room for it. [any thread but the reader's]
    */
    bool push (const Event& event, bool mustKeep)
    {
        const std::lock_guard<std::mutex> guard (writerLock);
        const auto tail = written.load (std::memory_order_relaxed);
        const auto used = tail - read.load (std::memory_order_acquire);
        const auto limit = mustKeep ? capacity : capacity - reserved;

        if (used >= limit)
        {
            lostEvents.fetch_add (1, std::memory_order_relaxed);
            return false;
        }

        ring[tail % capacity] = event;
        written.store (tail + 1, std::memory_order_release);
        return true;
    }

    /** Hands every published event to fn, oldest first, and frees their
        places. Never waits. [the one reader]
    */
    template <typename Fn>
    void drain (Fn&& fn) noexcept
    {
        auto head = read.load (std::memory_order_relaxed);
        const auto tail = written.load (std::memory_order_acquire);

        for (; head != tail; ++head)
            fn (ring[head % capacity]);

        read.store (head, std::memory_order_release);
    }

    /** Events dropped because the queue was full. */
    uint64_t lost() const noexcept { return lostEvents.load (std::memory_order_relaxed); }

    /** Holds off every writer while the returned lock lives (for tests that
        check the reader never waits on them).
    */
    std::unique_lock<std::mutex> holdWriters() { return std::unique_lock<std::mutex> (writerLock); }

private:
    std::mutex writerLock;
    std::array<Event, capacity> ring {};
    std::atomic<uint64_t> written { 0 }, read { 0 };
    std::atomic<uint64_t> lostEvents { 0 };
};

} // namespace vesperine::clap
