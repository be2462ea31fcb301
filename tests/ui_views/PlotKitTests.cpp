/*
 * Tests the drawing helpers that plots are built from: frequency grids and labels, plot frames,
 * value mappings, readout boxes, legends and value axes. Pure functions are called directly, while
 * drawing functions run on a Sketch, whose log records what was drawn and keeps growing until it
 * is cleared. Much of what is checked concerns limits, such as crowded lines, areas too small for
 * their content and absurd ranges.
 */
#include "ViewTestKit.h"

#include "ui/controls/Palette.h"

#include <algorithm>

using namespace vesperine;
using namespace vesperine::view_test;

namespace
{
// Both frequencies must be positive and different, or the logarithmic range is unusable. 20 Hz to
// 20 kHz on 600 px gives 200 px per decade.
FrequencyMapping mappingFor (double low, double high, float width)
{
    FrequencyMapping m;
    m.plotLeft = 0.0f;
    m.plotWidth = width;
    m.fLow = low;
    m.lnRange = std::log (high / low);
    return m;
}

// Compares exactly, so grid lines must hit the round frequencies themselves and not a value a
// rounding error away.
bool contains (const std::vector<double>& list, double f)
{
    return std::find (list.begin(), list.end(), f) != list.end();
}

/** Draws into a throwaway image, recording. */
struct Sketch
{
    // Members are initialised in this order and it matters: g draws into image, and canvas refers
    // to both g and log.
    juce::Image image { juce::Image::ARGB, 800, 600, true };
    juce::Graphics g { image };
    DrawingLog log;
    ViewCanvas canvas { g, VesperineFonts::shared(), &log };
};
} // namespace

TEST (FrequencyGrid, CoarseLinesAlwaysWinAndFineOnesKeepTheirDistance)
{
    const auto full = mappingFor (20.0, 20000.0, 600.0f);
    const auto zoomed = mappingFor (200.0, 2000.0, 600.0f);

    const auto fullLines = frequencyGridLines (full, 24.0f);
    const auto zoomedLines = frequencyGridLines (zoomed, 24.0f);

    for (auto f : { 20.0, 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 20000.0 })
        EXPECT_TRUE (contains (fullLines, f)) << f;

    for (auto f : { 200.0, 500.0, 1000.0, 2000.0 })
        EXPECT_TRUE (contains (zoomedLines, f)) << "zoomed, " << f;

    // Coarse lines outside the zoomed range must not appear.
    EXPECT_FALSE (contains (zoomedLines, 100.0));
    EXPECT_FALSE (contains (zoomedLines, 5000.0));
    const auto between200HzAnd2kHz = [] (const std::vector<double>& lines) { return std::count_if (lines.begin(), lines.end(), [] (double f) { return f >= 200.0 && f <= 2000.0; }); };
    EXPECT_GT (between200HzAnd2kHz (zoomedLines), between200HzAnd2kHz (fullLines)) << "the zoom makes room for fine lines";

    for (const auto* lines : { &fullLines, &zoomedLines })
    {
        const auto& m = lines == &fullLines ? full : zoomed;
        EXPECT_TRUE (std::is_sorted (lines->begin(), lines->end()));

        // The 0.001 px allows for float rounding in the positions.
        for (size_t i = 1; i < lines->size(); ++i)
            EXPECT_GE (m.xOf ((*lines)[i]) - m.xOf ((*lines)[i - 1]), 24.0f - 0.001f)
                << (*lines)[i - 1] << " and " << (*lines)[i];
    }

    // The fine steps that stand 24 px clear of the coarse ones at full range.
    EXPECT_TRUE (contains (fullLines, 30.0));
    // At 200 px per decade, 30 Hz is 35 px from 20 and 44 px from 50, so it fits. 60 Hz is just 16
    // px from 50, under the 24 px minimum.
    EXPECT_FALSE (contains (fullLines, 60.0));
}

TEST (FrequencyGrid, LabelsReadAsWholeNumbersOrKilohertz)
{
    const struct
    {
        double f;
        const char* text;
    } table[] = {
        { 20, "20" },
        { 500, "500" },
        { 900, "900" },
        { 1000, "1k" },
        { 1500, "1.5k" },
        { 2000, "2k" },
        { 15000, "15k" },
        { 20000, "20k" },
    };

    for (const auto& row : table)
        EXPECT_EQ (frequencyLabel (row.f), row.text) << row.f;
}

TEST (PlotFrame, ZoomNoteOnlyOnceAndOnlyOnGriddedPlots)
{
    Sketch s;
    // Starting at 20.6 Hz instead of 20 is already enough to count as zoomed. The frames share the
    // shown flag: the first gridded one adds the note and sets it, so the second goes without.
    const auto m = mappingFor (20.6, 20000.0, 500.0f);
    bool shown = false;

    drawFrequencyPlotFrame (s.canvas, m, { 0, 0, 560, 100 }, "Without grid", false, true, shown);
    EXPECT_FALSE (shown);
    drawFrequencyPlotFrame (s.canvas, m, { 0, 110, 560, 100 }, "First", true, true, shown);
    drawFrequencyPlotFrame (s.canvas, m, { 0, 220, 560, 100 }, "Second", true, true, shown);

    ASSERT_NE (s.log.findText ("Without grid"), nullptr);
    ASSERT_NE (s.log.findText ("First" + zoomNote()), nullptr);
    ASSERT_NE (s.log.findText ("Second"), nullptr);

    // The inner area is inset by 42 px on the left, 6 at the top, 8 on the right and 6 at the
    // bottom. A 20 × 5 area is smaller than those insets, and its size stops at zero instead of
    // going negative.
    const auto inner = drawFrequencyPlotFrame (s.canvas, m, { 10, 20, 560, 100 }, "", false, false, shown);
    EXPECT_EQ (inner, juce::Rectangle<float> (52, 26, 510, 88));
    EXPECT_EQ (drawFrequencyPlotFrame (s.canvas, m, { 0, 0, 20, 5 }, "", true, false, shown),
               juce::Rectangle<float> (42, 6, 0, 0));
}

TEST (ValueMappings, ClampAtTheEdges)
{
    // 0 dB sits at y = 100 and ±12 dB take up half of the 80 px each, so results stay within 60 to
    // 140.
    const auto level = buildCurvePath (100.0f, 80.0f, 12.0f, 0.0f);
    EXPECT_FLOAT_EQ (level (0.0f), 100.0f);
    EXPECT_FLOAT_EQ (level (12.0f), 60.0f);
    EXPECT_FLOAT_EQ (level (50.0f), 60.0f);
    EXPECT_FLOAT_EQ (level (-50.0f), 140.0f);

    // The 140 px below y = 10 cover 0 to −140 dB, so −70 dB lies at 10 + 70 = 80.
    const auto spectrum = buildSpectrumPath (10.0f, 140.0f, -140.0f);
    EXPECT_FLOAT_EQ (spectrum (3.0f), 10.0f);
    EXPECT_FLOAT_EQ (spectrum (-70.0f), 80.0f);
    EXPECT_FLOAT_EQ (spectrum (-300.0f), 150.0f);
}

TEST (ReadoutBox, StaysInsideItsAreaAndFlipsAtTheRightEdge)
{
    Sketch s;
    const juce::Rectangle<float> area { 0, 0, 600, 300 };
    const std::vector<ReadoutRow> rows { { palette::accent, "Output", "-20.0 dBFS" } };

    // The box starts 16 px right of the pointer, is centred on it, and takes 18 px per row plus
    // 38.
    const auto normal = drawReadoutBox (s.canvas, 100, 150, area, "1.00 kHz", rows);
    EXPECT_FLOAT_EQ (normal.getX(), 116.0f);
    EXPECT_FLOAT_EQ (normal.getHeight(), 18.0f + 38.0f);
    EXPECT_FLOAT_EQ (normal.getCentreY(), 150.0f);

    const auto flipped = drawReadoutBox (s.canvas, 590, 150, area, "1.00 kHz", rows);
    EXPECT_FLOAT_EQ (flipped.getRight(), 590.0f - 16.0f);

    EXPECT_FLOAT_EQ (drawReadoutBox (s.canvas, 100, 295, area, "t", rows).getBottom(), 300.0f);
    EXPECT_FLOAT_EQ (drawReadoutBox (s.canvas, 100, 2, area, "t", rows).getY(), 0.0f);

    // 20 · 18 + 38 = 398 px cannot fit in 300. The top edge wins, so the title stays in view and
    // the overflow is at the bottom.
    const std::vector<ReadoutRow> many (20, rows.front());
    EXPECT_FLOAT_EQ (drawReadoutBox (s.canvas, 100, 250, area, "t", many).getY(), 0.0f) << "taller than the area";
    EXPECT_TRUE (drawReadoutBox (s.canvas, 100, 150, area, "t", {}).isEmpty());
}

TEST (Legends, ReadLeftToRightAgainstTheRightEdge)
{
    Sketch s;
    drawLegendRow (s.canvas, { 0, 0, 500, 20 }, { { palette::accent, "Response" }, { palette::pink, "Added" } });

    const auto* response = s.log.findText ("Response");
    const auto* added = s.log.findText ("Added");
    ASSERT_NE (response, nullptr);
    ASSERT_NE (added, nullptr);
    EXPECT_LT (response->box.getX(), added->box.getX());

    // Has to be the font the legend measures with. An entry is its text plus 18 px wide and the
    // text starts 14 px in, so the last entry ends exactly at the right edge.
    const auto font = VesperineFonts::shared()->font (10.5f, 500);
    EXPECT_FLOAT_EQ (added->box.getX(), 500.0f - (textWidth (font, "Added") + 18.0f) + 14.0f);
    EXPECT_FLOAT_EQ (added->box.getY(), 2.0f);
}

TEST (FrequencyAxis, DropsACrowdedLabelButKeepsItsLine)
{
    Sketch s;
    // 40 px from 20 Hz to 20 kHz: the labels cannot all fit.
    drawFrequencyAxis (s.canvas, { 10, 10, 40, 50 }, 20.0, 20000.0, frequencyAxisLabels(), { 10, 62, 40, 12 });

    // Grid lines are recognised by their 1 px width. All ten remain even though a decade has just
    // 13 px, while some labels give way.
    int lines = 0;
    for (const auto& f : s.log.fills)
        if (f.bounds.getWidth() == 1.0f)
            ++lines;

    EXPECT_EQ (lines, 10);
    EXPECT_LT (s.log.texts.size(), 10u);
    ASSERT_NE (s.log.findText ("20"), nullptr);
}

TEST (UnionOfBounds, IgnoresEmptyRectangles)
{
    const juce::Rectangle<float> a { 1, 2, 3, 4 }, b { 10, 10, 5, 5 };
    // An empty rectangle still has a position; joining it plainly would stretch the result to the
    // origin or to x = 50.
    EXPECT_EQ (unionOfBounds ({}, a), a);
    EXPECT_EQ (unionOfBounds (a, {}), a);
    EXPECT_EQ (unionOfBounds (a, { 50, 50, 0, 10 }), a);
    EXPECT_EQ (unionOfBounds (a, b), juce::Rectangle<float> (1, 2, 14, 13));
}

TEST (Grids, SpectrumAndMagnitudeLinesWithTheirLabels)
{
    Sketch s;
    const auto font = VesperineFonts::shared()->font (10.0f, 400);
    drawMagnitudeGrid (s.canvas, font, 50, 400, 12, -12, 6, buildCurvePath (100, 200, 12, 0));

    juce::StringArray labels;
    for (const auto& t : s.log.texts)
        labels.add (t.text);
    // Lines run from the top value down in steps of 6, so index 2 is the 0 line at y = 100.
    EXPECT_EQ (labels.joinIntoString (" "), "+12 +6 0 " + minus ("6 ") + minus ("12"));
    EXPECT_EQ (s.log.fills[2].colour, palette::outlineHover) << "the 0 line stands out";
    EXPECT_EQ (s.log.fills[2].bounds, juce::Rectangle<float> (50, 100, 400, 1));
    // The label is centred on its line at y = 0 and ends at x = 46, 4 px short of the plot.
    EXPECT_EQ (s.log.texts[0].box, juce::Rectangle<float> (12, -6, 34, 12));

    // Absurd ranges end: a bounded number of lines.
    s.log.clear();
    // At 1e30 a float step of 1 changes nothing, so a loop that just adds the step would never
    // finish. The log was cleared, so the limit covers these two calls together.
    drawMagnitudeGrid (s.canvas, font, 0, 100, 1.0e30f, -1.0e30f, 1.0f, buildCurvePath (100, 200, 12, 0));
    drawValueAxis (s.canvas, { 0, 0, 100, 100 }, -1.0e30f, 1.0e30f, 1.0f, 0);
    EXPECT_LE (s.log.fills.size(), 2000u);
}
