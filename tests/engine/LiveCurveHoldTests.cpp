/*
 * Feeds LiveCurveHold a series of built snapshots, 40 ms apart, and checks what apply leaves in
 * them. apply changes the snapshot in place: it smooths coherence and phase from one publication
 * to the next, marks points of low coherence and goes on showing the last good value for a while.
 * That memory lives in the hold object, so each test makes its own and passes times that only
 * grow.
 */
#include "engine/live/LiveCurveHold.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace vesperine
{
namespace
{

/** A built curve: every point with level, the given coherence, valid when
    coherence is above 0.3, at 3 dB and the given phase.
*/
AnalysisSnapshot built (float coherence, float phase = 0.0f, float magnitude = 3.0f)
{
    AnalysisSnapshot s;

    for (int i = 0; i < AnalysisSnapshot::numCurvePoints; ++i)
    {
        s.levelOk[i] = 1;
        s.coherence[i] = coherence;
        s.pointValid[i] = coherence > 0.3f ? 1 : 0;
        // Invalid points get 0 dB and 0 degrees, so a held value stands out from what the snapshot
        // brought.
        s.magnitudeDb[i] = s.pointValid[i] != 0 ? magnitude : 0.0f;
        s.phaseDeg[i] = s.pointValid[i] != 0 ? phase : 0.0f;
    }

    return s;
}

TEST (LiveCurveHold, CoherenceHysteresisMarksBelowPointFourAndClearsAbovePointFiftyFive)
{
    LiveCurveHold hold;
    double now = 0.0;
    auto s = built (1.0f);
    hold.apply (s, now);
    ASSERT_EQ (s.pointValid[100], 1);

    // Smoothed by 0.2 a publication from 1: 0.8, 0.64, 0.512, 0.41, 0.328.
    for (int p = 1; p <= 5; ++p)
    {
        s = built (0.0f);
        // Five publications take 200 ms, well inside the hold, so the point vanishes at the fifth
        // because of its mark and not because the hold ran out.
        hold.apply (s, now += 40.0);
        EXPECT_EQ (s.lowCoherence[100], p == 5 ? 1 : 0) << "publication " << p;
        EXPECT_EQ (s.pointValid[100], p == 5 ? 0 : 1) << "held until marked, then hidden at once; publication " << p;
    }

    // Coherence 0.7 brings the smoothed value back up: 0.40, 0.46, 0.51, 0.55, 0.58.
    for (int p = 1; p <= 5; ++p)
    {
        s = built (0.7f);
        hold.apply (s, now += 40.0);
        EXPECT_EQ (s.lowCoherence[100], p < 5 ? 1 : 0) << "stays marked until above 0.55; publication " << p;
    }

    EXPECT_EQ (s.pointValid[100], 1);
    EXPECT_FLOAT_EQ (s.magnitudeDb[100], 3.0f);
}

TEST (LiveCurveHold, InvalidPointHoldsItsValueForOneAndAHalfSeconds)
{
    LiveCurveHold hold;
    auto s = built (0.9f, 10.0f, -2.0f);
    hold.apply (s, 1000.0);

    for (double now = 1040.0; now < 2600.0; now += 40.0)
    {
        // The fresh curve carries 3 dB and 0 degrees at high coherence and only its flags are
        // cleared, so -2 dB and 10 degrees can come only from the hold.
        s = built (0.9f);
        std::fill (std::begin (s.levelOk), std::end (s.levelOk), (std::uint8_t) 0);
        std::fill (std::begin (s.pointValid), std::end (s.pointValid), (std::uint8_t) 0);
        hold.apply (s, now);

        const bool shown = now - 1000.0 < LiveCurveHold::holdMs;
        ASSERT_EQ (s.pointValid[50], shown ? 1 : 0) << "at " << now;

        if (shown)
        {
            EXPECT_FLOAT_EQ (s.magnitudeDb[50], -2.0f);
            EXPECT_FLOAT_EQ (s.phaseDeg[50], 10.0f);
        }
    }
}

TEST (LiveCurveHold, HeldPhaseIsSmoothedTheShortWayRound)
{
    LiveCurveHold hold;
    auto s = built (1.0f, 170.0f);
    hold.apply (s, 0.0);

    // -170 is 20 degrees on from 170; weight 0.6 moves it 12 degrees, past 180.
    s = built (1.0f, -170.0f);
    hold.apply (s, 40.0);
    // Averaging the plain numbers would give 170 - 0.6 x 340 = -34 degrees.
    EXPECT_NEAR (s.phaseDeg[10], -178.0f, 1.0e-3f);
}

TEST (LiveCurveHold, MarksFillSmallGapsAndShortRunsAreCleared)
{
    struct Case
    {
        const char* name;
        std::vector<int> lowPoints; // points built with coherence 0
        std::vector<int> expectMarked;
    };

    // Gaps are filled before short runs are cleared: 100, 104 and 108 are lone marks, yet with the
    // three-point gaps filled they make a run of nine, which stays. In the last row nothing is
    // filled, so each lone mark goes.
    const Case cases[] = {
        { "a lone mark is cleared", { 100 }, {} },
        { "five marks are too few", { 100, 101, 102, 103, 104 }, {} },
        { "six marks stay", { 100, 101, 102, 103, 104, 105 }, { 100, 101, 102, 103, 104, 105 } },
        { "gaps of three are filled", { 100, 104, 108 }, { 100, 101, 102, 103, 104, 105, 106, 107, 108 } },
        { "gaps of four are not", { 100, 105, 110 }, {} },
    };

    for (const auto& c : cases)
    {
        LiveCurveHold hold;
        AnalysisSnapshot s;

        // A fall of the smoothed coherence from 1 to below 0.4 takes five publications, so six are
        // enough even if the first one starts from 1.
        for (int p = 0; p < 6; ++p)
        {
            s = built (1.0f);

            for (auto i : c.lowPoints)
            {
                s.coherence[i] = 0.0f;
                s.pointValid[i] = 0;
            }

            hold.apply (s, 40.0 * p);
        }

        for (int i = 0; i < AnalysisSnapshot::numCurvePoints; ++i)
        {
            const bool expected = std::find (c.expectMarked.begin(), c.expectMarked.end(), i) != c.expectMarked.end();
            EXPECT_EQ (s.lowCoherence[i], expected ? 1 : 0) << c.name << ", point " << i;
        }
    }
}

TEST (LiveCurveHold, ValidRunsShorterThanFourAreCleared)
{
    // Only a run of three points (10 .. 12) and one of four (20 .. 23) are
    // valid in the built curve: the hold shows the four and hides the three.
    LiveCurveHold hold;
    auto s = built (1.0f);
    std::fill (std::begin (s.pointValid), std::end (s.pointValid), (std::uint8_t) 0);
    for (int i : { 10, 11, 12, 20, 21, 22, 23 })
        s.pointValid[i] = 1;

    // A first publication has no earlier values to hold, so the result shows the run rule alone.
    hold.apply (s, 0.0);

    for (int i = 0; i < AnalysisSnapshot::numCurvePoints; ++i)
        EXPECT_EQ (s.pointValid[i], i >= 20 && i <= 23 ? 1 : 0) << "point " << i;
}

} // namespace
} // namespace vesperine
