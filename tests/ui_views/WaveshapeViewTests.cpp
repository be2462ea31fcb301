/*
 * These tests paint the waveshape view from made-up bench records and read the drawing log back,
 * checking the in-to-out transfer in the left panel and the waves over time in the right one. Each
 * starts from testSineThrough, directly or through halfGainRecord, changes the fields under test
 * and only then builds the view state. The helpers pick strokes by colour and thickness and count
 * path points as samples. Pointer tests render twice: first to learn where a panel lies, then with
 * the pointer placed inside it.
 */
#include "BenchViewFixtures.h"

using namespace vesperine;
using namespace vesperine::view_test;

namespace
{
// Ends in a single ellipsis character, U+2026, not three full stops; a search with plain dots
// would miss it.
const juce::String placeholder = juce::String::fromUTF8 ("Measuring the test sine\xe2\x80\xa6");

/** The pairs drawn: the faint raw path of the left panel. */
size_t rawPairsDrawn (const DrawingLog& log)
{
    // The low alpha and 1 px width separate this path from the output wave, which is opaque accent
    // at 1.6 px. No such stroke counts as 0 pairs.
    const auto raw = strokesIn (log, palette::accent.withAlpha ((juce::uint8) 0x47), 1.0f);
    return raw.empty() ? 0 : pathPoints (raw.front()->path).size();
}

/** The samples of the output wave drawn in the right panel. */
size_t windowDrawn (const DrawingLog& log)
{
    const auto out = strokesIn (log, palette::accent, 1.6f);
    return out.empty() ? 0 : pathPoints (out.front()->path).size();
}

/** The square of the left panel: the bounds of its diagonal. */
juce::Rectangle<float> square (const DrawingLog& log)
{
    // A corner-to-corner line has the square itself as its bounds. Without a diagonal the result
    // is an empty rectangle, useless for placing a pointer.
    const auto diagonal = strokesIn (log, palette::outlineHover, 1.0f);
    return diagonal.empty() ? juce::Rectangle<float>() : diagonal.front()->path.getBounds();
}

/** A record at full-scale range whose bins map in to out through a gain of 0.5,
    bins spanning inputs −0.8 to 0.8.
*/
std::unique_ptr<BenchResults> halfGainRecord()
{
    auto r = testSineThrough (0.5, 100.0);
    auto& s = r->snapshot;
    // Full scale makes the panel span inputs −1 to 1, wider than the bins. That leaves a strip on
    // both sides where the pointer is inside the square but beyond the data.
    s.waveScale = 1.0f;
    for (int b = 0; b < AnalysisSnapshot::numShapeBins; ++b)
    {
        s.shapeIn[b] = -0.8f + 1.6f * (float) b / (float) (AnalysisSnapshot::numShapeBins - 1);
        s.shapeOut[b] = 0.5f * s.shapeIn[b];
        s.shapeValid[b] = 1;
    }
    return r;
}
} // namespace

TEST (WaveshapeView, WaitsForSixteenPairsOfAMainPass)
{
    struct Case
    {
        int pairs;
        bool mainPass;
        bool drawn;
    };
    // 15 and 16 pairs sit on both sides of the threshold. The last case has plenty of pairs but
    // comes from a preliminary pass, which must keep the placeholder up.
    for (const auto c : { Case { 15, true, false }, Case { 16, true, true }, Case { 2048, false, false } })
    {
        SCOPED_TRACE (c.pairs);
        auto record = testSineThrough (1.0, 100.0);
        record->snapshot.waveCount = c.pairs;
        record->preliminary = c.mainPass ? 0 : 1;
        auto state = benchState (MeasurementView::waveshape, *record);
        const auto log = renderCard (*state).log;

        EXPECT_EQ (log.findText (placeholder) != nullptr, ! c.drawn);
        EXPECT_EQ (log.findText ("Out against in") != nullptr, c.drawn);
        EXPECT_EQ (rawPairsDrawn (log), c.drawn ? (size_t) c.pairs : 0u);
    }
}

TEST (WaveshapeView, WindowHoldsAboutThreeCycles)
{
    struct Case
    {
        float fundamental, testFrequency;
        int pairs;
        double sampleRate;
        size_t shown;
        const char* span;
    };
    // Three cycles of 1000 Hz at 48 kHz are 3 × 48000 / 1000 = 144 samples, 3.0 ms. The
    // fundamental wins over the test frequency unless it is 0. 5000 Hz would give 28.8 samples, so
    // the minimum of 64 applies; 40 pairs cap the window below that. A sample rate of 0 counts as
    // 48 kHz.
    const Case cases[] = {
        { 0.0f, 1000.0f, 2048, 48000.0, 144, "3.0 ms" },
        { 5000.0f, 1000.0f, 2048, 48000.0, 64, "1.3 ms" },
        { 10.0f, 1000.0f, 2048, 48000.0, 2048, "42.7 ms" }, // counts as 20 Hz: 7200 samples wanted
        { 1000.0f, 50.0f, 40, 48000.0, 40, "0.8 ms" },
        { 0.0f, 1000.0f, 2048, 0.0, 144, "3.0 ms" },
        { 0.0f, 1000.0f, 2048, 96000.0, 288, "3.0 ms" },
        { 0.0f, 1000.0f, 3000, 48000.0, 144, "3.0 ms" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.fundamental) + " Hz, " + juce::String (c.pairs) + " pairs");
        auto record = testSineThrough (1.0, 100.0);
        record->snapshot.fundamentalHz = c.fundamental;
        record->snapshot.waveCount = c.pairs;
        record->testFrequencyHz = c.testFrequency;
        auto state = benchState (MeasurementView::waveshape, *record);
        state->sampleRate = c.sampleRate;
        const auto log = renderCard (*state).log;

        EXPECT_EQ (windowDrawn (log), c.shown);
        EXPECT_NE (log.findText (c.span), nullptr);
        // The left panel draws the pairs regardless of the window, but a claimed count of 3000 is
        // held to 2048.
        EXPECT_EQ (rawPairsDrawn (log), (size_t) juce::jmin (c.pairs, 2048));
    }
}

TEST (WaveshapeView, ScaleLabelsAndTheWindowsLastSample)
{
    auto record = testSineThrough (1.0, 100.0);
    // 20 · log10(0.5) is about −6.02, hence the 6.0 in the labels, and the right panel's axis runs
    // from −0.50 to 0.50.
    record->snapshot.waveScale = 0.5f;
    record->snapshot.waveOut[2047] = 0.25f;
    auto state = benchState (MeasurementView::waveshape, *record);
    const auto log = renderCard (*state).log;

    EXPECT_NE (log.findText (minus ("6.0 dBFS in")), nullptr);
    EXPECT_NE (log.findText (minus ("6.0")), nullptr);
    EXPECT_EQ (axisLabelsAfter (log, "Over time"),
               (juce::StringArray { minus ("0.50"), minus ("0.25"), "0.00", "0.25", "0.50" }));

    // The newest pair ends the window at the right edge, a quarter of the way down.
    const auto inner = panelInners (log)[1];
    const auto points = pathPoints (strokesIn (log, palette::accent, 1.6f).front()->path);
    EXPECT_FLOAT_EQ (points.back().x, inner.getRight());
    // On an axis from 0.5 at the top to −0.5, the value 0.25 lies (0.5 − 0.25) / 1.0 = 0.25 of the
    // height down.
    EXPECT_FLOAT_EQ (points.back().y, inner.getY() + inner.getHeight() * 0.25f);

    // A range of almost nothing reads the floor.
    record->snapshot.waveScale = 1.0e-9f;
    takeBenchResults (*state, *record);
    EXPECT_NE (renderCard (*state).log.findText (minus ("100.0 dBFS in")), nullptr);
}

TEST (WaveshapeView, TransferReadoutBetweenTheBins)
{
    auto state = benchState (MeasurementView::waveshape, *halfGainRecord());
    const auto area = square (renderCard (*state).log);
    // Turns an input into an x position; correct only because the record's range is 1, so −1 and 1
    // fall on the square's edges.
    const auto xOf = [&] (float in) { return area.getCentreX() + in * area.getWidth() / 2.0f; };

    {
        // Input −0.5 gives −0.25 at half gain: levels of −6.0 and −12.0 dBFS and a gain of −6.02
        // dB. A level carries no sign, so the readout adds (neg.).
        const auto log = renderWithPointer (*state, { xOf (-0.5f), area.getCentreY() }).log;
        EXPECT_NE (log.findText ("In " + minus ("0.500")), nullptr);
        EXPECT_NE (log.findText (minus ("0.250")), nullptr);
        EXPECT_NE (log.findText (minus ("6.0 dBFS (neg.)")), nullptr);
        EXPECT_NE (log.findText (minus ("12.0 dBFS (neg.)")), nullptr);
        EXPECT_NE (log.findText (minus ("6.02 dB")), nullptr);
        const auto* line = hoverLine (log);
        ASSERT_NE (line, nullptr);
        EXPECT_FLOAT_EQ (line->bounds.getHeight(), area.getHeight());
    }
    {
        // An input of about 0.0000005: too little for a gain.
        const auto log = renderWithPointer (*state, { xOf (0.0000005f), area.getCentreY() }).log;
        EXPECT_NE (log.findText ("-"), nullptr);
    }
    {
        // Left of every valid bin: nothing.
        const auto log = renderWithPointer (*state, { xOf (-0.9f), area.getCentreY() }).log;
        // −0.9 is still inside the square, but the bins start at −0.8, so it is the lack of data
        // that keeps the readout away.
        EXPECT_EQ (hoverLine (log), nullptr);
        EXPECT_FALSE (readoutBoxDrawn (log));
    }
}

TEST (WaveshapeView, WaveReadoutAtTheNearestSample)
{
    auto record = testSineThrough (1.0, 100.0);
    // The window's 144 samples start at 2048 − 144, so this is its sample 48, 48 / 48000 = 1.00 ms
    // from the left edge.
    record->snapshot.waveIn[2048 - 144 + 48] = 0.12345f;
    record->snapshot.waveOut[2048 - 144 + 48] = -0.06789f;
    auto state = benchState (MeasurementView::waveshape, *record);
    const auto inner = panelInners (renderCard (*state).log)[1];

    // 144 samples have 143 gaps between them. At 48.3 the readout must snap to sample 48 and show
    // its stored values, not a blend with sample 49; the hover line snaps too.
    const auto x = inner.getX() + inner.getWidth() * 48.3f / 143.0f;
    const auto log = renderWithPointer (*state, { x, inner.getCentreY() }).log;

    EXPECT_NE (log.findText ("1.00 ms"), nullptr);
    EXPECT_NE (log.findText ("0.1235"), nullptr);
    EXPECT_NE (log.findText (minus ("0.0679")), nullptr);
    const auto* line = hoverLine (log);
    ASSERT_NE (line, nullptr);
    EXPECT_FLOAT_EQ (line->bounds.getX(), std::round (inner.getX() + inner.getWidth() * 48.0f / 143.0f));
}
