#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <vector>

namespace vesperine
{

//==============================================================================
/**
    Four synchronous mono sample streams, always in this order: raw reference,
    raw processed, aligned reference, aligned processed. Sample i of one stream
    was taken at the same moment as sample i of the others.

    Used for the analyser's queue and rings and for the samples that the audio
    path gathers before it hands them over.
*/
struct StreamSet
{
    enum Index
    {
        rawReference = 0,
        rawProcessed,
        alignedReference,
        alignedProcessed,
        numStreams
    };

    StreamSet() = default;

    /** Makes four zeroed streams of the given length. */
    explicit StreamSet (int length) { resize (length); }

    /** Replaces the four streams with zeroed ones of the given length (allocates). */
    void resize (int length);

    /** Zeroes every sample, keeping the length. */
    void clear() noexcept;

    int length() const noexcept { return (int) streams[0].size(); }

    std::vector<float>& operator[] (int index) noexcept { return streams[(size_t) index]; }
    const std::vector<float>& operator[] (int index) const noexcept { return streams[(size_t) index]; }

    std::array<std::vector<float>, numStreams> streams;
};

//==============================================================================
/**
    The lock-free queue through which the audio thread hands the analyser its
    four streams. One producer (the audio thread) and one consumer (the
    analyser thread); a single read and write position serves all four streams,
    so they stay sample-synchronous.

    The producer never waits, allocates or locks: push() copies what fits into
    the free space and drops the rest, so a late analyser only sees a gap.

    @code
    // [audio thread]
    fifo.push (pendingStreams, numPending);

    // [analyser thread]
    fifo.drainInto (rings, drainedSoFar);
    @endcode
*/
class AnalyzerFifo final
{
public:
    /** Size of the queue's storage: at most capacity - 1 samples can be pending. */
    static constexpr int capacity = 65536;

    /** Allocates and zeroes the storage of the four streams. */
    AnalyzerFifo();

    //==============================================================================
    /** [audio thread] Appends count samples of each of the four streams, as many
        as there is free space for; the rest are dropped. Returns how many were
        taken. Never waits, allocates or locks.
    */
    int push (const float* rawReference,
              const float* rawProcessed,
              const float* alignedReference,
              const float* alignedProcessed,
              int count) noexcept;

    /** [audio thread] Appends the first count samples of each stream of a set. */
    int push (const StreamSet& source, int count) noexcept;

    //==============================================================================
    /** Samples pending (safe from either side). */
    int getNumReady() const noexcept { return fifo.getNumReady(); }

    /** Room left for the producer (safe from either side). */
    int getFreeSpace() const noexcept { return fifo.getFreeSpace(); }

    /** [analyser thread] Copies every pending sample into rings whose length is a
        power of two, sample i going to index (firstPosition + i) modulo their
        length, and frees the queue's space. Samples that are inf or NaN arrive
        as 0. Returns the count moved.
    */
    int drainInto (StreamSet& rings, std::int64_t firstPosition) noexcept;

    /** [analyser thread] Drops every pending sample. Returns the count dropped. */
    int discardAll() noexcept;

private:
    juce::AbstractFifo fifo { capacity };
    StreamSet streams { capacity };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnalyzerFifo)
};

} // namespace vesperine
