/*
 * Checks the measurement card from the outside: its layout, title, subtitle, placeholders and the
 * points it draws. A test sets up a ViewState, feeds it a record through takeBenchResults or a
 * live snapshot through takeSnapshot, and renders it with renderCard. It then reads the recorded
 * texts, strokes and fills, or the plot areas that painting has written back into the state. View,
 * mode and data therefore have to be in place before the render.
 */
#include "ViewTestKit.h"

#include "ui/controls/Palette.h"

#include <limits>

using namespace vesperine;
using namespace vesperine::view_test;

namespace
{
const juce::String ellipsis = juce::String::fromUTF8 ("\xe2\x80\xa6");

// Takes in no record and leaves hasData as makeViewState set it; a test that needs results calls
// takeBenchResults itself.
std::unique_ptr<ViewState> benchState (MeasurementView view)
{
    auto state = makeViewState();
    state->onBench = true;
    state->view = view;
    return state;
}
} // namespace

TEST (Card, SplitsThePlotRowsAboveTheLabelRow)
{
    // The label row takes 14 of the 414 px. Of the other 400, the upper plot gets 42 % (168) or
    // half (200), then comes a gap of 8, and the lower plot gets the rest: 400 - 168 - 8 = 224 or
    // 400 - 200 - 8 = 192. A single plot has neither gap nor upper row and takes the full 400.
    const juce::Rectangle<float> content { 10, 20, 800, 414 }; // 400 px of plots
    const struct
    {
        bool single, halves;
        juce::Rectangle<float> upper, lower;
    } table[] = {
        { false, false, { 10, 20, 800, 168 }, { 10, 196, 800, 224 } },
        { false, true, { 10, 20, 800, 200 }, { 10, 228, 800, 192 } },
        { true, false, {}, { 10, 20, 800, 400 } },
    };

    for (const auto& row : table)
    {
        const auto [upper, lower] = splitPlotRows (content, row.single, row.halves);
        EXPECT_EQ (upper, row.upper) << row.single << row.halves;
        EXPECT_EQ (lower, row.lower) << row.single << row.halves;
    }

    // At 14 px the label row leaves nothing for plots, and at 3 px the remainder would be -11.
    // Heights have to stop at zero, since a negative one would give an inverted plot.
    for (auto height : { 14.0f, 3.0f, 0.0f })
    {
        const auto [upper, lower] = splitPlotRows ({ 0, 0, 500, height }, false, false);
        EXPECT_EQ (upper.getHeight(), 0.0f) << height;
        EXPECT_EQ (lower.getHeight(), 0.0f) << height;
    }
}

TEST (Card, ViewsTwoAndFiveSplitInHalvesTheOthersAt42)
{
    // Card 900 x 520 at (12, 12) on the bench: content y = 12 + 10 + 46 + 26 = 94,
    // height 520 - 20 - 46 - 26 - 34 = 394, so 380 px of plots.
    auto zero = benchState (MeasurementView::response);
    renderCard (*zero);
    // 42 % of 380 is 159.6, rounded to 160. Within its panel the plot leaves 42 px at the left and
    // 8 at the right, hence 50 off the width, and 6 above and below, hence 12 off the height.
    EXPECT_EQ (zero->responsePlotArea, juce::Rectangle<float> (22 + 42, 94 + 6, 900 - 20 - 50, 160 - 12));
    // The lower panel begins 8 px under the upper one, and its plot another 6 px further down: 94
    // + 160 + 8 + 6 = 268.
    EXPECT_FLOAT_EQ (zero->spectrumPlotArea.getY(), 94.0f + 160 + 8 + 6);

    auto two = benchState (MeasurementView::harmonics);
    renderCard (*two);
    // Half of 380 is 190, less the same 12 px of inset.
    EXPECT_FLOAT_EQ (two->distortionSweepPlotArea.getHeight(), 190.0f - 12);
    EXPECT_FLOAT_EQ (two->spectrumPlotArea.getY(), 94.0f + 190 + 8 + 6);
    EXPECT_TRUE (two->responsePlotArea.isEmpty());

    auto tiny = benchState (MeasurementView::response);
    // 140 - 20 - 46 - 26 - 34 = 14, just the label row. The inset of 12 px must not turn the empty
    // rows into negative heights.
    renderCard (*tiny, { 0, 0, 600, 140 }); // content 14 px high
    EXPECT_EQ (tiny->responsePlotArea.getHeight(), 0.0f);
    EXPECT_EQ (tiny->spectrumPlotArea.getHeight(), 0.0f);
}

TEST (Card, TitlesByModeAndView)
{
    // Indexed by the value of MeasurementView, so the order here has to follow the enumerators; a
    // new view needs its title in the same place and a higher bound in the loop.
    const char* const benchTitles[] = { "Frequency response", "Phase response", "Harmonics", "Sweep", "Dynamics",
                                        "Response by level", "Hammerstein model", "Reverb", "Performance",
                                        "Waveshape" };
    for (int v = 0; v < 10; ++v)
    {
        auto state = benchState ((MeasurementView) v);
        EXPECT_EQ (cardTitle (*state), benchTitles[v]) << v;

        const auto rendered = renderCard (*state);
        ASSERT_FALSE (rendered.log.texts.empty());
        EXPECT_EQ (rendered.log.findText (benchTitles[v])->font.getHeight(), 12.5f) << v;
    }

    auto live = makeViewState();
    EXPECT_EQ (cardTitle (*live), "Transfer function");
    live->snapshot.probeOn = 1;
    EXPECT_EQ (cardTitle (*live), "Output spectrum");
    // probeOn is still 1 here, so this also shows that soloWithoutPlugin takes precedence over the
    // probe.
    live->soloWithoutPlugin = true;
    EXPECT_EQ (cardTitle (*live), "Spectrum");
}

TEST (Card, PerViewSubtitles)
{
    // build fills in a fresh record for the row, and expected is the subtitle that record must
    // give. An empty expected string means the view has nothing to say, and the status text must
    // not step in for it.
    struct Case
    {
        const char* name;
        MeasurementView view;
        std::uint8_t dynamicsMode;
        std::function<void (BenchResults&)> build;
        juce::String expected;
    };

    // Marks the main pass as done. The row "quick pass only" sets preliminary as well, and then a
    // valid slope still gives no subtitle.
    const auto withMainPass = [] (BenchResults& r) { r.measured = 1; };
    // The ratio is 1 / slope: 1 / 0.5 gives 2.0:1. A slope of 0.05 would give 20:1, and there the
    // ratio is left out. In the waveshape rows waveScale is 1.15 times the peak, so 1.15 x 0.5
    // stands for a peak of 0.5, which is 20 log10 (0.5) = -6.0 dBFS. A scale of 1e-9 would come to
    // about -181 dBFS and is shown as -100.0. That row also leaves fundamentalHz unset, so the
    // frequency comes from testFrequencyHz.
    const Case table[] = {
        { "ramp, ratio", MeasurementView::dynamics, 1,
          [&] (BenchResults& r) { withMainPass (r); r.snapshot.levelSlopeValid = 1; r.snapshot.levelSlope = 0.5f; },
          "Slope 0.50 above -40 dBFS, a ratio of 2.0:1" },
        { "ramp, no ratio at 0.05", MeasurementView::dynamics, 1,
          [&] (BenchResults& r) { withMainPass (r); r.snapshot.levelSlopeValid = 1; r.snapshot.levelSlope = 0.05f; },
          "Slope 0.05 above -40 dBFS" },
        { "ramp, quick pass only", MeasurementView::dynamics, 1,
          [&] (BenchResults& r) { r.measured = 1; r.preliminary = 1; r.snapshot.levelSlopeValid = 1; }, "" },
        { "sweep view", MeasurementView::settingSweep, 0, withMainPass, "" },
        { "hammerstein, three items", MeasurementView::hammerstein, 0,
          [] (BenchResults& r) {
        auto& m = r.hammerstein;
        m.valid = 1;
        m.order = 7;
        // Index k holds harmonic k + 1, so -40.2 is H2 and -60.6 is H3, rounded to 40 and 61 in
        // the text. H5 at -70 is the third item, and H6 and H7 are dropped although they are
        // valid.
        const float levels[] = { 0, -40.2f, -60.6f, -20, -70, -75, -80 };
        for (int k = 0; k < 7; ++k)
        {
            m.curveDb[k][135] = levels[k];
            // H4 is the loudest of the harmonics at -20 dB, so it would show up in the text if its
            // validity were ignored.
            m.curveValid[k][135] = k != 3; // H4 not valid there
        }
         },
          "At 1 kHz: H2 " + minus ("40 dB, H3 ") + minus ("61 dB, H5 ") + minus ("70 dB against the fundamental") },
        { "hammerstein, nothing above -130", MeasurementView::hammerstein, 0,
          [] (BenchResults& r) { r.hammerstein.valid = 1; r.hammerstein.order = 3; },
          "No harmonics above -130 dB at 1 kHz" },
        { "hammerstein, not measured", MeasurementView::hammerstein, 0, withMainPass, "" },
        { "reverb with tail", MeasurementView::reverb, 0,
          [] (BenchResults& r) {
        auto& v = r.reverb;
        v.valid = v.hasTail = v.midValid = 1;
        v.rt60MidSeconds = 1.234f;
        v.edtMidSeconds = 0.9f;
        // Band 5 is the octave around 1 kHz. One accepted mid band is enough for the EDT to be
        // shown.
        v.edtValid[5] = 1;
        // Pre-delay is rounded to whole milliseconds (12.4 to 12) and C80 to one decimal (-1.26 to
        // -1.3).
        v.preDelayMs = 12.4f;
        v.c80Db = -1.26f;
         },
          "RT60 1.23 s, EDT 0.90 s at 500 Hz to 1 kHz, pre-delay 12 ms, C80 " + minus ("1.3 dB") },
               { "reverb, no mid band's EDT accepted", MeasurementView::reverb, 0, [] (BenchResults& r) {
                    auto& v = r.reverb;
                    v.valid = v.hasTail = v.midValid = 1;
                    v.rt60MidSeconds = 0.52f;
                    // Bands 3 and 6 are the octaves around 250 Hz and 2 kHz, on either side of the
                    // two mid bands. They must not make the mid EDT count as accepted, so a dash
                    // takes its place while RT60 is still shown.
                    v.edtValid[3] = v.edtValid[6] = 1; // accepted beside the mid bands only
                    v.preDelayMs = 3.0f;
                    v.c80Db = 4.0f;
                },
                 "RT60 0.52 s, EDT " + juce::String::fromUTF8 ("\xe2\x80\x94") + " at 500 Hz to 1 kHz, pre-delay 3 ms, C80 4.0 dB" },
               { "reverb, no mid values", MeasurementView::reverb, 0, [] (BenchResults& r) { r.reverb.valid = r.reverb.hasTail = 1; r.reverb.c80Db = 3.0f; }, "pre-delay 0 ms, C80 3.0 dB" }, { "reverb, no tail", MeasurementView::reverb, 0, [] (BenchResults& r) { r.reverb.valid = 1; }, "No reverb tail: the response is over within 50 ms" }, { "performance at 512", MeasurementView::performance, 0, [] (BenchResults& r) {
                                                                                                                                                                                                                                                                                           // The size 512 is looked up by its value: it sits at
                                                                                                                                                                                                                                                                                           // index 1 here, and the next row, which has 256
                                                                                                                                                                                                                                                                                           // alone, gives no subtitle. The time keeps three
                                                                                                                                                                                                                                                                                           // decimals (0.4567 to 0.457), and the share becomes
                                                                                                                                                                                                                                                                                           // a percentage with one (0.0428 to 4.3).
                                                                                                                                                                                                                                                                                           auto& p = r.performance;
                                                                                                                                                                                                                                                                                           p.valid = 1;
                                                                                                                                                                                                                                                                                           p.count = 2;
                                                                                                                                                                                                                                                                                           p.blockSize[0] = 256;
                                                                                                                                                                                                                                                                                           p.blockSize[1] = 512;
                                                                                                                                                                                                                                                                                           p.medianMs[1] = 0.4567f;
                                                                                                                                                                                                                                                                                           p.shareOfBlock[1] = 0.0428f;
                                                                                                                                                                                                                                                                                       },
                                                                                                                                                                                                                                                                                        "At 512 samples: 0.457 ms a block, 4.3% of its time" },
               { "performance without 512", MeasurementView::performance, 0, [] (BenchResults& r) { r.performance.valid = 1; r.performance.count = 1; r.performance.blockSize[0] = 256; }, "" }, { "waveshape", MeasurementView::waveshape, 0, [&] (BenchResults& r) { withMainPass (r); r.snapshot.fundamentalHz = 997.0f; r.snapshot.waveScale = 1.15f * 0.5f; }, "The test sine at 997 Hz, peaking at " + minus ("6.0 dBFS") }, { "waveshape, test frequency and silence", MeasurementView::waveshape, 0, [&] (BenchResults& r) { withMainPass (r); r.testFrequencyHz = 440.0f; r.snapshot.waveScale = 1e-9f; }, "The test sine at 440 Hz, peaking at " + minus ("100.0 dBFS") },
               };

    for (const auto& row : table)
    {
        auto state = benchState (row.view);
        state->dynamicsMode = row.dynamicsMode;
        // Set for every row, including those whose expected subtitle is empty, to prove that these
        // views do not fall back to the status.
        state->status = "This status must not show.";
        auto record = freshRecord();
        row.build (*record);
        // cardSubtitle reads the results held by the state, so the record has to be taken in
        // before it is called.
        takeBenchResults (*state, *record);

        EXPECT_EQ (cardSubtitle (*state, 900.0f), row.expected) << row.name;

        const auto rendered = renderCard (*state);
        EXPECT_EQ (rendered.log.findText (state->status), nullptr) << row.name;
    }
}

TEST (Card, SubtitleStartsAfterTheTitleRowControls)
{
    for (auto view : { MeasurementView::hammerstein, MeasurementView::dynamics })
    {
        auto state = benchState (view);
        // Both widths are set in both views, so the expected position holds only if the card
        // reserves room for the controls of the view it shows and ignores the other width.
        state->hammersteinBoxesWidth = 200.0f;
        state->dynamicsModeWidth = 150.0f;
        state->status = "Measured.";
        auto record = freshRecord();
        record->hammerstein.valid = 1;
        takeBenchResults (*state, *record);

        const auto rendered = renderCard (*state);
        // The wording comes from cardSubtitle itself, which leaves this test to depend on position
        // and style alone.
        const auto subtitle = cardSubtitle (*state, 900.0f);
        const auto* text = rendered.log.findText (subtitle);
        ASSERT_NE (text, nullptr) << (int) view;

        const auto title = cardTitle (*state);
        const auto tw = std::ceil (textWidth (state->fonts->font (12.5f, 600), title));
        // The width of the controls plus 12 px: 200 + 12 or 150 + 12.
        const auto reserve = view == MeasurementView::hammerstein ? 212.0f : 162.0f;
        // Card edge 12, padding 14, the title rounded up to whole pixels, the reserve and a final
        // gap of 12. The text is right-aligned, so the left edge of its box is what keeps a long
        // subtitle clear of the controls.
        EXPECT_FLOAT_EQ (text->box.getX(), 12.0f + 14.0f + tw + reserve + 12.0f) << (int) view;
        EXPECT_EQ (text->justification, juce::Justification::centredRight);
        EXPECT_EQ (text->colour, palette::textDim);
    }
}

TEST (Card, StatusLineKeepsWholeSentencesThatFit)
{
    const auto font = VesperineFonts::shared()->font (11.0f, 500);
    const juce::String first = "The plugin adds a gentle high shelf.";
    const juce::String second = "Its harmonics stay below the noise.";
    const auto status = first + " " + second;
    // Measures in the font handed to fitStatusLine, so the limits in the table follow the real
    // text widths. The extra pixel in them keeps rounding from deciding a case.
    const auto width = [&] (const juce::String& s) { return textWidth (font, s); };

    const struct
    {
        const char* name;
        float available;
        juce::String expected;
    } table[] = {
        { "everything fits", width (status) + 1, status },
        { "second does not fit", width (first + " " + ellipsis) + 1, first + " " + ellipsis },
        { "first too wide alone", 20.0f, first },
        { "no status", 300.0f, "" },
    };

    for (const auto& row : table)
        EXPECT_EQ (fitStatusLine (juce::String (row.name) == "no status" ? "" : status, row.available, font),
                   row.expected)
            << row.name;

    // The card measures against its width less the title.
    auto state = makeViewState();
    state->status = status;
    const auto titleWidth = textWidth (state->fonts->font (12.5f, 600), "Transfer function");
    // The card sets aside 40 px and the title's width. What remains here is room for the first
    // sentence with its ellipsis, plus one pixel, so the second sentence goes.
    EXPECT_EQ (cardSubtitle (*state, 40.0f + titleWidth + width (first + " " + ellipsis) + 1), first + " " + ellipsis);
}

TEST (Card, PlotAreaAtTakesTheResponsePlotFirstAndExcludesFarEdges)
{
    auto state = makeViewState();
    // The two areas overlap on purpose: the response plot spans x 10 to 110 and y 10 to 60, inside
    // a spectrum plot that reaches 210 both ways. A point in both shows which is asked first.
    state->responsePlotArea = { 10, 10, 100, 50 };
    state->spectrumPlotArea = { 10, 10, 200, 200 };
    state->settingSweepPlotArea = { 300, 0, 50, 50 };

    EXPECT_EQ (plotAreaAt (*state, { 20, 20 }), state->responsePlotArea);
    // x = 110 is the response plot's right edge and no longer belongs to it, so the spectrum plot
    // answers. y = 60 does the same at the bottom, while the near corner at (10, 10) is still
    // inside. With edges counted this way, two touching plots cannot both claim a point.
    EXPECT_EQ (plotAreaAt (*state, { 110, 20 }), state->spectrumPlotArea);
    EXPECT_EQ (plotAreaAt (*state, { 20, 60 }), state->spectrumPlotArea);
    EXPECT_EQ (plotAreaAt (*state, { 10, 10 }), state->responsePlotArea);
    // At the far edge of the spectrum plot no area is left, and the answer is an empty rectangle.
    EXPECT_TRUE (plotAreaAt (*state, { 210, 20 }).isEmpty());
    EXPECT_EQ (plotAreaAt (*state, { 300, 0 }), state->settingSweepPlotArea);

    // A paint clears what it does not draw: view 0, then view 7.
    auto bench = benchState (MeasurementView::response);
    renderCard (*bench);
    // Remembered before the second render, because that one empties the area it is taken from.
    const auto wasResponse = bench->responsePlotArea.getCentre();
    ASSERT_EQ (plotAreaAt (*bench, wasResponse), bench->responsePlotArea);
    // Planted by hand, so that the next paint has something to clear in these two places as well.
    bench->mostlyAddedAreas.push_back ({ 1, 1, 5, 5 });
    bench->stepPanels[1].area = { 1, 1, 5, 5 };

    bench->view = MeasurementView::reverb;
    renderCard (*bench);
    // A stale area would let the pointer hit a plot that is no longer on the card.
    EXPECT_TRUE (plotAreaAt (*bench, wasResponse).isEmpty());
    EXPECT_TRUE (bench->mostlyAddedAreas.empty());
    EXPECT_TRUE (bench->stepPanels[1].area.isEmpty());
}

TEST (Card, PlaceholdersOfThePerformanceAndRampViews)
{
    // No record is taken in, so the view has no timings and shows its placeholder.
    auto performance = benchState (MeasurementView::performance);
    EXPECT_NE (renderCard (*performance).log.findText ("Timing the plugin at each buffer size" + ellipsis), nullptr);

    auto ramp = benchState (MeasurementView::dynamics);
    ramp->dynamicsMode = 1;
    auto record = measuredRecord();
    // The record counts as measured, but a single level is too few for a ramp, so the placeholder
    // stays in place of a curve.
    record->snapshot.levelCount = 1;
    takeBenchResults (*ramp, *record);
    const auto rendered = renderCard (*ramp);
    const auto* text = rendered.log.findText ("Measuring the level ramp" + ellipsis);
    ASSERT_NE (text, nullptr);
    EXPECT_EQ (text->maxLines, 3);
    EXPECT_EQ (text->colour, palette::textMuted);
}

TEST (Card, ZoomNoteOnlyOffTheDefaultZoomOnTheFirstCaption)
{
    // 20.0 is the default lower limit and 20.6 is far enough from it to count as zoomed. The 20.5
    // below merely tells the two runs apart.
    for (auto fLow : { 20.0, 20.6 })
    {
        auto state = makeViewState();
        state->fLow = fLow;
        const auto rendered = renderCard (*state);

        // Counting over all texts proves that no second caption carries the note; the lookup that
        // follows proves it is the one of the response plot.
        int notes = 0;
        for (const auto& t : rendered.log.texts)
            notes += t.text.endsWith (zoomNote()) ? 1 : 0;

        EXPECT_EQ (notes, fLow > 20.5 ? 1 : 0) << fLow;
        if (fLow > 20.5)
        {
            EXPECT_NE (rendered.log.findText ("Response" + zoomNote()), nullptr);
        }
    }
}

TEST (Card, RecordsEnterBoundedAndSafe)
{
    // Each count is larger than the array it belongs to, for instance 3000 wave samples where
    // numWaveSamples is the limit. Drawing loops run up to these counts, so an unbounded one would
    // read past the end. The span and the two values that are not finite test the same entry point
    // for numbers that would spoil a scale or a path.
    auto record = freshRecord();
    record->distortionSweep.count = 60;
    record->distortionSweep.done = 60;
    record->performance.count = 20;
    record->snapshot.waveCount = 3000;
    record->fineSpectrum.binCount = 100000;
    record->fineSpectrum.binWidthHz = 2.9f;
    record->reverb.spanSeconds = 100.0f;
    record->snapshot.outputDb[100] = std::numeric_limits<float>::quiet_NaN();
    record->snapshot.residualDb[50] = std::numeric_limits<float>::infinity();
    record->measured = 1;

    auto state = benchState (MeasurementView::harmonics);
    state->hasData = true;
    takeBenchResults (*state, *record);
    // Copied from the results the state holds, not from record, so the renders below work on the
    // bounded values.
    state->snapshot = state->results->snapshot;

    const auto& r = *state->results;
    EXPECT_EQ (r.distortionSweep.count, DistortionSweepResult::maxPoints);
    EXPECT_EQ (r.performance.count, PerformanceResult::maxSizes);
    EXPECT_EQ (r.snapshot.waveCount, AnalysisSnapshot::numWaveSamples);
    EXPECT_EQ (r.fineSpectrum.binCount, FineSpectrum::maxBins);
    // The span is cut from 100 s to 20 s.
    EXPECT_FLOAT_EQ (r.reverb.spanSeconds, 20.0f);
    // A level that is not a number becomes -160 dB, a finite value that can be drawn.
    EXPECT_FLOAT_EQ (r.snapshot.outputDb[100], -160.0f);

    for (auto view : { MeasurementView::harmonics, MeasurementView::response, MeasurementView::performance })
    {
        state->view = view;
        const auto rendered = renderCard (*state);
        for (const auto& stroke : rendered.log.strokes)
        {
            const auto b = stroke.path.getBounds();
            EXPECT_TRUE (std::isfinite (b.getX()) && std::isfinite (b.getBottom())) << (int) view;
        }
    }

    AnalysisSnapshot live;
    live.waveCount = 5000;
    // Counts are bounded from below too: -3 becomes 0.
    live.levelCount = -3;
    takeSnapshot (*state, live);
    EXPECT_EQ (state->snapshot.waveCount, AnalysisSnapshot::numWaveSamples);
    EXPECT_EQ (state->snapshot.levelCount, 0);
}

TEST (Card, ALiveSnapshotHoldingNaNDrawsNoPointThatIsNotFinite)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    AnalysisSnapshot live;
    fillMusic (live);

    // Each group of four spoils other positions in each curve. Magnitude keeps points 1 and 3,
    // each standing alone between bad ones, while phase keeps 2 and 3 as a pair. The curves thus
    // have to stop and start again many times, and there is still something to draw.
    for (int i = 0; i < AnalysisSnapshot::numCurvePoints; i += 4)
    {
        live.magnitudeDb[i] = nan;
        live.phaseDeg[i] = -inf;
        live.phaseDeg[i + 1] = nan;
        live.magnitudeDb[i + 2] = inf;
        live.outputDb[i + 3] = nan;
        live.residualDb[i + 1] = -inf;
    }

    for (auto normalise : { false, true })
    {
        // A new state for each setting, so nothing from the first render carries over into the
        // second.
        auto state = makeViewState();
        state->hasData = true;
        state->normalise = normalise;
        takeSnapshot (*state, live);
        const auto rendered = renderCard (*state);
        // Without strokes the loop below would check nothing and the test would pass.
        ASSERT_FALSE (rendered.log.strokes.empty());

        for (const auto& stroke : rendered.log.strokes)
        {
            for (juce::Path::Iterator it (stroke.path); it.next();)
            {
                // A line uses x1 and y1 alone, and curves use the other coordinates too. The
                // iterator starts all six at zero, so testing them together is valid for each kind
                // of element.
                EXPECT_TRUE (std::isfinite (it.x1) && std::isfinite (it.y1) && std::isfinite (it.x2) && std::isfinite (it.y2)
                             && std::isfinite (it.x3) && std::isfinite (it.y3))
                    << "normalise " << normalise;
            }
        }

        for (const auto& fill : rendered.log.fills)
            EXPECT_TRUE (std::isfinite (fill.bounds.getX()) && std::isfinite (fill.bounds.getBottom())
                         && std::isfinite (fill.bounds.getRight()));
    }
}
