/*
 * Renders the Hammerstein view from made-up models and checks the drawing log: captions, axis
 * labels, curve strokes, end ticks and the hover readout. Each test fills a BenchResults record,
 * wraps it in a view state with benchState, sets the order the processor asks for, and renders.
 * The hover tests render once first, because the plot rectangles and the tips' areas are only
 * known from a finished render, and then render again with the pointer placed on them.
 */
#include "BenchViewFixtures.h"

using namespace vesperine;
using namespace vesperine::view_test;

namespace
{
const juce::String filtersCaptionStart = "The model's filters, |g1| to |g";

// Order 4 gives "The model's filters, |g1| to |g4|, dB". The tests use it both to prove which
// order is shown and to find the lower plot's axis labels in the log.
juce::String filtersCaption (int order)
{
    return filtersCaptionStart + juce::String (order) + "|, dB";
}

/** A model whose curves all stay valid across the band, so no tick is drawn. */
std::unique_ptr<BenchResults> flatModel (int order)
{
    auto r = measuredRecord();
    auto& m = r->hammerstein;
    m.valid = 1;
    m.order = order;
    for (int k = 0; k < HammersteinResult::maxOrder; ++k)
        for (int i = 0; i < HammersteinResult::numPoints; ++i)
        {
            m.curveDb[k][i] = -40.0f - 10.0f * (float) k;
            m.curveValid[k][i] = 1;
            for (int n = 0; n < HammersteinResult::maxOrder; ++n)
            {
                // The first index is the model's order less one, the second the filter within that
                // model. Each order has its own set of filters, here all alike: g1 at −30 dB, g2
                // at −40 dB and so on.
                m.kernelDb[n][k][i] = -30.0f - 10.0f * (float) k;
                m.kernelValid[n][k][i] = 1;
            }
        }
    return r;
}
} // namespace

TEST (HammersteinView, WaitsForTheSweepAlone)
{
    auto state = benchState (MeasurementView::hammerstein, *freshRecord());
    // A tip left from an earlier render must go even when the view has no plot to draw, or its
    // tooltip would linger over the waiting text.
    state->hoverTips.push_back ({ { 0, 0, 10, 10 }, "stale" });
    const auto log = renderWithPointer (*state, { 400, 300 }).log;

    EXPECT_NE (log.findText (juce::String::fromUTF8 ("Measuring the Hammerstein sweep\xe2\x80\xa6")), nullptr);
    EXPECT_EQ (log.findTextStarting ("Harmonics against"), nullptr);
    EXPECT_TRUE (panelInners (log).empty());
    EXPECT_EQ (hoverLine (log), nullptr);
    EXPECT_TRUE (state->hoverTips.empty());
}

TEST (HammersteinView, ShownOrderFollowsTheProcessorUpToTheResult)
{
    struct Case
    {
        int processorOrder, resultOrder, shown;
    };
    // The shown order is the smaller of the two, but at least 2. With 6 asked for and a result of
    // 0, the smaller is 0 and the floor lifts it to 2; with 12 and 7 it is 7.
    for (const auto c : { Case { 1, 7, 2 }, Case { -3, 7, 2 }, Case { 6, 0, 2 }, Case { 6, 2, 2 }, Case { 4, 7, 4 },
                          Case { 7, 5, 5 }, Case { 7, 3, 3 }, Case { 12, 7, 7 } })
    {
        SCOPED_TRACE (juce::String (c.processorOrder) + " / " + juce::String (c.resultOrder));
        auto state = benchState (MeasurementView::hammerstein, *flatModel (c.resultOrder));
        state->hammersteinOrder = c.processorOrder;
        const auto log = renderCard (*state).log;

        EXPECT_NE (log.findText (filtersCaption (c.shown)), nullptr);
        EXPECT_NE (log.findText ("H" + juce::String (c.shown)), nullptr);
        // Looking for the next name up catches a legend that runs one entry too far, which the
        // checks for the last name would miss.
        EXPECT_EQ (log.findText ("H" + juce::String (c.shown + 1)), nullptr);
        EXPECT_NE (log.findText ("g" + juce::String (c.shown)), nullptr);
        EXPECT_EQ (log.findText ("g" + juce::String (c.shown + 1)), nullptr);
        EXPECT_EQ (log.findText ("H1"), nullptr);

        // Curves H2..HN in the upper plot and g1..gN in the lower, each stroked once.
        const auto inners = panelInners (log);
        ASSERT_EQ (inners.size(), 2u);
        int upper = 0, lower = 0;
        for (const auto& s : log.strokes)
        {
            // A stroke belongs to the plot it is clipped to. At order 4 the upper plot holds
            // three, H2 to H4, and the lower four, g1 to g4. An end tick would add to the count,
            // which is why the model has to be valid across the band.
            upper += s.clip == inners[0] ? 1 : 0;
            lower += s.clip == inners[1] ? 1 : 0;
        }
        EXPECT_EQ (upper, c.shown - 1);
        EXPECT_EQ (lower, c.shown);
    }
}

TEST (HammersteinView, LowerRangeFollowsTheShownSetsLargestFilter)
{
    struct Case
    {
        float largest;
        const char* bottom;
        const char* top;
    };
    // The cases fit a top at the first multiple of 20 that leaves 6 dB above the largest value:
    // 14.0 + 6 is exactly 20 and stays there, while 14.1 + 6 goes on to 40. The literals are split
    // after the minus sign because a hex escape swallows the digits that follow it.
    for (const auto c : { Case { -3.2f, "\xe2\x88\x92"
                                        "140",
                                 "20" },
                          Case { 14.0f, "\xe2\x88\x92"
                                        "140",
                                 "20" },
                          Case { 14.1f, "\xe2\x88\x92"
                                        "120",
                                 "40" } })
    {
        SCOPED_TRACE (c.largest);
        auto record = flatModel (7);
        // Set 4 holds the case's largest value; set 7, which is not shown, a larger one.
        record->hammerstein.kernelDb[3][1][100] = c.largest;
        // Loud enough to push the top to 80 if the range were taken over every set instead of the
        // shown one.
        record->hammerstein.kernelDb[6][0][100] = 55.0f;
        record->hammerstein.kernelValid[3][5][50] = 1;
        record->hammerstein.kernelDb[3][5][50] = 90.0f; // filter g6 is not part of the order-4 model

        auto state = benchState (MeasurementView::hammerstein, *record);
        state->hammersteinOrder = 4;
        const auto labels = axisLabelsAfter (renderCard (*state).log, filtersCaption (4));

        ASSERT_FALSE (labels.isEmpty());
        EXPECT_EQ (labels[0], juce::String::fromUTF8 (c.bottom));
        EXPECT_EQ (labels[labels.size() - 1], c.top);
        // The range is 160 dB tall, so labels every 20 dB make nine, counting both ends.
        EXPECT_EQ (labels.size(), 9);
    }

    auto nothingValid = flatModel (3);
    // The count is in bytes, which equals the number of flags only while a flag is one byte wide.
    std::fill_n (&nothingValid->hammerstein.kernelValid[0][0][0], sizeof (HammersteinResult::kernelValid), 0);
    auto state = benchState (MeasurementView::hammerstein, *nothingValid);
    const auto labels = axisLabelsAfter (renderCard (*state).log, filtersCaption (3));
    ASSERT_FALSE (labels.isEmpty());
    // With no valid filter the axis keeps its 160 dB height and its labels, far below any real
    // level.
    EXPECT_EQ (labels[0], minus ("340"));
    EXPECT_EQ (labels[labels.size() - 1], minus ("180"));
}

TEST (HammersteinView, TheFiltersLegendKeepsOutOfTheCaptionsRow)
{
    // A narrow card is where the two met; the rule holds at every width.
    for (const auto width : { 900, 420 })
    {
        SCOPED_TRACE (width);
        auto state = benchState (MeasurementView::hammerstein, *flatModel (7));
        state->hammersteinOrder = 7;
        const auto rendered = renderCard (*state, { 12, 12, width, 520 }, 2.0f);
        writeScreenshot (rendered.image, "views-hammerstein-" + juce::String (width) + "-wide.png");

        const auto* caption = rendered.log.findText (filtersCaption (7));
        ASSERT_NE (caption, nullptr);
        const auto inners = panelInners (rendered.log);
        ASSERT_EQ (inners.size(), 2u);

        for (int j = 1; j <= 7; ++j)
        {
            const auto* name = rendered.log.findText ("g" + juce::String (j));
            ASSERT_NE (name, nullptr) << j;
            // The name boxes are compared with the caption's box, not the inked letters, so even
            // touching empty margins of text count as a clash.
            EXPECT_FALSE (name->box.intersects (caption->box)) << name->box.toString();
            EXPECT_TRUE (inners[1].contains (name->box)) << name->box.toString();
        }
    }
}

TEST (HammersteinView, CurveEndingShortOfTheBandGetsATickAndTip)
{
    auto record = flatModel (7);
    auto& m = record->hammerstein;
    // Index 4 is H5, whose last valid point becomes 180. On a logarithmic grid of 240 points from
    // 20 Hz to 20 kHz that is 20 × 1000^(180/239), about 3.63 kHz, and five times that is the 18.2
    // kHz named in the tip.
    for (int i = 181; i < HammersteinResult::numPoints; ++i)
        m.curveValid[4][i] = 0;
    for (int i = 0; i < 20; ++i)
        m.curveValid[2][i] = 0;                                     // a curve that starts late but reaches the top: no tick
    std::fill_n (m.curveValid[5], HammersteinResult::numPoints, 0); // no valid point: no tick

    auto state = benchState (MeasurementView::hammerstein, *record);
    state->hammersteinOrder = 7;
    const auto log = renderCard (*state).log;

    ASSERT_EQ (state->hoverTips.size(), 1u);
    const auto& tip = state->hoverTips.front();
    EXPECT_EQ (tip.text, "H5 ends here\nAt 3.63 kHz going in, the 5th harmonic lands at 18.2 kHz, the top of the "
                         "band, just under Nyquist. Above that the plugin can't put out that harmonic, so there's "
                         "nothing to measure.");

    const auto upper = panelInners (log)[0];
    const auto ticks = strokesIn (log, palette::good, 1.6f);
    ASSERT_EQ (ticks.size(), 1u);
    const auto tick = ticks.front()->path.getBounds();
    EXPECT_NEAR (tick.getCentreX(), upper.getX() + upper.getWidth() * 180.0f / 239.0f, 0.01f);
    EXPECT_FLOAT_EQ (tick.getHeight(), 10.0f);
    // The tip's area is larger than the 10 unit tick, 6 to each side and 3 above and below, so
    // that it is easy to hit.
    EXPECT_EQ (tip.area, (juce::Rectangle<float> { tick.getCentreX() - 6.0f, tick.getCentreY() - 8.0f, 12.0f, 16.0f }));

    // The ordinal of the other harmonics.
    m.curveValid[1][239] = 0;
    m.curveValid[2][239] = 0;
    // The record was edited after the state was made, so it has to be handed over again; the
    // render then rebuilds the tips, in order of harmonic rather than of position.
    takeBenchResults (*state, *record);
    renderCard (*state);
    ASSERT_EQ (state->hoverTips.size(), 3u);
    EXPECT_TRUE (state->hoverTips[0].text.contains ("the 2nd harmonic"));
    EXPECT_TRUE (state->hoverTips[1].text.contains ("the 3rd harmonic"));
}

TEST (HammersteinView, ReadoutFollowsThePointerButNotOnATip)
{
    auto record = flatModel (7);
    // H2 ends at point 180 and everything else at 229. This gives one tip well inside the band and
    // leaves the last ten points without any value to read out.
    for (int i = 181; i < HammersteinResult::numPoints; ++i)
        record->hammerstein.curveValid[1][i] = 0;
    for (int k = 0; k < HammersteinResult::maxOrder; ++k)
        for (int i = 230; i < HammersteinResult::numPoints; ++i)
        {
            record->hammerstein.curveValid[k][i] = 0;
            for (int n = 0; n < HammersteinResult::maxOrder; ++n)
                record->hammerstein.kernelValid[n][k][i] = 0;
        }

    auto state = benchState (MeasurementView::hammerstein, *record);
    state->hammersteinOrder = 3;
    const auto inners = panelInners (renderCard (*state).log);
    const auto upper = inners[0], lower = inners[1];

    {
        // Point 135 of the grid, in the lower plot: every curve's row, harmonics first.
        const auto x = upper.getX() + upper.getWidth() * 135.0f / 239.0f;
        // The pointer is 0.4 off the grid point on purpose: the line must snap to the point,
        // rounded to a whole pixel, and run through both plots although the pointer is in the
        // lower one.
        const auto log = renderWithPointer (*state, { x + 0.4f, lower.getCentreY() }).log;
        const auto* line = hoverLine (log);
        ASSERT_NE (line, nullptr);
        EXPECT_FLOAT_EQ (line->bounds.getX(), std::round (x));
        EXPECT_FLOAT_EQ (line->bounds.getY(), upper.getY());
        EXPECT_FLOAT_EQ (line->bounds.getBottom(), lower.getBottom());
        EXPECT_NE (log.findText ("990 Hz"), nullptr);
        // Each harmonic's row names the frequency it lands at: 2 × 990 Hz is 1.98 kHz, 3 × 990 Hz
        // is 2.97 kHz.
        EXPECT_NE (log.findText ("H2 (at 1.98 kHz)"), nullptr);
        EXPECT_NE (log.findText ("H3 (at 2.97 kHz)"), nullptr);
        EXPECT_NE (log.findText ("g3"), nullptr);
        EXPECT_NE (log.findText (minus ("50.0 dB")), nullptr); // H2
        EXPECT_NE (log.findText (minus ("30.0 dB")), nullptr); // g1
        EXPECT_EQ (log.findText ("H4 (at 3.96 kHz)"), nullptr);
    }
    {
        // On H2's tick: the tooltip speaks, no line and no box.
        ASSERT_EQ (state->hoverTips.size(), 2u); // H2 ends at point 180, H3 at 229
        const auto log = renderWithPointer (*state, state->hoverTips[0].area.getCentre()).log;
        EXPECT_EQ (hoverLine (log), nullptr);
        EXPECT_FALSE (readoutBoxDrawn (log));
    }
    {
        // In the gap between the plots: nothing.
        const auto log = renderWithPointer (*state, { upper.getCentreX(), (upper.getBottom() + lower.getY()) / 2.0f }).log;
        EXPECT_EQ (hoverLine (log), nullptr);
        EXPECT_FALSE (readoutBoxDrawn (log));
    }
    {
        // Where no curve is valid: the line alone.
        const auto log = renderWithPointer (*state, { upper.getRight() - 1.0f, upper.getCentreY() }).log;
        EXPECT_NE (hoverLine (log), nullptr);
        EXPECT_FALSE (readoutBoxDrawn (log));
    }
    {
        // The pointer away from the editor: nothing.
        state->pointerOverEditor = false;
        // Only the flag is changed before this render; it alone has to be enough to hide the line.
        const auto log = renderCard (*state).log;
        EXPECT_EQ (hoverLine (log), nullptr);
    }
}
