/*
 * Moves four parallel sample streams from one thread to another through a shared circular store,
 * without blocking. push() copies the sources into the queue, and drainInto() carries everything
 * pending on into the caller's rings, unless discardAll() skips it. One juce::AbstractFifo hands
 * out the index ranges for all four streams, so they advance together. Each side copies first and
 * moves its position afterwards, because that position tells the other side which slots it may
 * touch.
 */
#include "engine/live/AnalyzerFifo.h"

#include <algorithm>
#include <cmath>

namespace vesperine
{

void StreamSet::resize (int length)
{
    for (auto& stream : streams)
        stream.assign ((size_t) std::max (length, 0), 0.0f);
}

void StreamSet::clear() noexcept
{
    for (auto& stream : streams)
        std::fill (stream.begin(), stream.end(), 0.0f);
}

//==============================================================================
namespace
{
/** Copies count samples into a ring of power-of-two length, starting at
    the ring index of position and wrapping at its end.
*/
void copyIntoRing (std::vector<float>& ring, std::int64_t position, const float* source, int count) noexcept
{
    // With a power-of-two length the mask acts as a modulo: in a ring of 8, position 13 starts at
    // index 5, so five samples land at 5, 6, 7 and then 0, 1.
    const auto mask = (std::int64_t) ring.size() - 1;
    auto index = (int) (position & mask);

    while (count > 0)
    {
        const auto run = std::min (count, (int) ring.size() - index);
        // A plug-in that outputs inf or NaN must not poison the analyser's
        // running peaks and averages for good: such samples read as silence.
        std::transform (source, source + run, ring.data() + index,
                        [] (float v) { return std::isfinite (v) ? v : 0.0f; });
        source += run;
        count -= run;
        index = 0;
    }
}
} // namespace

AnalyzerFifo::AnalyzerFifo() = default;

int AnalyzerFifo::push (const float* rawReference,
                        const float* rawProcessed,
                        const float* alignedReference,
                        const float* alignedProcessed,
                        int count) noexcept
{
    if (count <= 0)
        return 0;

    const float* sources[] = { rawReference, rawProcessed, alignedReference, alignedProcessed };
    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    // Grants no more than the free space, split in two where it crosses the end of the storage:
    // with 100 slots free, a count of 256 gets 100.
    fifo.prepareToWrite (count, start1, size1, start2, size2);

    for (int s = 0; s < StreamSet::numStreams; ++s)
    {
        auto* destination = streams[s].data();
        std::copy (sources[s], sources[s] + size1, destination + start1);
        std::copy (sources[s] + size1, sources[s] + size1 + size2, destination + start2);
    }

    fifo.finishedWrite (size1 + size2);
    return size1 + size2;
}

int AnalyzerFifo::push (const StreamSet& source, int count) noexcept
{
    // Keeps the copy from reading past the end of the source vectors.
    count = std::min (count, source.length());

    return push (source[StreamSet::rawReference].data(),
                 source[StreamSet::rawProcessed].data(),
                 source[StreamSet::alignedReference].data(),
                 source[StreamSet::alignedProcessed].data(),
                 count);
}

int AnalyzerFifo::drainInto (StreamSet& rings, std::int64_t firstPosition) noexcept
{
    // Read once, so samples pushed during the copy wait for the next call.
    const auto ready = fifo.getNumReady();

    if (ready <= 0)
        return 0;

    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    fifo.prepareToRead (ready, start1, size1, start2, size2);

    for (int s = 0; s < StreamSet::numStreams; ++s)
    {
        const auto* source = streams[s].data();
        copyIntoRing (rings[s], firstPosition, source + start1, size1);
        copyIntoRing (rings[s], firstPosition + size1, source + start2, size2);
    }

    fifo.finishedRead (size1 + size2);
    return size1 + size2;
}

int AnalyzerFifo::discardAll() noexcept
{
    // Only the read position moves; the dropped samples stay in storage until they are
    // overwritten.
    const auto ready = fifo.getNumReady();

    if (ready > 0)
        fifo.finishedRead (ready);

    return std::max (ready, 0);
}

} // namespace vesperine
