#include "engine/dsp/FractionalDelay.h"
#include "engine/dsp/LatencyFinder.h"

#include <juce_core/juce_core.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace vesperine
{
namespace
{

constexpr int history = 25000;  // noise before the compared samples, for delayed reads

/** Reference and processed streams: white noise, and the same noise delayed
    (through a band-limited fractional delay when the delay is not whole),
    scaled by gain.
*/
struct Streams
{
    std::vector<float> reference, processed;

    Streams (int count, double delay, float gain, int seed = 1234)
        : reference ((size_t) count), processed ((size_t) count)
    {
        juce::Random random (seed);
        std::vector<float> noise ((size_t) (count + 2 * history));

        for (auto& sample : noise)
            sample = random.nextFloat() * 2.0f - 1.0f;

        FractionalDelay design;
        designFractionalDelay (design, std::abs (delay));

        for (int i = 0; i < count; ++i)
        {
            const std::int64_t n = history + i;
            reference[(size_t) i] = noise[(size_t) n];

            // A negative delay reads ahead: the processed stream leads.
            processed[(size_t) i] = gain * (delay >= 0.0 ? readFractionalDelay (design, noise.data(), n)
                                                         : noise[(size_t) (n + design.integerDelay)]);
        }
    }
};

struct LatencyCase
{
    const char* name;
    int count;
    double delay;
    float gain;
    bool found;
    float lag;
    float tolerance;
    bool inverted;
};

class FindLatency : public ::testing::TestWithParam<LatencyCase>
{
protected:
    static void SetUpTestSuite() { workspace = std::make_unique<SpectrumWorkspace>(); }
    static void TearDownTestSuite() { workspace.reset(); }

    static std::unique_ptr<SpectrumWorkspace> workspace;
};

std::unique_ptr<SpectrumWorkspace> FindLatency::workspace;

TEST_P (FindLatency, FindsTheDelayAndPolarity)
{
    const auto& c = GetParam();
    const Streams streams (c.count, c.delay, c.gain);
    LatencyResult result;
    result.found = true;
    result.polarityInverted = true;
    result.lagSamples = 7.0f;

    workspace->findLatency (result, streams.reference.data(), streams.processed.data(), c.count, 16384);

    ASSERT_EQ (result.found, c.found) << c.name << ": confidence " << result.confidence;

    if (c.found)
    {
        EXPECT_GE (result.confidence, 6.0f) << c.name;
        EXPECT_NEAR (result.lagSamples, c.lag, c.tolerance) << c.name;
        EXPECT_EQ (result.polarityInverted, c.inverted) << c.name;
    }
    else
    {
        EXPECT_LT (result.confidence, 6.0f) << c.name;
        EXPECT_EQ (result.lagSamples, 0.0f) << c.name;
        EXPECT_FALSE (result.polarityInverted) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P (Delays, FindLatency, ::testing::Values (
    LatencyCase { "whole delay, exact", 65536, 100.0, 1.0f, true, 100.0f, 0.0f, false },
    LatencyCase { "inverted", 65536, 100.0, -1.0f, true, 100.0f, 0.0f, true },
    LatencyCase { "quieter and inverted", 40000, 100.0, -0.1f, true, 100.0f, 0.0f, true },
    LatencyCase { "fractional delay", 65536, 100.3, 1.0f, true, 100.3f, 0.02f, false },
    LatencyCase { "fractional delay, inverted", 65536, 2345.7, -1.0f, true, 2345.7f, 0.02f, true },
    LatencyCase { "no delay", 32768, 0.0, 1.0f, true, 0.0f, 0.0f, false },
    LatencyCase { "largest searched lag", 65536, 16384.0, 1.0f, true, 16384.0f, 0.0f, false },
    LatencyCase { "near-whole delay snaps", 65536, 50.01, 1.0f, true, 50.0f, 0.0f, false },
    LatencyCase { "no history to refine", 32768 + 50, 100.3, 1.0f, true, 100.0f, 0.0f, false },
    LatencyCase { "beyond the searched lags", 65536, 20000.0, 1.0f, false, 0.0f, 0.0f, false },
    LatencyCase { "too short", 32767, 100.0, 1.0f, false, 0.0f, 0.0f, false }));

TEST (FindLatencyInput, SilenceOrConstantSignalsFindNothingWithNoConfidence)
{
    SpectrumWorkspace workspace;
    const Streams noise (40000, 10.0, 1.0f);
    const std::vector<float> silence (40000, 0.0f), constant (40000, 0.5f);

    struct Case
    {
        const char* name;
        const std::vector<float>& reference;
        const std::vector<float>& processed;
    };

    for (const Case& c : { Case { "silent output", noise.reference, silence },
                           Case { "silent reference", silence, noise.processed },
                           Case { "constant output", noise.reference, constant } })
    {
        LatencyResult result;
        result.confidence = 99.0f;
        workspace.findLatency (result, c.reference.data(), c.processed.data(), 40000, 16384);

        EXPECT_FALSE (result.found) << c.name;
        EXPECT_EQ (result.confidence, 0.0f) << c.name;
    }
}

TEST (FindLatencyInput, UncorrelatedStreamsAreNotADetection)
{
    SpectrumWorkspace workspace;
    const Streams a (40000, 0.0, 1.0f, 1), b (40000, 0.0, 1.0f, 2);
    LatencyResult result;
    workspace.findLatency (result, a.reference.data(), b.reference.data(), 40000, 16384);

    EXPECT_FALSE (result.found);
    EXPECT_GT (result.confidence, 0.0f);
    EXPECT_LT (result.confidence, 6.0f);
}

TEST (FindLatencyInput, ALeadingOutputIsNeverReportedAsANegativeLag)
{
    SpectrumWorkspace workspace;
    const Streams streams (65536, -100.0, 1.0f);
    LatencyResult result;
    workspace.findLatency (result, streams.reference.data(), streams.processed.data(), 65536, 16384);

    EXPECT_GE (result.lagSamples, 0.0f);
    EXPECT_NE (result.lagSamples, 65436.0f);
}

TEST (FindLatencyInput, TheLargestLagLimitsTheSearch)
{
    SpectrumWorkspace workspace;
    const Streams streams (40000, 300.0, 1.0f);
    LatencyResult result;

    workspace.findLatency (result, streams.reference.data(), streams.processed.data(), 40000, 200);
    EXPECT_FALSE (result.found);

    workspace.findLatency (result, streams.reference.data(), streams.processed.data(), 40000, 300);
    EXPECT_TRUE (result.found);
    EXPECT_EQ (result.lagSamples, 300.0f);
}

} // namespace
} // namespace vesperine
