/*
 * Renders the levels view from made-up level maps and checks its two plots: the response at each
 * level above, the map of changes below. Each test builds a record, and renderLevels returns the
 * state together with the drawn card, because the checks need both the log and the plot areas and
 * band positions held in the state. Cells, curves and labels carry no names in the log, so the
 * helpers tell them apart by shape, place and stroke thickness; a change to those measures in the
 * view has to be followed here.
 */
#include "DynamicsFixtures.h"

#include "ui/controls/Palette.h"

using namespace vesperine;
using namespace vesperine::view_test;

namespace
{
const juce::String dot = juce::String::fromUTF8 ("  \xc2\xb7  ");

/** A map of bands done with every response at value(level k, band j). */
template <typename Value>
std::unique_ptr<BenchResults> mapRecord (int done, Value value)
{
    auto record = measuredRecord();
    auto& map = record->levelMap;
    fillLevelMapBands (map);
    map.done = done;
    // Every column gets a value, also those past done, so a view that ignored done would draw too
    // many cells and be caught.
    for (int k = 0; k < LevelMapResult::numLevels; ++k)
        for (int j = 0; j < LevelMapResult::maxColumns; ++j)
            map.gainDb[k][j] = value (k, j);
    return record;
}

struct Rendered
{
    std::unique_ptr<ViewState> state;
    RenderedCard card;
};

Rendered renderLevels (const BenchResults& record)
{
    Rendered r;
    r.state = benchState (MeasurementView::levels, record);
    r.card = renderCard (*r.state);
    return r;
}

/** The change map's cells: fills inside the lower plot below its caption row. */
std::vector<const DrawingLog::Fill*> cells (const Rendered& r)
{
    const auto area = r.state->levelMapChangeArea;
    std::vector<const DrawingLog::Fill*> found;
    // The 18 units skipped at the top are the caption row, and the size limits leave out hairlines
    // such as grid lines.
    for (const auto& f : r.card.log.fills)
        if (f.shape == DrawingLog::Fill::Shape::rectangle && f.bounds.getY() >= area.getY() + 18.0f
            && f.bounds.getWidth() > 1.0f && f.bounds.getHeight() > 1.0f && area.contains (f.bounds.getCentre()))
            found.push_back (&f);
    return found;
}

juce::StringArray upperLabels (const Rendered& r)
{
    juce::StringArray labels;
    const auto area = r.state->levelMapResponseArea;
    // Axis labels sit in boxes 34 wide that start 38 left of the plot, which leaves a gap of 4.
    // The test on the bottom edge keeps out the labels of the lower plot.
    for (const auto& t : r.card.log.texts)
        if (t.box.getX() == area.getX() - 38.0f && t.box.getWidth() == 34.0f && t.box.getY() < area.getBottom())
            labels.add (t.text);
    return labels;
}

int levelCurves (const DrawingLog& log)
{
    int count = 0;
    // The level curves are recognised by their two thicknesses; the threshold line, at 1.4, is not
    // counted.
    for (const auto& s : log.strokes)
        count += s.thickness == 1.3f || s.thickness == 1.8f ? 1 : 0;
    return count;
}
} // namespace

TEST (LevelsView, ProgressNote)
{
    struct Case
    {
        int done;
        bool mainPass;
        juce::String caption;
    };

    // The note depends on two things: whether all 31 bands are done, and whether the main pass is.
    // Until the main pass is done the map waits for it, so no count is shown.
    const Case cases[] = {
        { 12, true, "Response at each level, dB" + dot + "measuring 12 of 31" },
        { 12, false, "Response at each level, dB" + dot + "after the distortion sweep" + palette::ellipsis },
        { 31, true, "Response at each level, dB" },
    };

    for (const auto& c : cases)
    {
        auto record = measuredRecord();
        fillLevelMap (record->levelMap, c.done);
        record->measured = c.mainPass ? 1 : 0;
        const auto r = renderLevels (*record);
        EXPECT_NE (r.card.log.findText (c.caption), nullptr) << c.caption;
        // Nine levels for each finished band, 108 cells for 12 bands, whether or not the map is
        // still waiting.
        EXPECT_EQ (cells (r).size(), (size_t) (9 * c.done));
    }
}

TEST (LevelsView, UnityGainIsNeutralOnASixDbAxis)
{
    const auto r = renderLevels (*mapRecord (31, [] (int, int) { return 0.0f; }));

    const auto found = cells (r);
    ASSERT_EQ (found.size(), 9u * 31u);
    for (const auto* cell : found)
        EXPECT_EQ (cell->colour, palette::card);

    // All values are 0, yet the axis must not collapse: it keeps 6 dB, from −3 to +3.
    EXPECT_EQ (upperLabels (r), textList ({ minus ("3"), juce::String ("0"), juce::String ("+3") }));

    auto zeroLine = false;
    for (const auto& f : r.card.log.fills)
        zeroLine |= f.colour == palette::outlineHover && f.bounds.getHeight() == 1.0f
                 && f.bounds.getWidth() == r.state->levelMapResponseArea.getWidth();
    EXPECT_TRUE (zeroLine);

    // A threshold dot is an ellipse in the text colour; with no change at any level there is no
    // threshold to mark.
    for (const auto& f : r.card.log.fills)
        EXPECT_FALSE (f.shape == DrawingLog::Fill::Shape::ellipse && f.colour == palette::text);
}

TEST (LevelsView, NarrowResponsesAreRecentred)
{
    // 10.2 to 10.4 dB: 9 to 12 after rounding, re-centred to 8 to 14.
    const auto r = renderLevels (*mapRecord (31, [] (int k, int) { return 10.2f + 0.025f * (float) k; }));
    EXPECT_EQ (upperLabels (r), textList ({ "+9", "+12" }));

    const auto area = r.state->levelMapResponseArea;
    const auto* nine = r.card.log.findText ("+9");
    ASSERT_NE (nine, nullptr);
    const auto top = area.getY() + 18.0f, bottom = area.getBottom();
    // On an axis from 8 to 14, +9 lies (9 − 8) / 6 of the way up, measured below the caption row.
    EXPECT_NEAR (nine->box.getCentreY(), bottom - (bottom - top) / 6.0f, 0.01f);
}

TEST (LevelsView, CellAlphaFollowsTheChange)
{
    // Band 0: a 12 dB cut at 0 dBFS, a 0.25 dB lift at −24 dBFS.
    const auto r = renderLevels (*mapRecord (1, [] (int k, int) { return k == 8 ? -12.0f : (k == 4 ? 0.25f : 0.0f); }));

    const auto found = cells (r);
    ASSERT_EQ (found.size(), 9u);

    // Cells come level by level from −48 dBFS (lowest on the plot).
    EXPECT_EQ (found[8]->colour, palette::blue.withAlpha ((juce::uint8) 242));
    // A cut is blue and a lift yellow. Even a quarter of a dB gets an alpha of 50, so that a small
    // change still stands out from the plain card colour.
    EXPECT_EQ (found[4]->colour, palette::yellow.withAlpha ((juce::uint8) 50));
    EXPECT_EQ (found[0]->colour, palette::card);
    EXPECT_LT (found[8]->bounds.getY(), found[0]->bounds.getY());

    // The same band with its sine cut into the floor at some level: no change to colour.
    auto removed = mapRecord (1, [] (int k, int) { return k == 8 ? -12.0f : (k == 4 ? 0.25f : 0.0f); });
    removed->levelMap.toneRemoved[0] = 1;
    // The band's cells are left out altogether, not painted in the neutral colour as an unchanged
    // level is.
    EXPECT_TRUE (cells (renderLevels (*removed)).empty());
}

TEST (LevelsView, OneBandDrawsCellsAndADotButNoLines)
{
    auto record = measuredRecord();
    fillLevelMap (record->levelMap, 31);
    // Band 24 alone, moved to the front so that it is the one measured.
    auto& map = record->levelMap;
    map.done = 1;
    // Gains, threshold, its valid flag and the change at 0 dBFS have to move together, or the dot
    // would not match the cells.
    for (int k = 0; k < LevelMapResult::numLevels; ++k)
        map.gainDb[k][0] = map.gainDb[k][24];
    map.thresholdValid[0] = 1;
    map.thresholdDbfs[0] = map.thresholdDbfs[24];
    map.changeAt0dbfsDb[0] = map.changeAt0dbfsDb[24];

    const auto r = renderLevels (*record);
    EXPECT_EQ (cells (r).size(), 9u);
    // A line needs two bands, so neither the level curves nor the threshold line may be stroked.
    EXPECT_EQ (levelCurves (r.card.log), 0);

    int dots = 0;
    for (const auto& f : r.card.log.fills)
        dots += f.shape == DrawingLog::Fill::Shape::ellipse && f.colour == palette::text ? 1 : 0;
    EXPECT_EQ (dots, 1);
    for (const auto& s : r.card.log.strokes)
        EXPECT_NE (s.thickness, 1.4f);
}

TEST (LevelsView, BandPositionsAndThresholdLine)
{
    auto record = measuredRecord();
    fillLevelMap (record->levelMap, 31);
    const auto r = renderLevels (*record);

    // 20 Hz at the plot's left edge, 20 kHz at its right, ascending between.
    const auto area = r.state->levelMapResponseArea;
    EXPECT_NEAR (r.state->levelMapBandX[0], area.getX(), 0.01f);
    EXPECT_NEAR (r.state->levelMapBandX[30], area.getRight(), 0.01f);
    for (int j = 1; j < 31; ++j)
        EXPECT_GT (r.state->levelMapBandX[(size_t) j], r.state->levelMapBandX[(size_t) j - 1]);

    EXPECT_EQ (levelCurves (r.card.log), 9);

    // Bands 20 to 30 change: eleven dots joined in one line.
    int dots = 0;
    for (const auto& f : r.card.log.fills)
        dots += f.shape == DrawingLog::Fill::Shape::ellipse && f.colour == palette::text ? 1 : 0;
    // Both ends count: 30 − 20 + 1.
    EXPECT_EQ (dots, 11);

    const DrawingLog::Stroke* line = nullptr;
    for (const auto& s : r.card.log.strokes)
        if (s.thickness == 1.4f)
            line = &s;
    ASSERT_NE (line, nullptr);
    EXPECT_EQ (line->colour, palette::text);
    // The line starts and stops at the outermost dots and isn't carried on over the bands that
    // have no threshold.
    EXPECT_NEAR (line->path.getBounds().getX(), r.state->levelMapBandX[20], 0.01f);
    EXPECT_NEAR (line->path.getBounds().getRight(), r.state->levelMapBandX[30], 0.01f);
}
