// The harmonics view (the distortion sweep over the test sine's spectrum) and
// the setting sweep view.

#include "MeasuredFixtures.h"

using namespace vesperine;
using namespace vesperine::view_test;

namespace
{
// U+00B7, a middle dot, with two spaces on either side, joins the parts of a caption. It goes
// through fromUTF8 because the literal holds bytes outside ASCII.
const juce::String dot = juce::String::fromUTF8 ("  \xc2\xb7  ");

/** The dashes of the test-frequency line: 1 px wide fills in the faint text colour. */
int testLineDashes (const DrawingLog& log)
{
    // Colour and width must both match, so a faint fill of another width does not count as a dash.
    int n = 0;
    for (const auto& f : log.fills)
        n += (f.colour == palette::textFaint && f.bounds.getWidth() == 1.0f) ? 1 : 0;
    return n;
}

// The pointers lead into log.fills, so the log must outlive them and stay unchanged; callers keep
// the rendered card in a local for that. They come in drawing order, which lets a test take
// dots[0] as the first sweep point. Width is compared exactly, so a dot must be drawn at precisely
// this diameter.
std::vector<const DrawingLog::Fill*> dotsIn (const DrawingLog& log, juce::Colour colour, float diameter)
{
    std::vector<const DrawingLog::Fill*> dots;
    for (const auto& f : log.fills)
        if (f.shape == DrawingLog::Fill::Shape::ellipse && f.colour == colour && f.bounds.getWidth() == diameter)
            dots.push_back (&f);
    return dots;
}

// The colour is compared with its alpha: a search for plain accent does not find the spectrum
// curve, which is accent at alpha 0xf2. As in dotsIn, the pointers are good only as long as the
// log is.
std::vector<const DrawingLog::Stroke*> strokesIn (const DrawingLog& log, juce::Colour colour)
{
    std::vector<const DrawingLog::Stroke*> found;
    for (const auto& s : log.strokes)
        if (s.colour == colour)
            found.push_back (&s);
    return found;
}

/** The 1 px columns in the grid colour that span the whole plot. */
std::vector<float> columnLines (const DrawingLog& log, juce::Rectangle<float> plot)
{
    // Holds left edges in drawing order, so a test can compare both the number of columns and
    // their exact places. Matching the plot's top and height keeps out columns that belong to the
    // other plot.
    std::vector<float> xs;
    for (const auto& f : log.fills)
        if (f.colour == palette::grid && f.bounds.getWidth() == 1.0f && f.bounds.getY() == plot.getY()
            && f.bounds.getHeight() == plot.getHeight())
            xs.push_back (f.bounds.getX());
    return xs;
}

// The log does not say which plot a label belongs to, so callers pick by position. In the
// harmonics view the upper plot writes eight labels first, and the lower plot's start at index 8.
// If the log runs out early the list is simply shorter, and the comparison then fails without
// reading past the end.
juce::StringArray gridLabels (const DrawingLog& log, int from, int count)
{
    const auto all = labelsJustified (log, juce::Justification::centredRight, 12.0f);
    juce::StringArray some;
    for (int i = from; i < from + count && i < all.size(); ++i)
        some.add (all[i]);
    return some;
}

// Takes zero or negative numbers: −35 is negated to 35 and put behind the views' own minus sign,
// while 0 stays bare. A positive value would end up with two signs.
juce::StringArray negatives (std::initializer_list<int> values)
{
    juce::StringArray labels;
    for (auto v : values)
        labels.add (v == 0 ? juce::String ("0") : minus (juce::String (-v).toRawUTF8()));
    return labels;
}
} // namespace

//==============================================================================
TEST (HarmonicsView, FreshRecordWaitsForTheBench)
{
    auto state = benchState (MeasurementView::harmonics, *freshRecord(), false);
    const auto rendered = renderCard (*state);
    const auto& log = rendered.log;

    EXPECT_NE (log.findText ("Swept, dB below a sine at " + minus ("12 dBFS") + dot + "waiting for the bench"), nullptr);
    EXPECT_EQ (gridLabels (log, 0, 8), negatives ({ 0, -20, -40, -60, -80, -100, -120, -140 }));
    for (auto* name : { "THD", "THD+N", "Aliasing" })
        EXPECT_NE (log.findText (name), nullptr) << name;
    // Before any point is measured there must be no stroke in the opaque accent; the dimmer
    // spectrum colour would not be caught here.
    EXPECT_TRUE (strokesIn (log, palette::accent).empty());
    EXPECT_EQ (testLineDashes (log), 0) << "no test-frequency line before the main pass";
    EXPECT_FALSE (state->distortionSweepPlotArea.isEmpty());
    // The plot must also be found by position while it is still empty, so its area has to be set
    // during painting even without data.
    EXPECT_EQ (plotAreaAt (*state, state->distortionSweepPlotArea.getCentre()), state->distortionSweepPlotArea);

    // Without data the lower plot keeps its caption, grid and no curve above the floor.
    EXPECT_NE (log.findText ("The test sine's spectrum, dBFS, at 1000 Hz, " + minus ("12 dBFS")), nullptr);
    // Skips the upper plot's eight labels. With no fine spectrum the lower axis runs from 0 to
    // −140 in four steps of 35.
    EXPECT_EQ (gridLabels (log, 8, 5), negatives ({ 0, -35, -70, -105, -140 }));
}

// A sweep shows its progress in the caption and one dot per finished point. The single-point row
// is the edge case, and the row with 43 of 43 checks that the progress text goes away once nothing
// is left to measure.
TEST (HarmonicsView, SweepGrowsPointByPoint)
{
    const struct
    {
        int done, planned;
        juce::String suffix;
        int dots;
    } table[] = {
        { 7, 43, dot + "sweeping, 7 of 43", 7 },
        { 1, 43, dot + "sweeping, 1 of 43", 1 },
        { 43, 43, "", 43 },
    };

    for (const auto& row : table)
    {
        auto record = measuredRecord();
        fillDistortionSweep (record->distortionSweep, row.done, row.planned);
        auto state = benchState (MeasurementView::harmonics, *record);
        const auto rendered = renderCard (*state);
        const auto& log = rendered.log;

        EXPECT_NE (log.findText ("Swept, dB below a sine at " + minus ("12 dBFS") + row.suffix), nullptr) << row.done;
        EXPECT_EQ (dotsIn (log, palette::accent, 5.0f).size(), (size_t) row.dots) << row.done;
        EXPECT_EQ (dotsIn (log, palette::pink, 5.0f).size(), (size_t) row.dots) << row.done;
        // A line needs two points. With 1 of 43 done the dotted curves already show a dot, but
        // this one has nothing to draw yet.
        EXPECT_EQ (strokesIn (log, palette::textSubtle).size(), row.done >= 2 ? 1u : 0u) << "THD+N has no dots";
        // A lower bound instead of an exact number, so the test does not depend on the plot's
        // height or the spacing of the dashes.
        EXPECT_GT (testLineDashes (log), 10) << "the test-frequency line after the main pass";
    }
}

TEST (HarmonicsView, ValuesBeyondTheAxisLieOnItsEdges)
{
    auto record = measuredRecord();
    fillDistortionSweep (record->distortionSweep, 2, 2);
    // The axis covers 0 to −140 dB, so −160 lies below it and +3 above it. Both points must still
    // be drawn, held to the nearest edge.
    record->distortionSweep.thdDb[0] = -160.0f;
    record->distortionSweep.thdDb[1] = 3.0f;
    auto state = benchState (MeasurementView::harmonics, *record);

    const auto rendered = renderCard (*state);
    const auto dots = dotsIn (rendered.log, palette::accent, 5.0f);
    // Must stop the test on failure, because the lines below index both dots.
    ASSERT_EQ (dots.size(), 2u);
    const auto plot = state->distortionSweepPlotArea;
    EXPECT_FLOAT_EQ (dots[0]->bounds.getCentreY(), plot.getBottom());
    EXPECT_FLOAT_EQ (dots[1]->bounds.getCentreY(), plot.getY());
    // The frequency axis is logarithmic from 20 Hz to 20 kHz, a ratio of 1000. A point at 200 Hz
    // would sit at ln 10 / ln 1000, one third of the width. The tolerance covers the difference
    // between this double arithmetic and the float bounds.
    EXPECT_NEAR (dots[1]->bounds.getCentreX(),
                 plot.getX() + std::log (record->distortionSweep.frequencyHz[1] / 20.0) / std::log (1000.0) * plot.getWidth(),
                 0.01);
}

TEST (HarmonicsView, RecordClaimingMorePointsThanItHolds)
{
    auto record = measuredRecord();
    fillDistortionSweep (record->distortionSweep, DistortionSweepResult::maxPoints, DistortionSweepResult::maxPoints);
    // Set after the fill, so the arrays hold maxPoints values while the counts claim 60. The view
    // must limit its loop by the array size, or it would read past the end. Since done equals
    // count, the caption carries no progress text.
    record->distortionSweep.count = 60;
    record->distortionSweep.done = 60;

    auto state = benchState (MeasurementView::harmonics, *record);
    const auto rendered = renderCard (*state);
    EXPECT_EQ (dotsIn (rendered.log, palette::accent, 5.0f).size(), (size_t) DistortionSweepResult::maxPoints);
    EXPECT_NE (rendered.log.findText ("Swept, dB below a sine at " + minus ("12 dBFS")), nullptr);
}

TEST (HarmonicsView, SinesCutIntoTheFloorAreNotDrawn)
{
    // A low-pass: the sines from point 30 up came out under the floor, and so
    // did point 10 (a notch); a mute: none came out.
    for (const bool mute : { false, true })
    {
        SCOPED_TRACE (mute ? "mute" : "low-pass");
        auto record = measuredRecord();
        fillDistortionSweep (record->distortionSweep, 43, 43);
        auto& sweep = record->distortionSweep;

        for (int k = 0; k < 43; ++k)
        {
            // The condition binds before the ?:, so it reads as (mute or 10 or 30 and up). The
            // low-pass case removes point 10 and points 30 to 42, 14 of 43, which leaves the 29
            // expected below.
            sweep.toneRemoved[k] = mute || k == 10 || k >= 30 ? 1 : 0;
            // A removed point gets a THD+N far above the axis top of 0 dB. Without the toneRemoved
            // check it would be drawn at the top edge like any other value beyond the axis.
            sweep.thdPlusNoiseDb[k] = sweep.toneRemoved[k] != 0 ? 41.8f : sweep.thdPlusNoiseDb[k];
        }

        // Nothing came out of the mute: the spectrum is named after the sine that went in.
        record->testFrequencyHz = 1000.0f;
        // The mute case has no valid fundamental in its snapshot, so the caption can take its 1000
        // Hz only from the record's test frequency.
        record->snapshot.harmonicsValid = mute ? 0 : 1;
        record->snapshot.fundamentalHz = mute ? 0.0f : 1000.0f;

        auto state = benchState (MeasurementView::harmonics, *record);
        const auto rendered = renderCard (*state);
        const auto& log = rendered.log;
        const auto drawn = mute ? 0u : 29u;

        EXPECT_EQ (dotsIn (log, palette::accent, 5.0f).size(), drawn);
        EXPECT_EQ (dotsIn (log, palette::pink, 5.0f).size(), drawn);
        // One stroke is expected although the notch at point 10 parts the kept points into 0 to 9
        // and 11 to 29: a gap must not add a second stroke.
        EXPECT_EQ (strokesIn (log, palette::textSubtle).size(), mute ? 0u : 1u);

        // Searches for part of the caption, which leaves the wording before and after the
        // frequency open.
        bool named = false;
        for (const auto& t : log.texts)
            named = named || t.text.contains ("spectrum, dBFS, at 1000 Hz");
        EXPECT_TRUE (named);
    }
}

TEST (HarmonicsView, LowerGridFollowsTheFineSpectrum)
{
    for (const bool bins : { false, true })
    {
        auto record = measuredRecord();
        fillTone (record->snapshot, 1000.0f, false);
        if (bins)
        {
            auto& fine = record->fineSpectrum;
            // Bins 5 Hz apart put the tone at bin 200, 200 × 5 = 1000 Hz, and reach 4096 × 5 =
            // 20480 Hz, past the top of the audible range. The rest lies at −150 dB, below the
            // coarse grid's floor of −140, so the grid has to go deeper to show it.
            fine.binWidthHz = 5.0f;
            fine.binCount = 4097;
            for (int i = 0; i < fine.binCount; ++i)
                fine.powerDb[i] = i == 200 ? -12.0f : -150.0f;
        }
        auto state = benchState (MeasurementView::harmonics, *record);
        const auto rendered = renderCard (*state);
        const auto& log = rendered.log;

        // With fine bins the axis runs to −180 in steps of 30, seven labels; without them it keeps
        // five labels down to −140.
        EXPECT_EQ (gridLabels (log, 8, bins ? 7 : 5),
                   bins ? negatives ({ 0, -30, -60, -90, -120, -150, -180 }) : negatives ({ 0, -35, -70, -105, -140 }))
            << bins;
        const auto curves = strokesIn (log, palette::accent.withAlpha ((juce::uint8) 0xf2));
        ASSERT_EQ (curves.size(), 1u);
        // The thickness tells which data drew the curve: 1.0 for the fine bins, 1.2 for the
        // snapshot's curve points.
        EXPECT_FLOAT_EQ (curves[0]->thickness, bins ? 1.0f : 1.2f);
        EXPECT_NE (log.findText ("The test sine's spectrum, dBFS, at 1000 Hz, " + minus ("12 dBFS")), nullptr);
    }
}

//==============================================================================
TEST (SettingSweepView, NoSettingChosen)
{
    auto record = measuredRecord();
    // Steps are planned but none is measured and no setting is named. The lower plot must still
    // lay out its three columns, and the upper one falls back to a range of ±6 dB.
    record->settingSweep.stepCount = 3;
    auto state = benchState (MeasurementView::settingSweep, *record);
    const auto rendered = renderCard (*state);
    const auto& log = rendered.log;

    EXPECT_NE (log.findText ("Choose a setting above to sweep it"), nullptr);
    EXPECT_NE (log.findText ("THD at 1.0 kHz and level change, at each step"), nullptr);
    EXPECT_EQ (columnLines (log, state->settingSweepLowerPlotArea).size(), 3u);
    EXPECT_EQ (gridLabels (log, 0, 5), juce::StringArray (juce::String ("+6"), juce::String ("+3"), juce::String ("0"), minus ("3"), minus ("6")));

    // The zoom gestures find the upper plot, not the lower one.
    EXPECT_EQ (plotAreaAt (*state, state->settingSweepPlotArea.getCentre()), state->settingSweepPlotArea);
    EXPECT_TRUE (plotAreaAt (*state, state->settingSweepLowerPlotArea.getCentre()).isEmpty());
}

TEST (SettingSweepView, TwoStepsFromVioletToAmber)
{
    auto record = measuredRecord();
    fillSettingSweep (record->settingSweep, 2, 2, "Drive");
    record->settingSweep.valueTexts[0] = "0.00";
    record->settingSweep.valueTexts[1] = "1.00";
    auto state = benchState (MeasurementView::settingSweep, *record);
    const auto rendered = renderCard (*state);
    const auto& log = rendered.log;

    EXPECT_NE (log.findText ("Response, dB, at each step of Drive"), nullptr);
    EXPECT_EQ (strokesIn (log, palette::violet).size(), 1u);
    // Other strokes may share the accent colour, so their number is left open and the first one is
    // checked as the last step's response.
    ASSERT_FALSE (strokesIn (log, palette::accent).empty());
    EXPECT_FLOAT_EQ (strokesIn (log, palette::accent)[0]->thickness, 1.4f);

    const auto lower = state->settingSweepLowerPlotArea;
    // Each step's column stands at the middle of its slot, (k + 0.5) / 2 of the width for two
    // steps, rounded to a whole pixel.
    EXPECT_EQ (columnLines (log, lower),
               (std::vector<float> { std::round (lower.getX() + 0.25f * lower.getWidth()),
                                     std::round (lower.getX() + 0.75f * lower.getWidth()) }));

    // The strip: first value, the gradient, last value, in that order from the left.
    const auto first = log.textsEqualTo ("0.00");
    const auto last = log.textsEqualTo ("1.00");
    ASSERT_FALSE (first.empty());
    ASSERT_FALSE (last.empty());
    EXPECT_EQ (first[0]->justification, juce::Justification::centredRight);
    const DrawingLog::Fill* strip = nullptr;
    // The gradient is recognised by its size, 40 by 4 px. If that size changes in the view, this
    // search finds nothing and the assertion below stops the test.
    for (const auto& f : log.fills)
        if (f.bounds.getWidth() == 40.0f && f.bounds.getHeight() == 4.0f)
            strip = &f;
    ASSERT_NE (strip, nullptr);
    EXPECT_LE (first[0]->box.getRight(), strip->bounds.getX());
    EXPECT_GE (last[0]->box.getX(), strip->bounds.getRight());
    EXPECT_FLOAT_EQ (last[0]->box.getRight(), state->settingSweepPlotArea.getRight());
}

TEST (SettingSweepView, PartialSweepKeepsItsColours)
{
    auto record = measuredRecord();
    // The planned count comes first here and the finished count second, the reverse of
    // fillDistortionSweep.
    fillSettingSweep (record->settingSweep, 17, 5);
    auto state = benchState (MeasurementView::settingSweep, *record);
    const auto rendered = renderCard (*state);
    const auto& log = rendered.log;

    EXPECT_NE (log.findText ("Response, dB, at each step of Low shelf" + dot + "measuring 5 of 17"), nullptr);
    // A step's colour depends on the 17 planned steps, not the 5 finished: step 4 is 4/16, a
    // quarter of the way to accent. Dividing by the finished steps would recolour earlier curves
    // whenever a new one arrived.
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ (strokesIn (log, palette::violet.interpolatedWith (palette::accent, (float) k / 16.0f)).size(), 1u) << k;

    EXPECT_NE (log.findText (palette::ellipsis), nullptr);
    // Columns stand for planned steps, dots for measured ones, so the layout does not shift while
    // the sweep runs.
    EXPECT_EQ (columnLines (log, state->settingSweepLowerPlotArea).size(), 17u);
    EXPECT_EQ (dotsIn (log, palette::blue, 5.0f).size(), 5u);
    EXPECT_EQ (dotsIn (log, palette::accent, 5.0f).size(), 5u);

    int stepLabels = 0;
    for (const auto& t : log.texts)
        stepLabels += (t.colour == palette::textDim && t.text.endsWith (" dB")) ? 1 : 0;
    EXPECT_EQ (stepLabels, 5);
}

TEST (SettingSweepView, RangesCaptionsAndCrowdedLabels)
{
    // The range needs headroom above the largest deviation. 5.0 leaves 1 dB under 6 and keeps it;
    // 5.1 leaves 0.9 and moves up to 12; 11.5 leaves 0.5 under 12 and moves up to 24.
    const struct
    {
        float largest;
        const char* top;
    } ranges[] = { { 5.0f, "+6" }, { 5.1f, "+12" }, { 11.5f, "+24" } };
    for (const auto& row : ranges)
    {
        auto record = measuredRecord();
        fillSettingSweep (record->settingSweep, 3, 3);
        // The extreme is a single negative point in the middle step, so the range must come from
        // magnitudes and look beyond the first and last step.
        for (int s = 0; s < 3; ++s)
            for (int j = 0; j < SettingSweepResult::numPoints; ++j)
                record->settingSweep.responseDb[s][j] = j == 50 && s == 1 ? -row.largest : 0.5f;
        auto state = benchState (MeasurementView::settingSweep, *record);
        EXPECT_EQ (gridLabels (renderCard (*state).log, 0, 1), juce::StringArray (row.top)) << row.largest;
    }

    const struct
    {
        float f;
        const char* caption;
    } captions[] = {
        { 1000.0f, "THD at 1.0 kHz and level change, at each step" },
        { 997.0f, "THD at 997 Hz and level change, at each step" },
    };
    for (const auto& row : captions)
    {
        auto record = measuredRecord();
        record->testFrequencyHz = row.f;
        auto state = benchState (MeasurementView::settingSweep, *record);
        EXPECT_NE (renderCard (*state).log.findText (row.caption), nullptr) << row.f;
    }

    // Labels wider than their columns: each one that would crowd the last drawn is left out.
    auto record = measuredRecord();
    fillSettingSweep (record->settingSweep, 17, 17);
    for (int s = 0; s < 17; ++s)
        record->settingSweep.valueTexts[s] = "Setting value " + juce::String (s);
    auto state = benchState (MeasurementView::settingSweep, *record);
    const auto rendered = renderCard (*state);

    // The strip writes value texts too; the colour condition narrows the list to the labels under
    // the steps.
    std::vector<const DrawingLog::Text*> labels;
    for (const auto& t : rendered.log.texts)
        if (t.text.startsWith ("Setting value ") && t.colour == palette::textDim)
            labels.push_back (&t);
    // Two labels are needed for the spacing loop to compare anything, and fewer than 17 proves
    // that some were left out.
    ASSERT_GE (labels.size(), 2u);
    EXPECT_LT (labels.size(), 17u);
    EXPECT_EQ (labels[0]->text, "Setting value 0");
    for (size_t k = 1; k < labels.size(); ++k)
        EXPECT_GE (labels[k]->box.getX(), labels[k - 1]->box.getRight() + 4.0f);
}
