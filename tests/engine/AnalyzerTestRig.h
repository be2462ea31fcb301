#pragma once

#include "engine/live/Analyzer.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace vesperine::test
{

//==============================================================================
/**
    Drives a running Analyzer the way the audio path does, faster than real
    time: each step generates one 40 ms block of reference and processed
    samples, writes the four streams (aligning the reference by the latency the
    analyser reports, and delaying both aligned streams by 64 samples as the
    audio path does), moves the analyser's clock on by the block's duration,
    wakes the thread and waits (bounded) for the publication the block brings.

    The analyser's clock follows the samples, so every interval of the analyser
    (searches, publications, the display hold) runs in stream time.
*/
class AnalyzerRig final
{
public:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 1920; // 40 ms: one publication a block
    static constexpr int pathDelay = 64;   // the audio path's fixed delay of the processed signal
    static constexpr double startMs = 10000.0;

    /** x[n] of the reference. */
    std::function<float (std::int64_t)> reference;

    /** y[n] of the processed signal, from the reference so far. */
    std::function<float (const std::vector<float>&, std::int64_t)> processed;

    /** The probe frequency and chain flag handed to the analyser with each block. */
    float probeHz = 0.0f;
    bool noChain = false;

    AnalyzerRig() : analyzer (std::make_unique<Analyzer>())
    {
        x.reserve (1 << 20);
        y.reserve (1 << 20);
        analyzer->setClock ([this] { return clockMs.load(); });
        analyzer->startThread();

        // The first pass publishes the empty start; from here every block publishes once.
        waitForPublicationAfter (0);
        analyzer->copyPublished (last);
    }

    ~AnalyzerRig()
    {
        analyzer->stopThread (3000);
    }

    /** Pushes one block (of length samples, at most the queue's capacity - 1)
        and waits for its publication; false when none came.
    */
    bool step (int length = blockSize)
    {
        const auto lag = analyzer->liveLatencyFound.load() ? (std::int64_t) std::lround (analyzer->liveLatency.load()) : 0;
        StreamSet block (length);

        for (int i = 0; i < length; ++i)
        {
            const auto n = pushed + i;
            x.push_back (reference (n));
            y.push_back (processed (x, n));

            block[StreamSet::rawReference][(size_t) i] = x[(size_t) n];
            block[StreamSet::rawProcessed][(size_t) i] = y[(size_t) n];
            block[StreamSet::alignedReference][(size_t) i] = at (x, n - pathDelay - lag);
            block[StreamSet::alignedProcessed][(size_t) i] = at (y, n - pathDelay);
        }

        analyzer->probeHz = probeHz;
        analyzer->noChain = noChain;

        const auto before = analyzer->getPublicationCount();
        analyzer->fifo.push (block, length);
        pushed += length;
        clockMs = nowMs();
        analyzer->notify();

        if (! waitForPublicationAfter (before))
            return false;

        previousConfidence = last.latencyConfidence;
        analyzer->copyPublished (last);
        return true;
    }

    /** Steps until done (given the latest publication) returns true, at most maxBlocks
        times. Returns whether done was reached.
    */
    bool runUntil (int maxBlocks, const std::function<bool (const AnalysisSnapshot&)>& done)
    {
        for (int b = 0; b < maxBlocks; ++b)
        {
            if (! step())
                return false;

            if (done (last))
                return true;
        }

        return false;
    }

    bool run (int blocks)
    {
        for (int b = 0; b < blocks; ++b)
            if (! step())
                return false;

        return true;
    }

    /** A latency search ran in the pass of the latest publication. */
    bool searched() const { return last.latencyConfidence != previousConfidence; }

    /** Steps until the next latency search; false when none came in 40 blocks. */
    bool runUntilSearch()
    {
        return runUntil (40, [this] (const AnalysisSnapshot&) { return searched(); });
    }

    double nowMs() const { return startMs + (double) pushed * 1000.0 / sampleRate; }

    static float at (const std::vector<float>& samples, std::int64_t n)
    {
        return n >= 0 && n < (std::int64_t) samples.size() ? samples[(size_t) n] : 0.0f;
    }

    static int countValid (const AnalysisSnapshot& s)
    {
        int count = 0;

        for (auto v : s.pointValid)
            count += v != 0 ? 1 : 0;

        return count;
    }

    std::unique_ptr<Analyzer> analyzer;
    std::vector<float> x, y;
    std::int64_t pushed = 0;
    AnalysisSnapshot last;
    float previousConfidence = 0.0f;

private:
    bool waitForPublicationAfter (std::uint32_t count)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);

        while (analyzer->getPublicationCount() <= count)
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;

            std::this_thread::sleep_for (std::chrono::microseconds (100));
        }

        return true;
    }

    std::atomic<double> clockMs { startMs };
};

} // namespace vesperine::test
