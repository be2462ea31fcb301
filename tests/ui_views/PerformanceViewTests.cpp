/*
 * Checks the performance view, which plots the time per block above and its share of the block's
 * duration below, both against block size. Tests alter a timed record, put it on a bench state and
 * read the drawing log. Dot positions taken from one render often serve to place the pointer or to
 * check the axis. The shared helpers rely on the median dots being drawn before the share dots.
 */
#include "BenchViewFixtures.h"

using namespace vesperine;
using namespace vesperine::view_test;

namespace
{
// These must equal the drawn captions, since the axis labels are looked up by the caption they
// follow.
const juce::String timeCaption = "Time to process one block, ms";
const juce::String shareCaption = "Share of the block's own time, %";

/** The 5 px dots of the median (upper plot) and share (lower plot), in drawing order. */
std::vector<juce::Point<float>> seriesDots (const DrawingLog& log)
{
    // Both series share the accent colour, so the shape and the exact 5 px width pick out the
    // dots. With 16 sizes, dot i is a median and dot 16 + i is the share for the same size.
    std::vector<juce::Point<float>> dots;
    for (const auto* f : fillsIn (log, palette::accent))
        if (f->shape == DrawingLog::Fill::Shape::ellipse && f->bounds.getWidth() == 5.0f)
            dots.push_back (f->bounds.getCentre());
    return dots;
}

// Every size gets half the given value, then one size per series gets all of it. The peaks sit at
// different inner indices, 9 and 3, so an axis that looked just at the ends or at the other series
// would come out wrong.
std::unique_ptr<BenchResults> withLargest (float medianMs, float share)
{
    auto r = timedPlugin();
    auto& p = r->performance;
    for (int i = 0; i < p.count; ++i)
    {
        p.medianMs[i] = medianMs * 0.5f;
        p.shareOfBlock[i] = share * 0.5f;
    }
    p.medianMs[9] = medianMs;
    p.shareOfBlock[3] = share;
    return r;
}
} // namespace

TEST (PerformanceView, WaitsForTheWholeTiming)
{
    // Either condition alone must hold the plots back: sizes without the valid flag, or the flag
    // without sizes. The pointer is over the card to show that no readout appears either.
    for (const auto& [valid, count] : { std::pair { 0, 16 }, std::pair { 1, 0 } })
    {
        auto record = timedPlugin();
        record->performance.valid = (std::uint8_t) valid;
        record->performance.count = count;
        auto state = benchState (MeasurementView::performance, *record);
        const auto log = renderWithPointer (*state, { 400, 300 }).log;

        EXPECT_NE (log.findText (juce::String::fromUTF8 ("Timing the plugin at each buffer size\xe2\x80\xa6")), nullptr);
        EXPECT_TRUE (panelInners (log).empty());
        EXPECT_FALSE (readoutBoxDrawn (log));
    }
}

TEST (PerformanceView, AxesFitTheLargestMedianAndShare)
{
    struct Case
    {
        float median, share;
        juce::StringArray time, shares;
        bool realTimeLine;
    };
    // Shares are fractions in the record and percent on the axis, so 0.8 needs an axis beyond 80.
    // The real-time line marks 100 %; an axis ending at 30 has no place for it.
    const Case cases[] = {
        { 0.5f, 0.8f, { "0.0", "0.2", "0.4", "0.6", "0.8" }, { "0", "50", "100", "150" }, true },
        { 12.0f, 0.2f, { "0", "5", "10", "15", "20" }, { "0", "10", "20", "30" }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.median);
        auto state = benchState (MeasurementView::performance, *withLargest (c.median, c.share));
        const auto log = renderCard (*state).log;

        EXPECT_EQ (axisLabelsAfter (log, timeCaption), c.time);
        EXPECT_EQ (axisLabelsAfter (log, shareCaption), c.shares);

        const auto lines = fillsIn (log, palette::bad.withAlpha ((juce::uint8) 0x99));
        ASSERT_EQ (lines.size(), c.realTimeLine ? 1u : 0u);
        if (c.realTimeLine)
        {
            // With the axis ending at 150, 100 % lies 100 / 150 = 2/3 of the way up, rounded to a
            // whole pixel.
            const auto lower = panelInners (log)[1];
            EXPECT_FLOAT_EQ (lines[0]->bounds.getY(), std::round (lower.getBottom() - lower.getHeight() * 2.0f / 3.0f));
            EXPECT_FLOAT_EQ (lines[0]->bounds.getWidth(), lower.getWidth());
        }
    }
}

TEST (PerformanceView, BlockSizesOnALogAxis)
{
    auto record = timedPlugin();
    record->performance.slowestMs[15] = 100.0f;
    auto state = benchState (MeasurementView::performance, *record);
    const auto log = renderCard (*state).log;
    const auto inners = panelInners (log);
    const auto upper = inners[0];

    for (auto* label : { "32", "64", "128", "256", "512", "1k", "2k", "4k", "8k", "16k" })
        EXPECT_NE (log.findText (label), nullptr) << label;
    // These sizes lie between the powers of two and are left without a label.
    for (auto* label : { "48", "96", "384", "1536" })
        EXPECT_EQ (log.findText (label), nullptr) << label;

    // 32 to 16384 samples are nine octaves. 512 is log2 (512 / 32) = 4 octaves in, hence 4/9 of
    // the width. Dot 16 is the first share dot and must line up with the first median dot.
    const auto dots = seriesDots (log);
    ASSERT_EQ (dots.size(), 32u);
    EXPECT_FLOAT_EQ (dots[0].x, upper.getX());
    EXPECT_FLOAT_EQ (dots[15].x, upper.getRight());
    EXPECT_NEAR (dots[8].x, upper.getX() + upper.getWidth() * 4.0f / 9.0f, 0.01f);             // 512 of 32..16384
    EXPECT_NEAR (dots[1].x, upper.getX() + upper.getWidth() * std::log2 (1.5f) / 9.0f, 0.01f); // 48
    EXPECT_FLOAT_EQ (dots[16].x, dots[0].x);

    // A slowest time far above the axis runs along the top edge.
    const auto slowest = strokesIn (log, palette::textSubtle.withAlpha ((juce::uint8) 0xb2), 1.0f);
    ASSERT_EQ (slowest.size(), 1u);
    // The value itself is clamped: the path's top equals the plot's top edge instead of running
    // past it into the clip.
    EXPECT_FLOAT_EQ (slowest[0]->path.getBounds().getY(), upper.getY());
    EXPECT_EQ (slowest[0]->clip, upper);
}

TEST (PerformanceView, ReadoutOfTheNearestSize)
{
    auto state = benchState (MeasurementView::performance, *timedPlugin());
    const auto first = renderCard (*state).log;
    const auto dots = seriesDots (first);
    const auto lower = panelInners (first)[1];

    struct Case
    {
        float x;
        double sampleRate;
        const char* title;
    };
    // The exact midpoint between two dots goes to the smaller size, and half a pixel further right
    // goes to the larger. Durations are samples / rate: 512 / 48000 = 10.7 ms, 512 / 44100 = 11.6
    // ms. A rate of 0 is treated as 48000, which avoids a division by zero.
    const Case cases[] = {
        { (dots[2].x + dots[3].x) / 2.0f, 48000.0, "64 samples (1.3 ms of audio)" },
        { (dots[2].x + dots[3].x) / 2.0f + 0.5f, 48000.0, "96 samples (2.0 ms of audio)" },
        { dots[8].x, 48000.0, "512 samples (10.7 ms of audio)" },
        { dots[8].x, 0.0, "512 samples (10.7 ms of audio)" },
        { dots[8].x, 44100.0, "512 samples (11.6 ms of audio)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.title);
        state->sampleRate = c.sampleRate;
        const auto log = renderWithPointer (*state, { c.x, lower.getCentreY() }).log;
        EXPECT_NE (log.findText (c.title), nullptr);
        EXPECT_NE (log.findText ("Share of the block"), nullptr);
    }

    auto record = timedPlugin();
    record->performance.medianMs[8] = 0.45671f;
    record->performance.slowestMs[8] = 0.91234f;
    record->performance.shareOfBlock[8] = 0.04281f;
    // Replaces the results on the same state. The sample rate is set again because the loop left
    // it at 44100.
    takeBenchResults (*state, *record);
    state->sampleRate = 48000.0;
    const auto log = renderWithPointer (*state, { dots[8].x, lower.getCentreY() }).log;
    EXPECT_NE (log.findText ("0.4567 ms"), nullptr);
    EXPECT_NE (log.findText ("0.9123 ms"), nullptr);
    EXPECT_NE (log.findText ("4.28%"), nullptr);

    const auto* line = hoverLine (log);
    ASSERT_NE (line, nullptr);
    // The pointer is in the lower plot; the line snaps to the dot's rounded x and reaches that
    // plot's bottom.
    EXPECT_FLOAT_EQ (line->bounds.getX(), std::round (dots[8].x));
    EXPECT_FLOAT_EQ (line->bounds.getBottom(), lower.getBottom());

    // Outside both plots: nothing.
    const auto outside = renderWithPointer (*state, { dots[8].x, lower.getBottom() + 4.0f }).log;
    EXPECT_EQ (hoverLine (outside), nullptr);
}

// A count of 20 is cut to 16, giving 16 dots in each of two plots rather than 40 in total.
TEST (PerformanceView, ARecordClaimingTooManySizesDrawsSixteen)
{
    auto record = timedPlugin();
    record->performance.count = 20;
    auto state = benchState (MeasurementView::performance, *record);
    EXPECT_EQ (seriesDots (renderCard (*state).log).size(), 32u);
}

// A single size spans no octaves, so its place on the axis would be 0 / 0; it is centred instead.
TEST (PerformanceView, ASingleSizeStandsInTheMiddle)
{
    auto record = timedPlugin();
    record->performance.count = 1;
    auto state = benchState (MeasurementView::performance, *record);
    const auto log = renderCard (*state).log;
    const auto dots = seriesDots (log);
    ASSERT_EQ (dots.size(), 2u);
    EXPECT_FLOAT_EQ (dots[0].x, panelInners (log)[0].getCentreX());
}
