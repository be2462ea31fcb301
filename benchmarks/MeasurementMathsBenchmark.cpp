// Prints the time of one latency search on 65536 samples and of one transfer
// curve build on 8193-bin spectra, the two heaviest calls of the live analyser,
// and how many allocations one latency search makes (the aim: under 2 ms, none).

#include "BestTime.h"
#include "engine/record/AnalysisSnapshot.h"
#include "engine/dsp/LatencyFinder.h"
#include "engine/dsp/SpectralMaths.h"

#include "support/CountingAllocator.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <complex>
#include <cstdio>
#include <memory>
#include <vector>

using vesperine::benchmark::bestMilliseconds;

// Feeds synthetic inputs with a known answer to the latency search and the curve build, then
// prints the timings beside one result from each, so a wrong answer shows up next to its speed.
// The same noise pair serves both latency workspaces and the allocation count, and one random
// generator supplies the noise first and the spectra after it. The aims are only printed: the exit
// code is 0 even when a figure misses them.
int main()
{
    using namespace vesperine;

    constexpr int count = 65536;
    constexpr int delay = 480;
    juce::Random random (42);
    std::vector<float> noise (count + delay), reference (count), processed (count);

    for (auto& sample : noise)
        sample = random.nextFloat() * 2.0f - 1.0f;

    for (int i = 0; i < count; ++i)
    {
        // The reference reads 480 samples ahead in the same noise, so processed[i] is half of
        // reference[i - 480]: a lag of 480 at about -6 dB. The last read is noise[65535 + 480],
        // the final element.
        reference[(size_t) i] = noise[(size_t) (i + delay)];
        processed[(size_t) i] = 0.5f * noise[(size_t) i];
    }

    // Built outside the timed call, so its construction is not part of the figure.
    auto workspace = std::make_unique<SpectrumWorkspace>();
    LatencyResult latency;
    const double latencyMs = bestMilliseconds (10, [&] {
        workspace->findLatency (latency, reference.data(), processed.data(), count, 16384);
    });

    // The SSE2 loops, which processors without AVX2 run.
    auto baselineWorkspace = std::make_unique<SpectrumWorkspace> (SpectrumWorkspace::Registers::baseline);
    const double baselineMs = bestMilliseconds (10, [&] {
        baselineWorkspace->findLatency (latency, reference.data(), processed.data(), count, 16384);
    });

    // Counts a separate call on a workspace that the timed calls have already used, so this is the
    // cost of a repeat search, not of a first one. It also overwrites the result, so the lag
    // printed below comes from this call.
    watchingAllocations = true;
    workspace->findLatency (latency, reference.data(), processed.data(), count, 16384);
    watchingAllocations = false;
    const int latencyAllocations = watchedAllocations.load();

    // A 16384-point transform has 16384 / 2 + 1 = 8193 bins from 0 Hz to 24 kHz at 48 kHz, which
    // matches the bin width passed below.
    constexpr int numBins = 8193;
    std::vector<double> gxx (numBins), gyy (numBins);
    std::vector<std::complex<double>> gxy (numBins);

    for (int k = 0; k < numBins; ++k)
    {
        const std::complex<double> x (random.nextDouble(), random.nextDouble());
        // Each bin gets a gain of 0.7 (-3.1 dB) and a phase of 0.001 k radians, which passes a
        // full turn before the last bin (8.192 rad). With no noise added, |gxy|² equals gxx times
        // gyy up to rounding, so the two signals are fully coherent.
        const auto y = x * std::polar (0.7, 0.001 * k);
        gxx[(size_t) k] = std::norm (x);
        gyy[(size_t) k] = std::norm (y);
        gxy[(size_t) k] = std::conj (x) * y;
    }

    auto snapshot = std::make_unique<AnalysisSnapshot>();
    const double curvesMs = bestMilliseconds (50, [&] {
        buildTransferCurves (gxx, gyy, gxy, 48000.0 / 16384.0, 1.0, 8, *snapshot);
    });

    std::printf ("findLatency, 65536 samples: %.3f ms (aim: under 2 ms), %d allocations (aim: none); found %d, lag %.2f\n",
                 latencyMs, latencyAllocations, latency.found ? 1 : 0, (double) latency.lagSamples);
    std::printf ("findLatency with SSE2 loops only: %.3f ms\n", baselineMs);
    std::printf ("buildTransferCurves, 8193 bins: %.3f ms (point 120 at %.2f dB)\n",
                 curvesMs, (double) snapshot->magnitudeDb[120]);
    return 0;
}
