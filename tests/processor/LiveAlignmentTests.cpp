#include "ProcessorTestRig.h"

#include "fixtures/FixtureProcessors.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace vesperine;
using namespace vesperine::test;

namespace
{

/** A Solo processor whose own analyser thread runs on a clock that follows the
    samples, so the lag and polarity it finds reach the comparison as they
    would while a host plays.
*/
struct LiveRig : ProcessorRig
{
    static constexpr int chunkBlocks = 30; // 1920 samples: one publication of the analyser

    LiveRig() : ProcessorRig (Role::solo, 0, 48000.0, 64)
    {
        // The processor starts its analyser at once, on the real clock: stop it
        // so the clock is swapped while nothing reads it.
        processor->getAnalyzer().stopThread (5000);
        processor->getAnalyzer().setClock ([this] { return clockMs.load(); });
        processor->getAnalyzer().startThread();
    }

    /** Plays one chunk of noise and waits (bounded) for the analyser to publish after it. */
    bool playChunk()
    {
        for (int b = 0; b < chunkBlocks; ++b)
            process (2, noiseSample);

        auto& analyzer = processor->getAnalyzer();
        const auto before = analyzer.getPublicationCount();
        clockMs = 10000.0 + (double) position * 1000.0 / sampleRate;
        analyzer.notify();

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
        while (analyzer.getPublicationCount() <= before)
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for (std::chrono::microseconds (100));
        }
        return true;
    }

    std::atomic<double> clockMs { 10000.0 };
};

} // namespace

TEST (LiveAlignment, TheAnalysersLagAndPolarityAlignTheReference)
{
    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<juce::AudioPluginInstance>()> make;
        int match;
        float lag;
        bool inverted;
        float nullBelow;
    };

    const Case cases[] = {
        { "inverting, best null", [] { return std::make_unique<fixtures::PolarityFixture>(); }, 3, 0.0f, true, -50.0f },
        { "12 samples late, not reported", [] { return std::make_unique<fixtures::DelayFixture> (12.0, false); }, 1, 12.0f, false, -40.0f },
    };

    for (const auto& c : cases)
    {
        auto plugin = c.make();
        LiveRig rig;
        rig.setMeasured (plugin.get());
        setParameter (*rig, ParameterIds::match, (float) c.match);

        // The statistics are not restarted when the polarity turns, so the
        // least-squares gain needs a few match times to forget what came before.
        setParameter (*rig, ParameterIds::matchTime, 0.4f);

        auto& analyzer = rig->getAnalyzer();
        bool found = false;
        for (int chunk = 0; chunk < 200 && ! found; ++chunk)
        {
            ASSERT_TRUE (rig.playChunk()) << c.name;
            found = analyzer.liveLatencyFound.load() && analyzer.liveInverted.load() == c.inverted;
        }
        ASSERT_TRUE (found) << c.name;
        EXPECT_NEAR (analyzer.liveLatency.load(), c.lag, 0.05f) << c.name;

        // Six seconds more: the alignment follows, the match settles, the delta nulls.
        for (int chunk = 0; chunk < 150; ++chunk)
            ASSERT_TRUE (rig.playChunk());

        const auto& comparison = rig->getComparison();
        EXPECT_NEAR (comparison.alignmentLag.load(), c.lag, 0.05f) << c.name;
        EXPECT_NEAR (comparison.matchTarget, 1.0f, 1e-3f) << c.name;
        EXPECT_LT (comparison.nullDepthDb.load(), c.nullBelow) << c.name;

        rig.setMeasured (nullptr);
    }
}
