/*
 * Renders the reverb view from prepared records and checks its two panels, the energy curve over
 * time and the decay times by octave, through the texts, fills and strokes in the drawing log.
 * Panel rectangles come from a first render, with the energy panel at index 0 and the decay panel
 * at index 1. A second render with the pointer at a computed position then shows the read-out.
 * Cases where no decay was found or the response has no tail check that curves, panels or
 * read-outs stay away.
 */
#include "BenchViewFixtures.h"

using namespace vesperine;
using namespace vesperine::view_test;

namespace
{
// Must match the drawn caption exactly: it is also the mark after which the decay axis labels are
// collected from the log.
const juce::String decayCaption = "Decay time by octave, seconds";
const juce::String noTail = "No reverb tail: this plugin's response is over within 50 ms.";

/** The time labels under the energy plot: centred, 60 × 12. */
juce::StringArray timeLabels (const DrawingLog& log)
{
    // Box size and justification are the only things that set the time labels apart from the log's
    // other texts, so a change to the label box in the view has to be repeated here.
    juce::StringArray labels;
    for (const auto& t : log.texts)
        if (t.justification == juce::Justification::centred && t.box.getWidth() == 60.0f
            && t.box.getHeight() == 12.0f)
            labels.add (t.text);
    return labels;
}

/** Where a band's label is centred: the band's x. */
float bandX (const DrawingLog& log, const juce::String& label)
{
    // A label that was not drawn gives 0 and not a null access, and the check of the hover line
    // then fails on its own.
    const auto* text = log.findText (label);
    return text == nullptr ? 0.0f : text->box.getCentreX();
}
} // namespace

TEST (ReverbView, WaitsForTheImpulseResponseAloneAndSaysWhenItFoundNoDecay)
{
    // A silent plug-in's impulse response, once measured, is a finding: no
    // decay. Only a stage that has not run yet is waited for.
    const auto measuring = juce::String::fromUTF8 ("Measuring the impulse response\xe2\x80\xa6");
    const juce::String noDecay = "No decay found: the plugin's output stayed silent through the test sweep.";

    for (const auto measured : { false, true })
    {
        auto record = freshRecord();
        // Only this flag changes between the two passes. The pointer is put on the card both times
        // to show that neither message comes with panels or a hover line.
        record->reverb.measured = measured ? 1 : 0;
        auto state = benchState (MeasurementView::reverb, *record);
        const auto log = renderWithPointer (*state, { 400, 300 }).log;

        EXPECT_EQ (log.findText (measuring) != nullptr, ! measured);
        EXPECT_EQ (log.findText (noDecay) != nullptr, measured);
        // The subtitle stays empty while the stage is awaited, so it never announces a finding too
        // early.
        EXPECT_EQ (cardSubtitle (*state, 800.0f), measured ? "No decay found: the output stayed silent" : "");
        EXPECT_TRUE (panelInners (log).empty()) << measured;
        EXPECT_EQ (hoverLine (log), nullptr) << measured;
    }
}

// Checks that the time step is the smallest round one, from steps of 1, 2 and 5 times a power of
// ten, that needs no more than eight steps.
TEST (ReverbView, TimeStepKeepsAtMostEightStepsAcrossTheSpan)
{
    struct Case
    {
        float span;
        juce::StringArray labels;
    };
    const Case cases[] = {
        { 0.1f, { "0 ms", "20 ms", "40 ms", "60 ms", "80 ms", "100 ms" } },
        { 1.5f, { "0.0 s", "0.2 s", "0.4 s", "0.6 s", "0.8 s", "1.0 s", "1.2 s", "1.4 s" } },
        { 20.0f, { "0 s", "5 s", "10 s", "15 s", "20 s" } },
        // Outside what the bench reports: the copy holds it to 20 s.
        { 300.0f, { "0 s", "5 s", "10 s", "15 s", "20 s" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.span);
        auto record = plateReverb();
        record->reverb.spanSeconds = c.span;
        auto state = benchState (MeasurementView::reverb, *record);
        EXPECT_EQ (timeLabels (renderCard (*state).log), c.labels);
    }
}

// Checks that the decay axis looks at both kinds of time in all bands, and skips those marked
// invalid.
TEST (ReverbView, DecayAxisFitsTheLargestValidTime)
{
    struct Case
    {
        float rt60, edt;
        bool valid;
        juce::StringArray labels;
    };
    const Case cases[] = {
        { 2.0f, 1.0f, true, { "0", "1", "2", "3" } },
        { 0.3f, 0.6f, true, { "0.0", "0.2", "0.4", "0.6", "0.8" } },
        { 9.0f, 9.0f, false, { "0.00", "0.02", "0.04", "0.06" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rt60);
        auto record = plateReverb();
        auto& v = record->reverb;
        for (int b = 0; b < ReverbResult::numBands; ++b)
        {
            // The other bands get half the value, so an axis that looked at the first band only,
            // or at one of the two arrays only, would come out too short.
            v.rt60Seconds[b] = c.rt60 * 0.5f;
            v.edtSeconds[b] = c.edt * 0.5f;
            v.rt60Valid[b] = v.edtValid[b] = c.valid ? 1 : 0;
        }
        // The two peaks sit in different bands, and the validity set in the loop covers them as
        // well.
        v.rt60Seconds[4] = c.rt60;
        v.edtSeconds[7] = c.edt;

        auto state = benchState (MeasurementView::reverb, *record);
        EXPECT_EQ (axisLabelsAfter (renderCard (*state).log, decayCaption), c.labels);
    }
}

// Checks the octave labels, the dots of both curves, and the read-out that snaps to the nearest
// band.
TEST (ReverbView, BandsAndTheirReadout)
{
    auto state = benchState (MeasurementView::reverb, *plateReverb());
    const auto log = renderCard (*state).log;

    for (auto* label : { "31.5", "63", "125", "500", "1k", "2k", "16k" })
        EXPECT_NE (log.findText (label), nullptr) << label;

    // Band 0 has no EDT: a dot on the RT60 curve only.
    const auto dots = [&] (juce::Colour colour) {
        int count = 0;
        for (const auto* f : fillsIn (log, colour))
            count += f->shape == DrawingLog::Fill::Shape::ellipse && f->bounds.getWidth() == 6.0f ? 1 : 0;
        return count;
    };
    EXPECT_EQ (dots (palette::accent), 10);
    EXPECT_EQ (dots (palette::blue), 9);

    const auto lower = panelInners (log)[1];
    struct Case
    {
        const char* label;
        const char* title;
        const char* rt60;
        juce::String edt;
    };
    const Case cases[] = {
        { "31.5", "31.5 Hz octave", "2.600 s", juce::String::fromUTF8 ("\xe2\x80\x94") },
        { "63", "63.0 Hz octave", "2.400 s", "2.040 s" },
        { "1k", "1.01 kHz octave", "1.900 s", "1.615 s" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto x = bandX (log, c.label);
        // A few pixels off still finds the nearest band.
        const auto hovered = renderWithPointer (*state, { x + 3.0f, lower.getCentreY() }).log;
        const auto* line = hoverLine (hovered);
        ASSERT_NE (line, nullptr);
        // The line stands at the band's own x, rounded to a whole pixel, and not at the pointer 3
        // px to the right of it.
        EXPECT_FLOAT_EQ (line->bounds.getX(), std::round (x));
        EXPECT_FLOAT_EQ (line->bounds.getHeight(), lower.getHeight());
        EXPECT_NE (hovered.findText (c.title), nullptr);
        EXPECT_NE (hovered.findText (c.rt60), nullptr);
        EXPECT_NE (hovered.findText (c.edt), nullptr);
    }

    // On the right edge of the inner rectangle: no read-out.
    const auto edge = renderWithPointer (*state, { lower.getRight(), lower.getCentreY() }).log;
    EXPECT_EQ (hoverLine (edge), nullptr);
}

// A level below the axis is drawn at the bottom edge, but the read-out must still quote the
// measured number.
TEST (ReverbView, EnergyReadoutQuotesWhatTheEdgeHides)
{
    auto record = plateReverb();
    // A span of 0.6 s makes 600 points of 1 ms each, so point 300 covers the time from 300 to 301
    // ms.
    record->reverb.spanSeconds = 0.6f;
    record->reverb.energyDb[300] = -120.0f;
    record->reverb.decayDb[300] = -45.0f;
    auto state = benchState (MeasurementView::reverb, *record);
    const auto upper = panelInners (renderCard (*state).log)[0];

    // 300.2 lies inside point 300 but off its middle, so the check below can tell a line that
    // snaps to the middle at 300.5 from one that follows the pointer. The time reads 301 ms, which
    // is 300.5 rounded up.
    const auto x = upper.getX() + upper.getWidth() * 300.2f / 600.0f;
    const auto log = renderWithPointer (*state, { x, upper.getCentreY() }).log;

    const auto* line = hoverLine (log);
    ASSERT_NE (line, nullptr);
    EXPECT_FLOAT_EQ (line->bounds.getX(), std::round (upper.getX() + upper.getWidth() * 300.5f / 600.0f));
    EXPECT_NE (log.findText ("301 ms"), nullptr);
    EXPECT_NE (log.findText (minus ("120.0 dB")), nullptr);
    EXPECT_NE (log.findText (minus ("45.0 dB")), nullptr);

    // The energy marker sits on the bottom edge, the decay marker half-way down.
    std::vector<const DrawingLog::Fill*> markers;
    // Markers are found by their fill in the plot colour. The energy marker is drawn before the
    // decay marker, and the indices below depend on that.
    for (const auto* f : fillsIn (log, palette::plot))
        if (f->shape == DrawingLog::Fill::Shape::ellipse)
            markers.push_back (f);
    ASSERT_EQ (markers.size(), 2u);
    EXPECT_FLOAT_EQ (markers[0]->bounds.getCentreY(), upper.getBottom());
    EXPECT_FLOAT_EQ (markers[1]->bounds.getCentreY(), upper.getCentreY());
}

TEST (ReverbView, NoTailSaysSoAndDrawsNoDecayCurves)
{
    auto state = benchState (MeasurementView::reverb, *dryImpulse());
    // The pointer goes to the middle of the energy panel, where a response with a tail would give
    // a read-out, so its absence means something.
    const auto upper = panelInners (renderCard (*state).log)[0];
    const auto log = renderWithPointer (*state, upper.getCentre()).log;

    EXPECT_NE (log.findText (noTail), nullptr);
    EXPECT_EQ (log.findText ("RT60"), nullptr);
    EXPECT_EQ (log.findText ("EDT"), nullptr);
    // Curves are strokes of 1.6 px, so thinner lines in the same colours would not count.
    EXPECT_TRUE (strokesIn (log, palette::accent, 1.6f).empty());
    EXPECT_TRUE (strokesIn (log, palette::blue, 1.6f).empty());
    EXPECT_EQ (hoverLine (log), nullptr);
    EXPECT_FALSE (readoutBoxDrawn (log));

    // The energy plot still shows the short response.
    EXPECT_NE (log.findText ("Energy"), nullptr);
    EXPECT_EQ (strokesIn (log, palette::text, 1.6f).size(), 1u);
}
