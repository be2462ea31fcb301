// Feeds the live analyser 20 s of music-like noise at 48 kHz, as the audio
// thread does (10 ms blocks, the processed signal 480 samples late and softly
// clipped, the reference aligned by the latency the analyser reports), and
// prints the analyser thread's CPU time as a share of one core.
//
//   benchmark_AnalyzerBenchmark            real-time pace (takes 20 s)
//   benchmark_AnalyzerBenchmark --fast     as fast as the analyser goes, its clock
//                                          following the samples; the share is then
//                                          the CPU time over 20 s of audio
//   --seconds N                            another length of audio

#include "engine/live/Analyzer.h"
#include "support/MusicLikeNoise.h"

#include <juce_core/juce_core.h>

#include <pthread.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
double threadCpuSeconds (juce::Thread& thread)
{
    clockid_t clock {};

    if (pthread_getcpuclockid ((pthread_t) thread.getThreadId(), &clock) != 0)
        return -1.0;

    timespec t {};
    clock_gettime (clock, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}
} // namespace

int main (int argc, char** argv)
{
    using namespace vesperine;

    bool fast = false;
    double seconds = 20.0;

    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--fast") == 0)
            fast = true;
        else if (std::strcmp (argv[i], "--seconds") == 0 && i + 1 < argc)
            seconds = std::atof (argv[++i]);
    }

    constexpr double sampleRate = 48000.0;
    constexpr int lateBy = 480;
    constexpr int pathDelay = 64;
    const int blockSize = fast ? 1920 : 480;
    const auto totalSamples = (std::int64_t) (seconds * sampleRate);

    auto analyzer = std::make_unique<Analyzer>();
    std::atomic<double> simulatedMs { 10000.0 };

    if (fast)
        analyzer->setClock ([&simulatedMs] { return simulatedMs.load(); });

    analyzer->startThread();
    std::this_thread::sleep_for (std::chrono::milliseconds (50));

    test::MusicLikeNoise music (1, sampleRate);
    std::vector<float> x, y;
    x.reserve ((size_t) totalSamples);
    y.reserve ((size_t) totalSamples);
    StreamSet block (blockSize);

    const auto at = [] (const std::vector<float>& s, std::int64_t n) { return n >= 0 && n < (std::int64_t) s.size() ? s[(size_t) n] : 0.0f; };

    const auto cpuStart = threadCpuSeconds (*analyzer);
    const auto wallStart = std::chrono::steady_clock::now();
    auto nextBlock = wallStart;
    std::int64_t pushed = 0, dropped = 0;

    while (pushed < totalSamples)
    {
        const auto lag = analyzer->liveLatencyFound.load() ? (std::int64_t) std::lround (analyzer->liveLatency.load()) : 0;

        for (int i = 0; i < blockSize; ++i)
        {
            const auto n = pushed + i;
            x.push_back (music.next());
            y.push_back (std::tanh (1.5f * at (x, n - lateBy)) / 1.5f);
            block[StreamSet::rawReference][(size_t) i] = x.back();
            block[StreamSet::rawProcessed][(size_t) i] = y.back();
            block[StreamSet::alignedReference][(size_t) i] = at (x, n - pathDelay - lag);
            block[StreamSet::alignedProcessed][(size_t) i] = at (y, n - pathDelay);
        }

        const auto publications = analyzer->getPublicationCount();
        dropped += blockSize - analyzer->fifo.push (block, blockSize);
        pushed += blockSize;

        if (fast)
        {
            simulatedMs = 10000.0 + (double) pushed * 1000.0 / sampleRate;
            analyzer->notify();

            while (analyzer->getPublicationCount() == publications)
                std::this_thread::sleep_for (std::chrono::microseconds (50));
        }
        else
        {
            nextBlock += std::chrono::microseconds ((std::int64_t) (blockSize * 1.0e6 / sampleRate));
            std::this_thread::sleep_until (nextBlock);
        }
    }

    const auto cpu = threadCpuSeconds (*analyzer) - cpuStart;
    const auto wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - wallStart).count();
    const auto snapshot = analyzer->copyPublished();
    analyzer->stopThread (3000);

    int valid = 0;

    for (auto v : snapshot.pointValid)
        valid += v != 0 ? 1 : 0;

    std::printf ("Live analyser, %.1f s of music-like noise at 48 kHz, %s\n", seconds, fast ? "fast (clock follows the samples)" : "real-time pace");
    std::printf ("  wall time               %8.2f s\n", wall);
    std::printf ("  analyser thread CPU     %8.3f s\n", cpu);
    // Real time: CPU over the time it ran; fast: over the audio's own duration.
    const auto share = 100.0 * cpu / (fast ? seconds : wall);
    std::printf ("  share of one core       %8.2f %%  (target under 5 %%)\n", share);
    std::printf ("  publications            %8u\n", analyzer->getPublicationCount());
    std::printf ("  samples dropped         %8lld\n", (long long) dropped);
    std::printf ("  latency found           %8s  %.2f samples\n", snapshot.latencyFound ? "yes" : "no", (double) snapshot.latencySamples);
    std::printf ("  valid curve points      %8d of 240\n", valid);
    return 0;
}
