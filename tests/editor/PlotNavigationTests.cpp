#include "ui/editor/PlotNavigation.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vesperine
{
namespace
{

/** A view state as the response view leaves it: the main plot 1000 px wide
    at (100, 100), a spectrum plot below it, the full range, the automatic
    span at 12 dB.
*/
std::unique_ptr<ViewState> paintedState()
{
    auto state = std::make_unique<ViewState>();
    state->responsePlotArea = { 100.0f, 100.0f, 1000.0f, 200.0f };
    state->spectrumPlotArea = { 100.0f, 320.0f, 1000.0f, 200.0f };
    state->autoDbSpan = 12.0f;
    return state;
}

double lnRatio (const ViewState& s)
{
    return std::log (s.fHigh / s.fLow);
}

const juce::Point<float> mid { 600.0f, 200.0f };

TEST (PlotNavigation, WheelUpZoomsAboutThePointerDownToTheNarrowestRatio)
{
    auto s = paintedState();
    const auto centre = std::sqrt (20.0 * 20000.0);

    ASSERT_TRUE (PlotNavigation::wheel (*s, mid, 1.0f, false, true));
    EXPECT_NEAR (lnRatio (*s), 0.8 * PlotNavigation::maxLnRatio, 1e-12);
    EXPECT_NEAR (std::sqrt (s->fLow * s->fHigh), centre, 1e-9);

    for (int i = 0; i < 40; ++i)
        PlotNavigation::wheel (*s, mid, 1.0f, false, true);

    EXPECT_NEAR (s->fHigh / s->fLow, 1.42, 1e-9);
    EXPECT_NEAR (std::sqrt (s->fLow * s->fHigh), centre, 1e-9);
}

TEST (PlotNavigation, WheelDownFromNearlyFullRangeGivesExactlyTheFullRange)
{
    for (const auto pointerX : { 100.0f, 600.0f, 1099.0f })
    {
        auto s = paintedState();
        // Just wider than the widest range that a zoom-out keeps.
        const auto width = PlotNavigation::maxLnRatio / 1.25 + 1e-6;
        s->fLow = 50.0;
        s->fHigh = 50.0 * std::exp (width);

        ASSERT_TRUE (PlotNavigation::wheel (*s, { pointerX, 200.0f }, -1.0f, false, true));
        EXPECT_EQ (s->fLow, 20.0) << pointerX;
        EXPECT_EQ (s->fHigh, 20000.0) << pointerX;
    }
}

TEST (PlotNavigation, ZoomingOutNearTheBottomWidensThenShiftsRight)
{
    auto s = paintedState();
    s->fLow = 21.0;
    s->fHigh = 210.0;

    // The range widens about its middle and would reach below 20 Hz, so it
    // moves right by what it lost.
    PlotNavigation::wheel (*s, mid, -1.0f, false, true);
    EXPECT_EQ (s->fLow, 20.0);
    EXPECT_NEAR (lnRatio (*s), 1.25 * std::log (10.0), 1e-12);
}

TEST (PlotNavigation, DragPansWithThePointerAndStopsAtTheEnds)
{
    auto s = paintedState();
    s->fLow = 100.0;
    s->fHigh = 1000.0;
    PlotNavigation nav;
    nav.press (*s, mid, true);
    ASSERT_TRUE (nav.isDragging());

    // A tenth of the plot to the right: a tenth of the range lower.
    ASSERT_TRUE (nav.drag (*s, mid + juce::Point<float> (100.0f, 0.0f)));
    EXPECT_NEAR (s->fLow, 100.0 / std::pow (10.0, 0.1), 1e-9);
    EXPECT_NEAR (s->fHigh / s->fLow, 10.0, 1e-9);

    nav.drag (*s, mid + juce::Point<float> (900.0f, 0.0f));
    EXPECT_EQ (s->fLow, 20.0);
    EXPECT_NEAR (s->fHigh, 200.0, 1e-9);

    nav.drag (*s, mid - juce::Point<float> (2000.0f, 0.0f));
    EXPECT_EQ (s->fHigh, 20000.0);
    EXPECT_NEAR (s->fLow, 2000.0, 1e-9);

    nav.release();
    EXPECT_FALSE (nav.drag (*s, mid));
}

TEST (PlotNavigation, ShiftWheelStepsTheSpanWithinItsTable)
{
    struct Case
    {
        float dbSpan, autoSpan, deltaY, expected;
    };

    for (const auto& c : { Case { 0.0f, 12.0f, 1.0f, 6.0f }, Case { 0.0f, 12.0f, -1.0f, 24.0f },
                           Case { 48.0f, 12.0f, -1.0f, 48.0f }, Case { 3.0f, 12.0f, 1.0f, 3.0f },
                           Case { 0.0f, 6.0f, -1.0f, 12.0f }, Case { 10.0f, 6.0f, 1.0f, 6.0f },
                           Case { 10.0f, 6.0f, -1.0f, 24.0f } })
    {
        auto s = paintedState();
        s->dbSpan = c.dbSpan;
        s->autoDbSpan = c.autoSpan;
        ASSERT_TRUE (PlotNavigation::wheel (*s, mid, c.deltaY, true, true));
        EXPECT_EQ (s->dbSpan, c.expected) << c.dbSpan << " / auto " << c.autoSpan << " by " << c.deltaY;
        EXPECT_EQ (s->fLow, 20.0);
    }
}

TEST (PlotNavigation, LevelGesturesOnlyOverTheMainPlotWhereTheyApply)
{
    // Over the lower plot, and where they do not apply (the bench's phase
    // view), shift and the wheel zoom the frequency axis instead.
    for (const auto& [pointer, applies] : { std::pair { juce::Point<float> { 600.0f, 400.0f }, true },
                                            std::pair { mid, false } })
    {
        auto s = paintedState();
        PlotNavigation::wheel (*s, pointer, 1.0f, true, applies);
        EXPECT_EQ (s->dbSpan, 0.0f);
        EXPECT_NEAR (lnRatio (*s), 0.8 * PlotNavigation::maxLnRatio, 1e-12);

        PlotNavigation nav;
        nav.press (*s, pointer, applies);
        nav.drag (*s, pointer + juce::Point<float> (0.0f, 100.0f));
        EXPECT_EQ (s->dbOffset, 0.0f);
    }
}

TEST (PlotNavigation, VerticalDragMovesTheOffsetInQuarterSpanSteps)
{
    struct Case
    {
        float dy, expected; // span 12: a step of 3 dB, a plot height (200 px) is 24 dB
    };

    for (const auto& c : { Case { 100.0f, 12.0f }, Case { 200.0f, 24.0f }, Case { 10.0f, 0.0f },
                           Case { 12.5f, 3.0f }, Case { -12.5f, -3.0f }, Case { -40.0f, -6.0f } })
    {
        auto s = paintedState();
        PlotNavigation nav;
        nav.press (*s, mid, true);
        nav.drag (*s, mid + juce::Point<float> (0.0f, c.dy));
        EXPECT_EQ (s->dbOffset, c.expected) << c.dy;
    }

    auto s = paintedState();
    s->dbSpan = 6.0f;
    s->dbOffset = 1.5f;
    PlotNavigation nav;
    nav.press (*s, mid, true);
    nav.drag (*s, mid + juce::Point<float> (0.0f, 50.0f)); // 3 dB from 1.5: 4.5, on the 1.5 dB grid
    EXPECT_EQ (s->dbOffset, 4.5f);
}

TEST (PlotNavigation, OutsideEveryPlotNothingChanges)
{
    auto s = paintedState();
    s->fLow = 100.0;
    s->fHigh = 1000.0;
    s->dbSpan = 24.0f;
    s->dbOffset = 6.0f;
    const juce::Point<float> header { 50.0f, 20.0f };

    PlotNavigation nav;
    nav.press (*s, header, true);
    EXPECT_FALSE (nav.isDragging());
    EXPECT_FALSE (nav.drag (*s, header + juce::Point<float> (300.0f, 50.0f)));
    EXPECT_FALSE (PlotNavigation::reset (*s, header));
    EXPECT_FALSE (PlotNavigation::wheel (*s, header, 1.0f, false, true));
    EXPECT_FALSE (PlotNavigation::wheel (*s, mid, 0.0f, false, true));
    EXPECT_EQ (s->fLow, 100.0);
    EXPECT_EQ (s->fHigh, 1000.0);
    EXPECT_EQ (s->dbSpan, 24.0f);
    EXPECT_EQ (s->dbOffset, 6.0f);

    // A double-click in a plot resets all four.
    EXPECT_TRUE (PlotNavigation::reset (*s, { 600.0f, 400.0f }));
    EXPECT_EQ (s->fLow, 20.0);
    EXPECT_EQ (s->fHigh, 20000.0);
    EXPECT_EQ (s->dbSpan, 0.0f);
    EXPECT_EQ (s->dbOffset, 0.0f);
}

} // namespace
} // namespace vesperine
