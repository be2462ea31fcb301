/*
 * Checks SpectrumWorkspace::findLatency against synthetic streams whose delay, gain and polarity
 * are known, and checks phaseOf and phasesOf against std::atan2. Streams makes a noise reference
 * and a delayed, scaled copy from one seed; a test passes both to a workspace with the sample
 * count and the largest lag to search, then reads found, confidence, lagSamples and
 * polarityInverted from the LatencyResult. Seeds are fixed, so a failure repeats. Workspaces are
 * reused from one search to the next, so a search must not depend on what the previous one left
 * behind.
 */
#include "engine/dsp/FractionalDelay.h"
#include "engine/dsp/LatencyFinder.h"
#include "engine/dsp/Phase.h"

#include <juce_core/juce_core.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace vesperine
{
namespace
{

// Exceeds the largest delay used here, 20000 samples, by 5000, which leaves room for the filter of
// a fractional delay to reach further back; a longer delay in a new case needs a larger value.
constexpr int history = 25000; // noise before the compared samples, for delayed reads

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
        // One history lies before the compared samples and one after them, so a positive delay can
        // read back and a negative one ahead without leaving the buffer.
        std::vector<float> noise ((size_t) (count + 2 * history));

        for (auto& sample : noise)
            sample = random.nextFloat() * 2.0f - 1.0f;

        FractionalDelay design;
        designFractionalDelay (design, std::abs (delay));

        for (int i = 0; i < count; ++i)
        {
            // With delay 100, processed[i] is gain times noise[n - 100]; with delay -100 it is
            // gain times noise[n + 100]. The negative branch uses the whole part of the delay
            // alone, so negative delays have to be whole.
            const std::int64_t n = history + i;
            reference[(size_t) i] = noise[(size_t) n];

            // A negative delay reads ahead: the processed stream leads.
            processed[(size_t) i] = gain * (delay >= 0.0 ? readFractionalDelay (design, noise.data(), n) : noise[(size_t) (n + design.integerDelay)]);
        }
    }
};

// One row: the streams to build (count, delay, gain), then what the search has to report. A
// tolerance of 0 asks for an exact lag; lag, tolerance and inverted are not read when found is
// false.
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

    for (int seed = 1; seed <= 8; ++seed)
    {
        SCOPED_TRACE (testing::Message() << c.name << ", seed " << seed);
        const Streams streams (c.count, c.delay, c.gain, seed);
        LatencyResult result;
        // Stale values on purpose: a search that finds nothing has to overwrite all three, or the
        // checks below fail.
        result.found = true;
        result.polarityInverted = true;
        result.lagSamples = 7.0f;

        workspace->findLatency (result, streams.reference.data(), streams.processed.data(), c.count, 16384);

        ASSERT_EQ (result.found, c.found) << "confidence " << result.confidence;

        if (c.found)
        {
            EXPECT_GE (result.confidence, SpectrumWorkspace::detectionThreshold);
            EXPECT_NEAR (result.lagSamples, c.lag, c.tolerance);
            EXPECT_EQ (result.polarityInverted, c.inverted);
        }
        else
        {
            EXPECT_LT (result.confidence, SpectrumWorkspace::detectionThreshold);
            EXPECT_EQ (result.lagSamples, 0.0f);
            EXPECT_FALSE (result.polarityInverted);
        }
    }
}

// The rows sit on the limits. With 16384 lags to search, 32768 samples are enough and 32767 are
// not; lag 16384 itself is still found, 20000 is not. A delay of 50.01 is reported as exactly 50.
// With 32768 + 50 samples only 50 are left over, fewer than the delay of 100.3, and the lag stays
// at the whole number 100.
INSTANTIATE_TEST_SUITE_P (Delays, FindLatency, ::testing::Values (LatencyCase { "whole delay, exact", 65536, 100.0, 1.0f, true, 100.0f, 0.0f, false }, LatencyCase { "inverted", 65536, 100.0, -1.0f, true, 100.0f, 0.0f, true }, LatencyCase { "quieter and inverted", 40000, 100.0, -0.1f, true, 100.0f, 0.0f, true }, LatencyCase { "fractional delay", 65536, 100.3, 1.0f, true, 100.3f, 0.02f, false }, LatencyCase { "fractional delay, inverted", 65536, 2345.7, -1.0f, true, 2345.7f, 0.02f, true }, LatencyCase { "no delay", 32768, 0.0, 1.0f, true, 0.0f, 0.0f, false }, LatencyCase { "largest searched lag", 65536, 16384.0, 1.0f, true, 16384.0f, 0.0f, false }, LatencyCase { "near-whole delay snaps", 65536, 50.01, 1.0f, true, 50.0f, 0.0f, false }, LatencyCase { "no history to refine", 32768 + 50, 100.3, 1.0f, true, 100.0f, 0.0f, false }, LatencyCase { "beyond the searched lags", 65536, 20000.0, 1.0f, false, 0.0f, 0.0f, false }, LatencyCase { "too short", 32767, 100.0, 1.0f, false, 0.0f, 0.0f, false }));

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

TEST (FindLatencyInput, UnrelatedNoisesAreRarelyADetection)
{
    // The largest of 16385 correlation values of two unrelated noises: about
    // one search in three would report a lag at a z-score of 6.
    SpectrumWorkspace workspace;
    // Two lengths with 200 seeds each give 400 searches, of which at most 4 may report a lag.
    int searches = 0, finds = 0;

    for (const int count : { 40000, 49152 })
    {
        for (int seed = 1; seed <= 200; ++seed)
        {
            // Even and odd seeds never meet: seed 1 gives 2 and 3, seed 2 gives 4 and 5, so no
            // noise is compared with itself.
            const Streams a (count, 0.0, 1.0f, 2 * seed), b (count, 0.0, 1.0f, 2 * seed + 1);
            LatencyResult result;
            workspace.findLatency (result, a.reference.data(), b.reference.data(), count, 16384);

            // A value above 0 shows that there was something to correlate; silent or constant
            // input ends at exactly 0, and such runs would make the rate below look better than it
            // is.
            ASSERT_GT (result.confidence, 0.0f) << "seed " << seed;
            ++searches;
            finds += result.found ? 1 : 0;
        }
    }

    EXPECT_LE (finds * 100, searches) << finds << " of " << searches << " searches found a lag";
}

TEST (FindLatencyInput, ADelayUnderNoiseTenDecibelsAboveItIsFound)
{
    SpectrumWorkspace workspace;

    for (int seed = 1; seed <= 8; ++seed)
    {
        // A gain of 3.1623 is the square root of 10, so the noise has ten times the power of the
        // signal, which is 10 dB. The offset of 1000 keeps its seeds apart from the signal's.
        const Streams signal (49152, 500.0, 1.0f, seed), noise (49152, 0.0, 3.1623f, seed + 1000);
        auto processed = signal.processed;
        for (size_t i = 0; i < processed.size(); ++i)
            processed[i] += noise.processed[i];

        LatencyResult result;
        workspace.findLatency (result, signal.reference.data(), processed.data(), 49152, 16384);

        EXPECT_TRUE (result.found) << "seed " << seed << ": confidence " << result.confidence;
        EXPECT_EQ (result.lagSamples, 500.0f) << "seed " << seed;
    }
}

TEST (FindLatencyInput, ANotchDoesNotPullTheFractionalLag)
{
    // A deep, narrow notch at 6 kHz (Q 30) turns the phase of the groups around it;
    // the
    // weighted median of the groups' delays keeps them out of the lag.
    SpectrumWorkspace workspace;
    // At 48 kHz, 6 kHz gives w0 = pi / 4 and alpha = 0.7071 / 60 = 0.0118; the smaller alpha is,
    // the closer the poles lie to the zeros and the narrower the notch.
    const double w0 = 2.0 * juce::MathConstants<double>::pi * 6000.0 / 48000.0, alpha = std::sin (w0) / (2.0 * 30.0);
    const double b0 = 1.0, b1 = -2.0 * std::cos (w0), b2 = 1.0;
    const double a0 = 1.0 + alpha, a1 = -2.0 * std::cos (w0), a2 = 1.0 - alpha;

    for (int seed = 1; seed <= 4; ++seed)
    {
        Streams streams (65536, 100.3, 1.0f, seed);
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

        for (auto& sample : streams.processed)
        {
            const double x = sample;
            const double y = (b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2) / a0;
            // Oldest first: x2 has to take x1 before x1 takes the new sample, and the same holds
            // for y.
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            sample = (float) y;
        }

        LatencyResult result;
        workspace.findLatency (result, streams.reference.data(), streams.processed.data(), 65536, 16384);

        ASSERT_TRUE (result.found) << "seed " << seed;
        EXPECT_NEAR (result.lagSamples, 100.3f, 0.03f) << "seed " << seed;
    }
}

TEST (FindLatencyInput, ALeadingOutputIsNotFoundAtTheWrappedLag)
{
    // An output 100 samples ahead correlates best at lag -100, which the
    // circular correlation holds at 65436; neither is searched.
    SpectrumWorkspace workspace;

    for (int seed = 1; seed <= 8; ++seed)
    {
        const Streams streams (65536, -100.0, 1.0f, seed);
        LatencyResult result;
        workspace.findLatency (result, streams.reference.data(), streams.processed.data(), 65536, 16384);

        EXPECT_FALSE (result.found) << "seed " << seed << ": lag " << result.lagSamples;
        EXPECT_LT (result.confidence, SpectrumWorkspace::detectionThreshold) << "seed " << seed;
    }
}

TEST (FindLatencyInput, BaselineRegistersGiveTheSameResultsToTheLastBit)
{
    // The widest registers are the only ones the other tests reach on a
    // processor that has them; the SSE2 loops must agree with them exactly.
    SpectrumWorkspace widest (SpectrumWorkspace::Registers::widest), baseline (SpectrumWorkspace::Registers::baseline);
    const Streams unrelated (49152, 0.0, 1.0f, 99);

    struct Case
    {
        const char* name;
        Streams streams;
    };

    Case cases[] = { { "fractional delay", Streams (65536, 100.3, 1.0f, 5) },
                     { "fractional delay, inverted", Streams (65536, 2345.7, -1.0f, 6) },
                     { "quieter, shorter", Streams (40000, 100.0, -0.1f, 7) },
                     { "unrelated", Streams (49152, 0.0, 1.0f, 8) } };
    // Swaps in a noise from another seed. Both have 49152 samples, so the count taken from the
    // reference fits the processed stream too.
    cases[3].streams.processed = unrelated.reference;

    for (const auto& c : cases)
    {
        const auto count = (int) c.streams.reference.size();
        LatencyResult a, b;
        widest.findLatency (a, c.streams.reference.data(), c.streams.processed.data(), count, 16384);
        baseline.findLatency (b, c.streams.reference.data(), c.streams.processed.data(), count, 16384);

        EXPECT_EQ (a.found, b.found) << c.name;
        EXPECT_EQ (a.polarityInverted, b.polarityInverted) << c.name;
        // Comparing bits instead of values also tells 0 from -0 and lets two identical NaNs agree.
        EXPECT_EQ (std::bit_cast<std::uint32_t> (a.lagSamples), std::bit_cast<std::uint32_t> (b.lagSamples)) << c.name << ": " << a.lagSamples << ", " << b.lagSamples;
        EXPECT_EQ (std::bit_cast<std::uint32_t> (a.confidence), std::bit_cast<std::uint32_t> (b.confidence)) << c.name << ": " << a.confidence << ", " << b.confidence;
        EXPECT_EQ (std::bit_cast<std::uint64_t> (widest.lastPeakRatio()), std::bit_cast<std::uint64_t> (baseline.lastPeakRatio())) << c.name;
    }
}

TEST (FindLatencyInput, TheLargestLagLimitsTheSearch)
{
    // One workspace and one result serve both searches: a limit of 200 excludes the delay of 300,
    // and a limit of 300 shows that the limit itself is searched.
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

TEST (Phase, AgreesWithTheLibrarysAtan2)
{
    // The axes, signed zeros and diagonals, where a quadrant slip would show, exactly.
    const double special[][2] = { { 0.0, 0.0 }, { -0.0, 0.0 }, { 0.0, -0.0 }, { -0.0, -0.0 }, { 1.0, 0.0 }, { -1.0, 0.0 }, { -1.0, -0.0 }, { 0.0, 1.0 }, { 0.0, -1.0 }, { -0.0, 1.0 }, { 1.0, 1.0 }, { -1.0, 1.0 }, { 1.0, -1.0 }, { -1.0, -1.0 }, { 1.0e-300, 1.0e300 }, { -1.0e300, 1.0e-300 } };

    for (const auto& [re, im] : special)
    {
        EXPECT_DOUBLE_EQ (vesperine::phaseOf (re, im), std::atan2 (im, re)) << re << ", " << im;
        // Needed besides the check above, for which 0 and -0 are equal: atan2 (-0, 0) is -0, and
        // phaseOf has to keep that sign.
        EXPECT_EQ (std::signbit (vesperine::phaseOf (re, im)), std::signbit (std::atan2 (im, re))) << re << ", " << im;
    }

    // Everywhere else within rounding, over many decades of magnitude.
    juce::Random random (11);

    for (int i = 0; i < 1000000; ++i)
    {
        // The exponents run from -12 to 11 and are drawn separately for re and im, so the quotient
        // covers steep and flat angles.
        const auto re = (random.nextDouble() - 0.5) * std::pow (10.0, random.nextInt (24) - 12);
        const auto im = (random.nextDouble() - 0.5) * std::pow (10.0, random.nextInt (24) - 12);
        // An absolute limit: near pi neighbouring doubles are 4.4e-16 apart, so about two steps
        // are allowed there.
        ASSERT_NEAR (vesperine::phaseOf (re, im), std::atan2 (im, re), 1.0e-15) << re << ", " << im;

        // The second number is the first turned by 90 degrees, so one call has to handle two
        // different quadrants.
        const auto both = vesperine::phasesOf (re, im, -im, re);
        ASSERT_EQ (both[0], vesperine::phaseOf (re, im)) << re << ", " << im;
        ASSERT_EQ (both[1], vesperine::phaseOf (-im, re)) << re << ", " << im;
    }

    // Two at a time, each exactly as on its own, including the signed zeros.
    for (size_t i = 0; i + 1 < std::size (special); ++i)
    {
        // The pairs overlap, so every entry but the first and the last is tried in both positions.
        const auto [re0, im0] = special[i];
        const auto [re1, im1] = special[i + 1];
        const auto both = vesperine::phasesOf (re0, im0, re1, im1);
        EXPECT_EQ (std::bit_cast<std::uint64_t> (both[0]), std::bit_cast<std::uint64_t> (vesperine::phaseOf (re0, im0))) << i;
        EXPECT_EQ (std::bit_cast<std::uint64_t> (both[1]), std::bit_cast<std::uint64_t> (vesperine::phaseOf (re1, im1))) << i;
    }
}
