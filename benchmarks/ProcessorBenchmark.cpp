// The processor's own cost on the audio thread, per 64-sample stereo block at
// 48 kHz, against a target of 2 % of one core's real-time budget (64 / 48000 s
// per block, so 26.7 us), in three set-ups: Solo with nothing to run, Solo
// running a plain gain plug-in, and role B fed by an A on the same link (B's
// cost; A's is printed beside it). The cost of the hosted plug-in itself is
// part of the Solo figure, but a gain costs next to nothing.
//
// It also counts every allocation made on the audio thread inside
// processBlock once the processors are prepared, and fails when there is one.
//
//   benchmark_ProcessorBenchmark [--blocks N]

#include "fixtures/FixtureProcessors.h"
#include "processor/VesperineProcessor.h"

#include <juce_events/juce_events.h>

#include <time.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "support/CountingAllocator.h"
#include "support/ProcessorTestAccess.h"

//==============================================================================
namespace
{
using namespace vesperine;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 64;
constexpr double budgetMicroseconds = 1.0e6 * blockSize / sampleRate;
constexpr double targetShare = 0.02;

double threadCpuMicroseconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return 1.0e6 * (double) t.tv_sec + 1.0e-3 * (double) t.tv_nsec;
}

void setParameter (VesperineProcessor& p, const char* id, float value)
{
    auto* parameter = p.getValueTreeState().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

std::unique_ptr<VesperineProcessor> makeProcessor (Role role, int link)
{
    auto p = std::make_unique<VesperineProcessor>();
    setParameter (*p, ParameterIds::link, (float) link);
    setParameter (*p, ParameterIds::role, (float) role);
    p->prepareToPlay (sampleRate, blockSize);
    return p;
}

/** Music-like input: noise with a slowly moving level. */
void fill (juce::AudioBuffer<float>& buffer, juce::Random& random, int block)
{
    const auto level = 0.05f + 0.2f * (float) std::abs (std::sin (0.01 * block));

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, level * (2.0f * random.nextFloat() - 1.0f));
}

struct Result
{
    double microsecondsPerBlock = 0.0;
    long allocations = 0;
};

/** Times `timed` over the blocks (after a warm-up), `other` running untimed before it. */
Result run (VesperineProcessor& timed, VesperineProcessor* other, int blocks)
{
    juce::AudioBuffer<float> buffer (2, blockSize), otherBuffer (2, blockSize);
    juce::MidiBuffer midi;
    juce::Random random (7);
    Result result;
    double spent = 0.0;

    for (int block = -1000; block < blocks; ++block)
    {
        fill (buffer, random, block);
        otherBuffer.makeCopyOf (buffer, true);

        const auto measuring = block >= 0;
        watchedAllocations = 0;
        watchingAllocations = measuring;

        if (other != nullptr)
            other->processBlock (otherBuffer, midi);

        const auto start = threadCpuMicroseconds();
        timed.processBlock (buffer, midi);
        const auto end = threadCpuMicroseconds();

        watchingAllocations = false;

        if (measuring)
        {
            spent += end - start;
            result.allocations += watchedAllocations.load();
        }
    }

    result.microsecondsPerBlock = spent / blocks;
    return result;
}

bool report (const char* name, const Result& result)
{
    const auto share = result.microsecondsPerBlock / budgetMicroseconds;
    std::printf ("%-34s %7.2f us per block  %5.2f %% of the budget  (target < %.0f %%)  %s\n",
                 name,
                 result.microsecondsPerBlock,
                 100.0 * share,
                 100.0 * targetShare,
                 share < targetShare ? "ok" : "OVER");
    std::printf ("%-34s %ld allocations on the audio path%s\n", "", result.allocations,
                 result.allocations == 0 ? "" : "  <-- FAULT");
    return result.allocations == 0;
}
} // namespace

int main (int argc, char** argv)
{
    int blocks = 50000;

    for (int i = 1; i < argc; ++i)
        if (std::strcmp (argv[i], "--blocks") == 0 && i + 1 < argc)
            blocks = juce::jmax (1, std::atoi (argv[++i]));

    juce::ScopedJuceInitialiser_GUI juce;
    std::printf ("Processor cost per %d-sample stereo block at %.0f Hz (budget %.1f us), %d blocks\n",
                 blockSize, sampleRate, budgetMicroseconds, blocks);

    // The counter must see an allocation made while it counts.
    watchedAllocations = 0;
    watchingAllocations = true;
    auto probe = std::make_unique<int> (1);
    watchingAllocations = false;

    if (watchedAllocations.load() != 1)
    {
        std::printf ("The allocation counter does not work here.\n");
        return 1;
    }

    bool clean = true;

    {
        auto solo = makeProcessor (Role::solo, 0);
        clean &= report ("Solo, no chain", run (*solo, nullptr, blocks));
    }

    {
        auto solo = makeProcessor (Role::solo, 0);
        fixtures::GainFixture gain (0.5f);
        gain.setRateAndBufferSizeDetails (sampleRate, blockSize);
        gain.prepareToPlay (sampleRate, blockSize);
        {
            const juce::ScopedLock guard (inside (*solo).chainLock());
            inside (*solo).setMeasured (&gain);
        }
        solo->prepareToPlay (sampleRate, blockSize);
        clean &= report ("Solo, gain chain", run (*solo, nullptr, blocks));

        // The dearest case: a fractional lag, so every sample reads the
        // reference through the 64-tap delay.
        solo->getAnalyzer().stopThread (3000);
        solo->getAnalyzer().liveLatency = 10.5f;
        solo->getAnalyzer().liveLatencyFound = true;
        clean &= report ("Solo, gain chain, lag 10.5 samples", run (*solo, nullptr, blocks));

        const juce::ScopedLock guard (inside (*solo).chainLock());
        inside (*solo).setMeasured (nullptr);
    }

    {
        auto a = makeProcessor (Role::a, 7);
        auto b = makeProcessor (Role::b, 7);
        clean &= report ("B fed by A on the same link", run (*b, a.get(), blocks));
        clean &= report ("  (A, the tap)", run (*a, nullptr, blocks / 4));
    }

    return clean ? 0 : 1;
}
