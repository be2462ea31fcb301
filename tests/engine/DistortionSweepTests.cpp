#include "engine/measurements/DistortionSweep.h"
#include "SweepRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <complex>
#include <numbers>

namespace vesperine
{
namespace
{

using namespace fixtures;
using test::SweepRig;

//==============================================================================
TEST (DistortionSweep, FrequencyListEndsAtTheRateOrTwentyPointTwoKilohertz)
{
    struct Case
    {
        double rate;
        size_t count;
        double last;
    };

    for (auto c : { Case { 48000.0, 43, 1000.0 * std::pow (2.0, 26.0 / 6.0) },
                    Case { 44100.0, 42, 1000.0 * std::pow (2.0, 25.0 / 6.0) },
                    Case { 96000.0, 43, 1000.0 * std::pow (2.0, 26.0 / 6.0) } })
    {
        SCOPED_TRACE (c.rate);
        const auto list = distortionSweepFrequencies (c.rate);
        ASSERT_EQ (list.size(), c.count);
        EXPECT_EQ (list.front(), 25.0);
        EXPECT_EQ (list[15], 800.0);
        EXPECT_EQ (list[16], 1000.0);
        EXPECT_DOUBLE_EQ (list.back(), c.last);
    }

    EXPECT_NEAR (distortionSweepFrequencies (44100.0).back(), 17959.4, 0.1);

    const auto list = distortionSweepFrequencies (48000.0);
    EXPECT_EQ (distortionSweepStatus (list[1]), "the distortion sweep, 32 Hz");
    EXPECT_EQ (distortionSweepStatus (list[15]), "the distortion sweep, 800 Hz");
    EXPECT_EQ (distortionSweepStatus (list[17]), "the distortion sweep, 1.1 kHz");
    EXPECT_EQ (distortionSweepStatus (list.back()), "the distortion sweep, 20.2 kHz");
}

TEST (DistortionSweep, UnityGainSweepSnapsEveryFrequencyToItsBin)
{
    SweepRig rig (std::make_unique<GainFixture>());

    ASSERT_TRUE (measureDistortionSweep (rig.at (0.0, -12.0f), rig.working->distortionSweep));

    const auto& sweep = rig.record->distortionSweep;
    ASSERT_EQ (sweep.count, 43);
    EXPECT_EQ (sweep.done, 43);
    EXPECT_EQ (sweep.levelDbfs, -12.0f);

    const auto& statuses = rig.rig.statuses;
    ASSERT_EQ (statuses.size(), 43);
    EXPECT_EQ (statuses[0], "the distortion sweep, 25 Hz");
    EXPECT_EQ (statuses[16], "the distortion sweep, 999 Hz");
    EXPECT_EQ (statuses[42], "the distortion sweep, 20.2 kHz");

    // 25 Hz at 65536 points, 1 kHz and 20158.7 Hz at 16384.
    EXPECT_EQ (sweep.frequencyHz[0], 24.90234375f);
    EXPECT_EQ (sweep.frequencyHz[16], 999.0234375f);
    EXPECT_EQ (sweep.frequencyHz[42], 20159.1796875f);

    // Each stimulus: 50 ms, then one frame of its size.
    const std::vector<int> expectedLengths { 2400 + 65536, 2400 + 65536, 2400 + 65536, 2400 + 65536,
                                             2400 + 32768, 2400 + 32768, 2400 + 32768, 2400 + 32768 };
    ASSERT_GE (rig.rig.renderLengths.size(), 9u);
    EXPECT_EQ (std::vector<int> (rig.rig.renderLengths.begin(), rig.rig.renderLengths.begin() + 8), expectedLengths);
    EXPECT_EQ (rig.rig.renderLengths[10], 2400 + 16384);

    for (int k = 0; k < sweep.done; ++k)
    {
        SCOPED_TRACE (sweep.frequencyHz[k]);
        EXPECT_NEAR (sweep.gainDb[k], 0.0f, 0.01f);
        EXPECT_LT (sweep.thdDb[k], -100.0f);
        EXPECT_GE (sweep.thdDb[k], sweep.noiseFloorDb[k]);
    }
}

TEST (DistortionSweep, ALatePluginIsReadAtItsLatency)
{
    // A reported 64-sample latency, a 37-sample delay the plug-in keeps to
    // itself (the full pass measures it), and one of 3000 samples, longer than
    // the 50 ms lead-in of each tone: unity gain and no distortion every time.
    for (const auto& [delay, reported] : { std::pair { 64.0, true }, std::pair { 37.0, false }, std::pair { 3000.0, false } })
    {
        SCOPED_TRACE (testing::Message() << delay << (reported ? " reported" : " unreported"));
        SweepRig rig (std::make_unique<DelayFixture> (delay, reported));
        ASSERT_TRUE (measureDistortionSweep (rig.at (delay, -12.0f), rig.working->distortionSweep));

        const auto& sweep = rig.record->distortionSweep;
        ASSERT_EQ (sweep.done, 43);

        for (int k = 0; k < sweep.done; ++k)
        {
            EXPECT_NEAR (sweep.gainDb[k], 0.0f, 0.01f) << sweep.frequencyHz[k] << " Hz";
            EXPECT_LT (sweep.thdDb[k], -100.0f) << sweep.frequencyHz[k] << " Hz";
        }
    }
}

/** THD of y = tanh (drive x) / tanh (drive) for a sine of peak amplitude, from
    the exact harmonics 2 .. 10 of one period sampled finely.
*/
double expectedTanhThdDb (double amplitude, double drive)
{
    constexpr int samples = 4096;
    std::complex<double> harmonics[11] {};

    for (int i = 0; i < samples; ++i)
    {
        const double phase = 2.0 * std::numbers::pi * i / samples;
        const double y = std::tanh (drive * amplitude * std::sin (phase)) / std::tanh (drive);

        for (int h = 1; h <= 10; ++h)
            harmonics[h] += y * std::polar (1.0, -h * phase);
    }

    double distortion = 0.0;

    for (int h = 2; h <= 10; ++h)
        distortion += std::norm (harmonics[h]);

    return 10.0 * std::log10 (distortion / std::norm (harmonics[1]));
}

TEST (DistortionSweep, TanhClipperThdRisesWithLevelAsItsCurveSays)
{
    SweepRig rig (std::make_unique<TanhClipperFixture> (3.0f));
    float previousDb = -200.0f;

    for (float level : { -30.0f, -18.0f, -6.0f })
    {
        SCOPED_TRACE (level);
        rig.restart();
        *rig.record = BenchResults();
        ASSERT_TRUE (measureDistortionSweep (rig.at (0.0, level), rig.working->distortionSweep));

        // 999 Hz: every harmonic up to the tenth lies below the Nyquist frequency.
        const auto& sweep = rig.record->distortionSweep;
        const float thd = sweep.thdDb[16];
        EXPECT_NEAR (thd, expectedTanhThdDb (std::pow (10.0, level / 20.0), 3.0), 0.5);
        EXPECT_GT (thd, previousDb + 10.0f);
        EXPECT_GE (sweep.thdPlusNoiseDb[16], thd - 0.5f);
        previousDb = thd;
    }
}

TEST (DistortionSweep, MutedOutputReadsTheFloors)
{
    SweepRig rig (std::make_unique<MuteFixture>());

    ASSERT_TRUE (measureDistortionSweep (rig.at (0.0, -12.0f), rig.working->distortionSweep));

    const auto& sweep = rig.record->distortionSweep;
    ASSERT_EQ (sweep.done, 43);

    for (int k = 0; k < sweep.done; ++k)
    {
        EXPECT_EQ (sweep.thdDb[k], -160.0f);
        EXPECT_EQ (sweep.noiseFloorDb[k], -160.0f);
        EXPECT_EQ (sweep.aliasingDb[k], -160.0f);
        EXPECT_EQ (sweep.gainDb[k], -160.0f);
        EXPECT_EQ (sweep.thdPlusNoiseDb[k], 0.0f);
    }
}

TEST (DistortionSweep, FiguresHoldOnlyWhereTheSineComesOutClearOfTheFloor)
{
    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<juce::AudioProcessor>()> make;
        float holdsFromHz, holdsToHz;     // every point in this range holds
        float removedFromHz, removedToHz; // every point in this range sank into the floor
    };

    // A sine a filter cuts 40 dB or more reads the floor over nothing; a real
    // distortion keeps its figures wherever its sine comes out.
    const Case rows[] {
        { "+6.02 dB", [] { return std::make_unique<GainFixture> (2.0f); }, 0.0f, 30000.0f, 1.0f, 0.0f },
        { "tanh clipper", [] { return std::make_unique<TanhClipperFixture> (3.0f); }, 0.0f, 30000.0f, 1.0f, 0.0f },
        { "mute", [] { return std::make_unique<MuteFixture>(); }, 1.0f, 0.0f, 0.0f, 30000.0f },
        { "48 dB/oct low-pass at 1 kHz", [] { return std::make_unique<LowPassFixture> (1000.0, 4); },
          0.0f, 1000.0f, 2500.0f, 30000.0f },
        { "48 dB/oct low-pass at 10 kHz", [] { return std::make_unique<LowPassFixture> (10000.0, 4); },
          0.0f, 10000.0f, 17000.0f, 30000.0f },
        { "36 dB/oct low-pass at 8 kHz", [] { return std::make_unique<LowPassFixture> (8000.0, 3); },
          0.0f, 8000.0f, 17000.0f, 30000.0f },
        { "48 dB/oct high-pass at 3 kHz", [] { return std::make_unique<HighPassFixture> (3000.0, 4); },
          3000.0f, 30000.0f, 0.0f, 1500.0f },
        { "24 dB/oct high-pass at 100 Hz", [] { return std::make_unique<HighPassFixture> (100.0, 2); },
          100.0f, 30000.0f, 0.0f, 30.0f },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        SweepRig rig (row.make());
        ASSERT_TRUE (measureDistortionSweep (rig.at (0.0, -12.0f), rig.working->distortionSweep));

        const auto& sweep = rig.record->distortionSweep;
        ASSERT_EQ (sweep.done, 43);

        for (int k = 0; k < sweep.done; ++k)
        {
            const auto f = sweep.frequencyHz[k];
            SCOPED_TRACE (juce::String (f) + " Hz: gain " + juce::String (sweep.gainDb[k]) + " dB, aliasing "
                          + juce::String (sweep.aliasingDb[k]) + " dB, THD+N " + juce::String (sweep.thdPlusNoiseDb[k]));

            if (f >= row.holdsFromHz && f <= row.holdsToHz)
                EXPECT_TRUE (sweepPointHolds (sweep, k));

            if (f >= row.removedFromHz && f <= row.removedToHz)
                EXPECT_FALSE (sweepPointHolds (sweep, k));

            // Wherever a linear filter's figures hold, they say it adds nothing.
            if (sweepPointHolds (sweep, k) && juce::String (row.name).contains ("pass"))
            {
                EXPECT_LE (sweep.aliasingDb[k], -100.0f);
                EXPECT_LE (sweep.thdDb[k], -100.0f);
            }
        }
    }
}

//==============================================================================
TEST (DistortionSweep, ShowsPointByPointOnlyWhileNoCompleteSweepIsOnShow)
{
    SweepRig rig (std::make_unique<GainFixture>());
    std::vector<int> shownDone;
    std::vector<float> shownLevel;
    rig.onStatus = [&] (const juce::String&, const BenchResults& shown) {
        shownDone.push_back (shown.distortionSweep.done);
        shownLevel.push_back (shown.distortionSweep.levelDbfs);
    };

    // Nothing on show: an interrupted sweep leaves the points it finished.
    rig.restart (11);
    EXPECT_FALSE (measureDistortionSweep (rig.at (0.0, -20.0f), rig.working->distortionSweep));
    EXPECT_EQ (shownDone, (std::vector<int> { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 }));
    EXPECT_EQ (rig.record->distortionSweep.count, 43);
    EXPECT_EQ (rig.record->distortionSweep.done, 10);

    // An incomplete sweep on show is replaced at once and grows.
    shownDone.clear();
    rig.restart();
    ASSERT_TRUE (measureDistortionSweep (rig.at (0.0, -10.0f), rig.working->distortionSweep));
    ASSERT_EQ (shownDone.size(), 43u);
    EXPECT_EQ (shownDone[0], 0);
    EXPECT_EQ (shownDone[42], 42);
    EXPECT_EQ (rig.record->distortionSweep.done, 43);

    // A complete sweep on show stays until the new one is complete...
    shownDone.clear();
    shownLevel.clear();
    rig.restart();
    ASSERT_TRUE (measureDistortionSweep (rig.at (0.0, -6.0f), rig.working->distortionSweep));
    EXPECT_EQ (shownDone, std::vector<int> (43, 43));
    EXPECT_EQ (shownLevel, std::vector<float> (43, -10.0f));
    EXPECT_EQ (rig.record->distortionSweep.levelDbfs, -6.0f);
    EXPECT_EQ (rig.record->distortionSweep.done, 43);

    // ...and an interrupted one leaves it showing.
    const auto before = rig.record->distortionSweep;
    rig.restart (11);
    EXPECT_FALSE (measureDistortionSweep (rig.at (0.0, -3.0f), rig.working->distortionSweep));
    EXPECT_EQ (std::memcmp (&rig.record->distortionSweep, &before, sizeof (before)), 0);
}

} // namespace
} // namespace vesperine
