/*
 * Checks the level map: the gain of a plug-in for third-octave sines, each played at nine levels
 * from -48 to 0 dBFS, and the input level at which that gain has moved by 1 dB. The frequency list
 * and the threshold rule are tested alone; the rest runs measureLevelMap on fixtures held by a
 * SweepRig. measureLevelMap is handed the rig's working map, while the checks read rig.record, so
 * they see what was put on show. It reports a status before each column and returns false when the
 * run is cut short.
 */
#include "engine/measurements/LevelMap.h"
#include "SweepRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <numbers>

namespace vesperine
{
namespace
{

using namespace fixtures;
using test::SweepRig;

//==============================================================================
TEST (LevelMap, ColumnsAreTheThirdOctavesUpToPointFourFiveOfTheRate)
{
    // 0.45 x 48000 = 21600 keeps the 20 kHz column; 0.45 x 44100 = 19845 drops it, leaving 30.
    EXPECT_EQ (levelMapFrequencies (48000.0).size(), 31u);
    EXPECT_EQ (levelMapFrequencies (48000.0).back(), 20000.0);
    EXPECT_EQ (levelMapFrequencies (44100.0).size(), 30u);
    EXPECT_EQ (levelMapFrequencies (44100.0).back(), 16000.0);

    EXPECT_EQ (levelMapStatus (20.0), "the level map, 20 Hz");
    // Below 1 kHz the text has whole hertz, so 31.5 reads 32; from 1 kHz up it has three
    // significant digits.
    EXPECT_EQ (levelMapStatus (31.5), "the level map, 32 Hz");
    EXPECT_EQ (levelMapStatus (1000.0), "the level map, 1.00 kHz");
    EXPECT_EQ (levelMapStatus (3150.0), "the level map, 3.15 kHz");
    EXPECT_EQ (levelMapStatus (12500.0), "the level map, 12.5 kHz");
    EXPECT_EQ (levelMapStatus (16000.0), "the level map, 16.0 kHz");
}

TEST (LevelMap, ThresholdIsTheOneDecibelCrossingBetweenTwoLevels)
{
    struct Case
    {
        const char* what;
        // One gain per level, from -48 dBFS at index 0 in steps of 6 dB to 0 dBFS at index 8.
        // Movement counts from gains[0], in either direction: in the first row the change is 0.5
        // dB at -12 and 1.5 dB at -6, so 1 dB is reached halfway, at -9. The last row strays 0.9
        // dB up and 0.99 dB down from its 2 dB and has no threshold.
        float gains[9];
        bool valid;
        float threshold;
    };

    const Case cases[] {
        { "0.5 dB down at -12, 1.5 at -6", { 0, 0, 0, 0, 0, 0, -0.5f, -1.5f, -3 }, true, -9.0f },
        { "1.5 dB down already at -42", { 0, -1.5f, -3, -4, -5, -6, -7, -8, -9 }, true, -48.0f + 6.0f / 1.5f },
        { "expanding counts as moving", { -3, -3, -3, -3, -3, -3, -3, -3, -1.8f }, true, -6.0f + 6.0f / 1.2f },
        { "never a whole decibel", { 2, 2.1f, 2.2f, 2.5f, 2.9f, 2.5f, 2.0f, 1.5f, 1.01f }, false, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        float threshold = 123.0f;
        EXPECT_EQ (levelMapThreshold (c.gains, threshold), c.valid);

        if (c.valid)
        {
            EXPECT_NEAR (threshold, c.threshold, 1.0e-4f);
        }
    }
}

TEST (LevelMap, LinearPluginHasEqualGainsAndNoThreshold)
{
    SweepRig rig (std::make_unique<GainFixture> (0.5f));

    ASSERT_TRUE (measureLevelMap (rig.at (0.0), rig.working->levelMap));

    const auto& map = rig.record->levelMap;
    ASSERT_EQ (map.count, 31);
    EXPECT_EQ (map.done, 31);
    EXPECT_EQ (rig.rig.statuses.size(), 31);
    EXPECT_EQ (rig.rig.statuses[30], "the level map, 20.0 kHz");

    for (int r = 0; r < 9; ++r)
        EXPECT_EQ (map.levelDbfs[r], -48.0f + 6.0f * r);

    // 20 Hz: n = 12000 and 0.1 s of settling per level; from 250 Hz up n = 1024.
    EXPECT_EQ (rig.rig.renderLengths.front(), 9 * (12000 + 4800) + 64);
    EXPECT_EQ (rig.rig.renderLengths.back(), 9 * (1024 + 4800) + 64);

    for (int m = 0; m < map.done; ++m)
    {
        SCOPED_TRACE (map.frequencyHz[m]);

        for (int r = 0; r < 9; ++r)
            EXPECT_NEAR (map.gainDb[r][m], -6.0206f, 0.001f);

        EXPECT_EQ (map.thresholdValid[m], 0);
        // Without a threshold the field reads 0, which is also a possible level, so thresholdValid
        // has to be asked first.
        EXPECT_EQ (map.thresholdDbfs[m], 0.0f);
        EXPECT_NEAR (map.changeAt0dbfsDb[m], 0.0f, 0.001f);
    }
}

TEST (LevelMap, AColumnHoldsOnlyWhileItsSineStandsClearOfTheFloorAtEveryLevel)
{
    struct Case
    {
        // Also picks the filters: the last check of the loop runs for names that contain "pass",
        // so a renamed row can drop out of it.
        const char* name;
        std::function<std::unique_ptr<juce::AudioProcessor>()> make;
        // A range whose start is above its end, such as 1 to 0, matches no column. Columns between
        // the two ranges, on a filter's slope, are not tied to either outcome.
        float holdsFromHz, holdsToHz;     // every column in this range holds
        float removedFromHz, removedToHz; // every column in this range does not
    };

    // The map plays each sine at -48 to 0 dBFS: a band a filter cuts by 60 dB
    // or more sinks into the floor at its lowest levels.
    const Case rows[] {
        { "-6 dB", [] { return std::make_unique<GainFixture> (0.5f); }, 0.0f, 30000.0f, 1.0f, 0.0f },
        { "static compressor", [] { return std::make_unique<StaticCompressorFixture> (-30.0f, 4.0f); }, 0.0f, 30000.0f, 1.0f, 0.0f },
        { "mute", [] { return std::make_unique<MuteFixture>(); }, 1.0f, 0.0f, 0.0f, 30000.0f },
        { "48 dB/oct low-pass at 100 Hz", [] { return std::make_unique<LowPassFixture> (100.0, 4); }, 0.0f, 100.0f, 400.0f, 30000.0f },
        { "48 dB/oct high-pass at 3 kHz", [] { return std::make_unique<HighPassFixture> (3000.0, 4); }, 3150.0f, 30000.0f, 0.0f, 1000.0f },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        SweepRig rig (row.make());
        ASSERT_TRUE (measureLevelMap (rig.at (0.0), rig.working->levelMap));

        const auto& map = rig.record->levelMap;
        ASSERT_EQ (map.done, 31);

        for (int m = 0; m < map.done; ++m)
        {
            const auto f = map.frequencyHz[m];
            SCOPED_TRACE (juce::String (f) + " Hz: " + juce::String (map.gainDb[0][m]) + " dB at -48 dBFS, change "
                          + juce::String (map.changeAt0dbfsDb[m]));

            if (f >= row.holdsFromHz && f <= row.holdsToHz)
                EXPECT_TRUE (levelMapColumnHolds (map, m));

            // At 400 Hz the low-pass at 100 Hz is two octaves into its slope, 96 dB down; the
            // high-pass at 3 kHz is about 76 dB down at 1 kHz. Both are past the 60 dB that sink
            // the lowest levels.
            if (f >= row.removedFromHz && f <= row.removedToHz)
            {
                EXPECT_FALSE (levelMapColumnHolds (map, m));
                EXPECT_EQ (map.thresholdValid[m], 0);
                EXPECT_EQ (map.changeAt0dbfsDb[m], 0.0f);
            }

            // A filter changes nothing with level wherever its figures hold.
            if (levelMapColumnHolds (map, m) && juce::String (row.name).contains ("pass"))
                EXPECT_LT (std::abs (map.changeAt0dbfsDb[m]), 0.1f);
        }
    }
}

TEST (LevelMap, ALatePluginIsReadAtItsLatency)
{
    // A reported 64-sample latency, and a 37-sample delay the plug-in keeps to
    // itself (the full pass measures it): unity gain everywhere either way.
    for (const auto& [delay, reported] : { std::pair { 64.0, true }, std::pair { 37.0, false } })
    {
        SCOPED_TRACE (testing::Message() << delay << (reported ? " reported" : " unreported"));
        SweepRig rig (std::make_unique<DelayFixture> (delay, reported));
        ASSERT_TRUE (measureLevelMap (rig.at (delay), rig.working->levelMap));

        const auto& map = rig.record->levelMap;
        ASSERT_EQ (map.done, 31);

        for (int m = 0; m < map.done; ++m)
        {
            for (int r = 0; r < 9; ++r)
                EXPECT_NEAR (map.gainDb[r][m], 0.0f, 0.001f) << map.frequencyHz[m] << " Hz, row " << r;

            EXPECT_EQ (map.thresholdValid[m], 0) << map.frequencyHz[m] << " Hz";
        }
    }
}

/** The gain at the fundamental of the static compressor fixture for a sine of
    the given level, over whole periods.
*/
float staticCompressorSineGainDb (StaticCompressorFixture& compressor, float levelDbfs)
{
    constexpr int samples = 48000; // 1000 periods of 48 samples
    const double amplitude = std::pow (10.0, levelDbfs / 20.0);
    std::complex<double> in, out;

    for (int i = 0; i < samples; ++i)
    {
        const double phase = 2.0 * std::numbers::pi * i / 48.0;
        const auto x = (float) (amplitude * std::sin (phase));
        in += (double) x * std::polar (1.0, -phase);
        // Multiplying by the turning phase and adding over 1000 whole periods cancels any offset
        // and the harmonics, so the fundamental alone remains.
        out += (double) compressor.processSample (0, x) * std::polar (1.0, -phase);
    }

    return (float) (20.0 * std::log10 (std::abs (out) / std::abs (in)));
}

TEST (LevelMap, StaticCompressorGivesTheThresholdItsGainsImply)
{
    SweepRig rig (std::make_unique<StaticCompressorFixture> (-20.0f, 4.0f));
    auto& compressor = dynamic_cast<StaticCompressorFixture&> (rig.plugin());

    float expectedGains[9];

    for (int r = 0; r < 9; ++r)
        expectedGains[r] = staticCompressorSineGainDb (compressor, -48.0f + 6.0f * r);

    float expectedThreshold = 0.0f;
    // The reference is checked before it is used: -20 dBFS lies between the levels -24 and -18,
    // and a sine's gain falls gently past it, so the 1 dB point has to come out between -24 and
    // -12.
    ASSERT_TRUE (levelMapThreshold (expectedGains, expectedThreshold));
    ASSERT_GT (expectedThreshold, -24.0f);
    ASSERT_LT (expectedThreshold, -12.0f);

    ASSERT_TRUE (measureLevelMap (rig.at (0.0), rig.working->levelMap));

    const auto& map = rig.record->levelMap;
    ASSERT_EQ (map.done, 31);

    // The gains worked out at 1 kHz are expected at the other two frequencies as well: this
    // compressor's gain does not depend on frequency.
    for (int m : { 5, 17, 25 }) // 63 Hz, 1 kHz, 6.3 kHz
    {
        SCOPED_TRACE (map.frequencyHz[m]);

        for (int r = 0; r < 9; ++r)
            EXPECT_NEAR (map.gainDb[r][m], expectedGains[r], 0.05f);

        EXPECT_EQ (map.thresholdValid[m], 1);
        EXPECT_NEAR (map.thresholdDbfs[m], expectedThreshold, 0.1f);
        // The change is the gain at the top level less the gain at the bottom one, so it is
        // negative for a compressor.
        EXPECT_NEAR (map.changeAt0dbfsDb[m], expectedGains[8] - expectedGains[0], 0.05f);
    }
}

TEST (LevelMap, SilentPluginReadsTheFloorWithNoThreshold)
{
    SweepRig rig (std::make_unique<MuteFixture>(), 44100.0);

    ASSERT_TRUE (measureLevelMap (rig.at (0.0), rig.working->levelMap));

    const auto& map = rig.record->levelMap;
    ASSERT_EQ (map.count, 30);
    EXPECT_EQ (rig.rig.statuses[29], "the level map, 16.0 kHz");

    for (int m = 0; m < map.done; ++m)
    {
        // -160 dB is the floor a silent output reads as, where the logarithm of zero would give
        // minus infinity.
        for (int r = 0; r < 9; ++r)
            EXPECT_EQ (map.gainDb[r][m], -160.0f);

        EXPECT_EQ (map.thresholdValid[m], 0);
        EXPECT_EQ (map.changeAt0dbfsDb[m], 0.0f);
    }
}

TEST (LevelMap, ShowsColumnByColumnOnlyWhileNoCompleteMapIsOnShow)
{
    SweepRig rig (std::make_unique<GainFixture> (2.0f));
    std::vector<int> shownDone;
    // Records how many columns the shown map has when each status arrives. The status comes before
    // its column is measured, so the fourth sees 3 columns.
    rig.onStatus = [&] (const juce::String&, const BenchResults& shown) { shownDone.push_back (shown.levelMap.done); };

    // Stops the run at its fourth status: three columns are finished and stay on record.
    rig.restart (4);
    EXPECT_FALSE (measureLevelMap (rig.at (0.0), rig.working->levelMap));
    EXPECT_EQ (shownDone, (std::vector<int> { 0, 1, 2, 3 }));
    EXPECT_EQ (rig.record->levelMap.done, 3);

    shownDone.clear();
    rig.restart();
    ASSERT_TRUE (measureLevelMap (rig.at (0.0), rig.working->levelMap));
    EXPECT_EQ (shownDone.back(), 30);
    EXPECT_EQ (rig.record->levelMap.done, 31);

    // With a complete map on show, a new one (here of a different plug-in) shows
    // only when complete, and an interrupted one never.
    dynamic_cast<GainFixture&> (rig.plugin()).gain = 1.0f;
    const auto before = rig.record->levelMap;
    shownDone.clear();
    rig.restart (20);
    EXPECT_FALSE (measureLevelMap (rig.at (0.0), rig.working->levelMap));
    // Round brackets make twenty entries of 31; braces would make a list of the two numbers 20 and
    // 31.
    EXPECT_EQ (shownDone, std::vector<int> (20, 31));
    EXPECT_EQ (std::memcmp (&rig.record->levelMap, &before, sizeof (before)), 0);

    rig.restart();
    ASSERT_TRUE (measureLevelMap (rig.at (0.0), rig.working->levelMap));
    // 0 dB belongs to the new gain of 1; the earlier map had +6.02 dB here, so the complete run
    // has replaced it.
    EXPECT_NEAR (rig.record->levelMap.gainDb[0][0], 0.0f, 0.001f);
}

} // namespace
} // namespace vesperine
