/*
 * Renders the measurement card into a drawing log and an image, then checks the response and
 * harmonics views by searching that log for texts, strokes and fills with a known colour, size or
 * justification. A test builds a record, fills its curves, turns it into a view state and renders
 * that. Rendering also writes results back into the state, such as the plot areas, the areas of
 * mostly added runs and the automatic decibel range. Pointer tests therefore render twice: once to
 * learn the plot areas and once with the pointer inside one. Records and stored curves are local
 * to a test and outlive the renders that use them.
 */
#include "MeasuredFixtures.h"

#include "ui/views/ViewPainters.h"

using namespace vesperine;
using namespace vesperine::view_test;

namespace
{
/** The first count grid labels of the card: the upper plot's, drawn first. */
juce::StringArray firstGridLabels (const DrawingLog& log, int count)
{
    // The lower plot's value labels have the same justification and size, so only drawing order
    // tells the two axes apart. If the upper axis has fewer labels than count, labels of the lower
    // one slip in and the comparison fails.
    auto labels = labelsJustified (log, juce::Justification::centredRight, 12.0f);
    labels.removeRange (count, labels.size());
    return labels;
}

// Turns plain table entries into the texts the card draws: a leading hyphen is cut off and the
// rest goes through minus(), so "-12" becomes minus ("12"), while "+12" and "0" stay as they are.
juce::StringArray signedLabels (std::initializer_list<const char*> values)
{
    juce::StringArray labels;
    for (auto* v : values)
        labels.add (v[0] == '-' ? minus (v + 1) : juce::String (v));
    return labels;
}

// Colours must match exactly, alpha included, so a caller looking for a translucent line has to
// pass the colour with that line's alpha.
int countStrokes (const DrawingLog& log, juce::Colour colour)
{
    int n = 0;
    for (const auto& s : log.strokes)
        n += s.colour == colour ? 1 : 0;
    return n;
}

/** The pointer over the plot at a frequency, at its vertical middle. */
void pointAt (ViewState& state, double frequency, juce::Rectangle<float> plot)
{
    state.pointerOverEditor = true;
    // Frequency maps to x on a logarithmic scale: fLow is the left edge and fHigh the right. With
    // 20 Hz to 20 kHz, 1000 Hz gives log 50 / log 1000 = 0.566 of the width. The plot must come
    // from a render with the same frequency range, or the pointer lands on another frequency.
    state.pointer = { plot.getX() + (float) (std::log (frequency / state.fLow) / std::log (state.fHigh / state.fLow)) * plot.getWidth(),
                      plot.getCentreY() };
}

/** Renders once to learn where the plots lie, then again with the pointer over one. */
RenderedCard renderWithPointer (ViewState& state, double frequency, bool overSpectrum = false)
{
    // This render is only for the plot areas it stores in the state; before it there is no current
    // rectangle to point into. The pointer stays set afterwards, so later renders of the same
    // state still have it.
    renderCard (state);
    pointAt (state, frequency, overSpectrum ? state.spectrumPlotArea : state.responsePlotArea);
    return renderCard (state);
}

/** The read-out box's title, its row names and values, in drawing order. */
struct Readout
{
    juce::String title;
    // The two lists are matched by index alone: values[0] belongs to names[0] only while no
    // earlier row lacks a value.
    juce::StringArray names, values;
};

// Sorts the log's texts into the box's parts by colour, since the log has no notion of a box. With
// no read-out drawn, title and names stay empty.
Readout readoutOf (const DrawingLog& log)
{
    Readout r;
    for (const auto& t : log.texts)
    {
        // The title and name colours are enough on their own, but plain text colour also serves
        // other labels, so a value must be right-justified as well.
        if (t.colour == palette::tipText)
            r.title = t.text;
        else if (t.colour == palette::tipTextSoft)
            r.names.add (t.text);
        else if (t.colour == palette::text && t.justification == juce::Justification::centredRight)
            r.values.add (t.text);
    }
    return r;
}

/** The vertical line of the read-out: a 1 px column at alpha 0x59. */
const DrawingLog::Fill* readoutLine (const DrawingLog& log)
{
    for (const auto& f : log.fills)
        if (f.colour == palette::textMuted.withAlpha ((juce::uint8) 0x59) && f.bounds.getWidth() == 1.0f)
            return &f;
    return nullptr;
}
} // namespace

// Checks which round half-range and label step the upper axis picks from the data, a fixed zoom or
// the phase.
TEST (ResponseView, ValueAxisFollowsTheCurveAndTheZoom)
{
    // A span of 0 leaves the range to the curve: flat gives 6, a 10 dB peak gives 12, and a 30 dB
    // dip gives 24, so the dip runs off the plot. A non-zero span wins over the curve, as the 10
    // dB peak at span 3 shows. Phase rows ignore the span: 40 degrees fits 45, 60 needs 90 and 100
    // needs 180, whether the span is 3 or 48.
    const struct
    {
        const char* name;
        MeasurementView view;
        float peak; // added at point 100
        float dbSpan;
        std::initializer_list<const char*> labels;
    } table[] = {
        { "flat", MeasurementView::response, 0.0f, 0.0f, { "+6", "+3", "0", "-3", "-6" } },
        { "10 dB peak", MeasurementView::response, 10.0f, 0.0f, { "+12", "+6", "0", "-6", "-12" } },
        { "30 dB dip", MeasurementView::response, -30.0f, 0.0f, { "+24", "+12", "0", "-12", "-24" } },
        { "span 3", MeasurementView::response, 10.0f, 3.0f, { "+3", "+2", "+1", "0", "-1", "-2", "-3" } },
        { "span 48", MeasurementView::response, 0.0f, 48.0f, { "+48", "+24", "0", "-24", "-48" } },
        { "phase 40", MeasurementView::phase, 40.0f, 3.0f, { "+45", "+30", "+15", "0", "-15", "-30", "-45" } },
        { "phase 60", MeasurementView::phase, -60.0f, 3.0f, { "+90", "+60", "+30", "0", "-30", "-60", "-90" } },
        { "phase 100", MeasurementView::phase, 100.0f, 48.0f, { "+180", "+120", "+60", "0", "-60", "-120", "-180" } },
    };

    for (const auto& row : table)
    {
        auto record = measuredRecord();
        fillFlat (record->snapshot);
        // One point is enough to drive the range, and both curves get the same value, so one table
        // column serves the response and the phase rows.
        record->snapshot.magnitudeDb[100] = row.peak;
        record->snapshot.phaseDeg[100] = row.peak;
        auto state = benchState (row.view, *record);
        state->dbSpan = row.dbSpan;
        // Phase labels must stay centred on 0 even with a decibel offset of 7 left in the state.
        state->dbOffset = row.view == MeasurementView::phase ? 7.0f : 0.0f;

        const auto rendered = renderCard (*state);
        const auto expected = signedLabels (row.labels);
        // Only as many labels as the row lists are compared. A wider or narrower axis still fails,
        // because its top label differs.
        EXPECT_EQ (firstGridLabels (rendered.log, expected.size()), expected) << row.name;
    }

    // The automatic half-range is left for the zoom gestures.
    auto record = measuredRecord();
    fillFlat (record->snapshot, 10.0f);
    auto state = benchState (MeasurementView::response, *record);
    // The fixed zoom of 3 is what gets drawn, yet the render must still work out the range that
    // suits a 10 dB curve, which is 12.
    state->dbSpan = 3.0f;
    renderCard (*state);
    EXPECT_FLOAT_EQ (state->autoDbSpan, 12.0f);
}

// Pins down how a curve's reference level is found: the median of the valid points around 1 kHz,
// in a window that grows until it holds three of them and gives up at 48 points to either side.
TEST (ResponseView, LevelNear1kHzWidensItsWindowToThreePoints)
{
    float values[numCurvePoints] {};
    std::uint8_t valid[numCurvePoints] {};

    // Only two valid points lie close by, so the window has to grow as far as point 170. The three
    // values sort to 1, 3, 5 and the middle one is 3; an average would give 3 too, but the next
    // case tells them apart.
    values[140] = 5.0f;
    values[141] = 1.0f;
    values[170] = 3.0f;
    valid[140] = valid[141] = valid[170] = 1;
    EXPECT_FLOAT_EQ (levelNear1kHz (values, valid), 3.0f);

    // Four points in the narrowest window: the upper median of them.
    for (int i : { 132, 133, 136, 137 })
    {
        // Points 132, 133, 136 and 137 get 2, 3, 6 and 7, and the upper of the two middle values
        // is 6. Points 140 and 141 are still valid but must stay outside: with them the sorted
        // list is 1, 2, 3, 5, 6, 7 and the result would be 5.
        values[i] = (float) (i - 130);
        valid[i] = 1;
    }
    EXPECT_FLOAT_EQ (levelNear1kHz (values, valid), 6.0f);

    // Two points within 48 of 1 kHz and one beyond: no level.
    std::uint8_t sparse[numCurvePoints] {};
    // 1 kHz falls on point 135, so the widest window ends at 183 and point 184 is the first one
    // left out. Two points are too few, and the level falls back to 0, which shifts nothing.
    sparse[140] = sparse[141] = sparse[184] = 1;
    EXPECT_FLOAT_EQ (levelNear1kHz (values, sparse), 0.0f);

    // The window stops at the last point.
    float high[numCurvePoints] {};
    std::uint8_t highValid[numCurvePoints] {};
    // Plenty of valid points, but the nearest is 65 away from 1 kHz, so the answer is 0 and not
    // their common 9.
    for (int i = 200; i < numCurvePoints; ++i)
    {
        high[i] = 9.0f;
        highValid[i] = 1;
    }
    EXPECT_FLOAT_EQ (levelNear1kHz (high, highValid), 0.0f);
}

// Gives the measured and the stored curve different levels, 4 and -2 dB, and reads both back at 1
// kHz. One shared shift taken from the measured curve would leave the stored one at -6 dB.
TEST (ResponseView, NormaliseShiftsEachCurveByItsOwnLevelButNotThePhase)
{
    auto record = measuredRecord();
    fillFlat (record->snapshot, 4.0f, 30.0f);
    auto stored = storedShelf ("Kept", palette::green, 0.0f, -2.0f);
    // The stored phase gets a value of its own, so the phase pass can tell an unshifted -2 degrees
    // from one moved by a level.
    stored.phaseDeg.fill (-2.0f);

    for (const auto view : { MeasurementView::response, MeasurementView::phase })
    {
        auto state = benchState (view, *record);
        state->normalise = true;
        state->storedCurves = { &stored };

        const auto readout = readoutOf (renderWithPointer (*state, 1000.0).log);
        // Stops here on a wrong row count, since the checks below index into the lists. The four
        // rows are the measured curve, the stored one, and the output and added levels.
        ASSERT_EQ (readout.names.size(), 4) << (int) view;
        EXPECT_EQ (readout.names[1], "Kept");

        if (view == MeasurementView::response)
        {
            EXPECT_EQ (readout.values[0], "+0.00 dB");
            EXPECT_EQ (readout.values[1], "+0.00 dB");
        }
        else
        {
            // With normalise still on, both phases must read exactly as they were filled in.
            EXPECT_EQ (readout.values[0], juce::String::fromUTF8 ("+30\xc2\xb0"));
            EXPECT_EQ (readout.values[1], minus ("2") + juce::String::fromUTF8 ("\xc2\xb0"));
        }
    }
}

// Checks that each band of the fit gets a marker, that its label sits on the side away from the
// curve's bend, and that a label which would overlap another is left out while its marker stays.
TEST (ResponseView, EqFitBandLabelsAndMarkers)
{
    auto record = measuredRecord();
    // The curve comes from the fit without the extra band, which is added to the state's copy
    // only. That band tests label placement, not how well the curve is matched.
    fillFromFit (record->snapshot, gentleEqFit());

    auto fit = gentleEqFit();
    fit.bands.push_back ({ EqBand::bell, 2600.0f, 1.0f, 4.0f }); // its label would overlap the −2.0 bell's

    auto state = benchState (MeasurementView::response, *record);
    state->eqFit = fit;
    state->showEqFit = true;
    const auto rendered = renderCard (*state);
    const auto& log = rendered.log;

    const auto markerRing = palette::text.withAlpha ((juce::uint8) 0xbf);
    EXPECT_EQ (countStrokes (log, markerRing), 4) << "every band keeps its marker";

    // Strokes are logged in drawing order and markers are drawn in band order, so markerY[2] is
    // the height of band 2.
    std::vector<float> markerY;
    for (const auto& s : log.strokes)
        if (s.colour == markerRing)
            markerY.push_back (s.path.getBounds().getCentreY());

    const struct
    {
        const char* label;
        int band;
        bool above;
    } labels[] = {
        { "HP", 0, true },
        { "+3.2 shelf", 1, true },
        { "-2.0", 2, false },
    };
    for (const auto& row : labels)
    {
        const auto text = row.label[0] == '-' ? minus (row.label + 1) : juce::String (row.label);
        const auto* drawn = log.findText (text);
        ASSERT_NE (drawn, nullptr) << row.label;
        // Boosts and the high-pass carry their label above the marker, cuts below it. Y grows
        // downwards, so above means that the box's bottom is less than the marker's y.
        if (row.above)
            EXPECT_LT (drawn->box.getBottom(), markerY[(size_t) row.band]) << row.label;
        else
            EXPECT_GT (drawn->box.getY(), markerY[(size_t) row.band]) << row.label;
    }
    EXPECT_EQ (log.findText ("+1.0"), nullptr) << "the overlapping label is dropped";

    // The fit is drawn only while the flag is on, and never in phase mode.
    state->showEqFit = false;
    // Same state, flag off: not one marker ring may be left, though the fit itself is still there.
    EXPECT_EQ (countStrokes (renderCard (*state).log, markerRing), 0);
    state->showEqFit = true;
    state->view = MeasurementView::phase;
    EXPECT_EQ (countStrokes (renderCard (*state).log, markerRing), 0);
}

// Covers two optional parts of the legend: the loud-sine curve, and the areas where the output is
// mostly added signal.
TEST (ResponseView, LoudSineAndMostlyAddedLegend)
{
    const auto blueLine = palette::blue.withAlpha ((juce::uint8) 0xd9);

    // One measured sweep point cannot make a line, so neither the stroke nor its name appears.
    // From two points on, the sine's curve is drawn once and the noise curve gets a name as well,
    // to tell the two apart.
    for (const int measured : { 1, 2 })
    {
        auto record = measuredRecord();
        fillFlat (record->snapshot);
        fillDistortionSweep (record->distortionSweep, measured);
        auto state = benchState (MeasurementView::response, *record);

        const auto rendered = renderCard (*state);
        const auto shown = measured >= 2;
        EXPECT_EQ (rendered.log.findText ("Loud sine") != nullptr, shown) << measured;
        EXPECT_EQ (rendered.log.findText ("Pink noise") != nullptr, shown) << measured;
        EXPECT_EQ (countStrokes (rendered.log, blueLine), shown ? 1 : 0) << measured;
    }

    // A run outside the zoom leaves an empty area and still names the legend entry.
    auto record = measuredRecord();
    fillFlat (record->snapshot);
    // The first run lies below 50 Hz, which is near point 32, and so left of the 200 Hz edge. The
    // second starts inside the 200 Hz to 2 kHz zoom.
    markMostlyAdded (record->snapshot, 10, 20);
    markMostlyAdded (record->snapshot, 150, 160);
    auto state = benchState (MeasurementView::response, *record);
    state->fLow = 200.0;
    state->fHigh = 2000.0;

    const auto rendered = renderCard (*state);
    // There is one entry per run, even for a run out of sight, so an index into the areas always
    // means the same run. The size is asserted before the entries are read.
    ASSERT_EQ (state->mostlyAddedAreas.size(), 2u);
    EXPECT_TRUE (state->mostlyAddedAreas[0].isEmpty());
    EXPECT_FALSE (state->mostlyAddedAreas[1].isEmpty());
    EXPECT_TRUE (state->responsePlotArea.contains (state->mostlyAddedAreas[1].getCentre()));
    EXPECT_NE (rendered.log.findText ("Mostly added"), nullptr);
}

// Checks which sentence stands in for a missing curve, in each mode.
TEST (ResponseView, PlaceholderWithoutAValidPoint)
{
    const auto measuring = "Measuring" + palette::ellipsis;
    const auto live = juce::String ("Needs broadband input. Play music through the chain.");
    const auto fileStatus = juce::String ("Choose an audio file to measure.");

    const struct
    {
        const char* name;
        bool bench, problem, file;
        juce::String expected;
    } table[] = {
        { "bench", true, false, false, measuring },
        { "bench problem", true, true, false, {} },
        { "live", false, false, false, live },
        { "audio file", false, false, true, fileStatus },
    };

    for (const auto& row : table)
    {
        auto state = makeViewState();
        state->onBench = row.bench;
        state->benchProblem = row.problem;
        state->onAudioFile = row.file;
        // Outside audio-file mode the status holds an unrelated message, so a placeholder that
        // wrongly took its text from there would show up in the comparison.
        state->status = row.file ? fileStatus : juce::String ("The bench stopped: the plugin crashed.");

        const auto rendered = renderCard (*state);
        juce::StringArray fitted;
        for (const auto& t : rendered.log.texts)
            if (t.maxLines == 3 && t.colour == palette::textFaint)
                fitted.add (t.text);

        // An array built from an empty string holds one empty entry and would not equal an empty
        // list, so the case without a placeholder needs an array with no entries.
        EXPECT_EQ (fitted, row.expected.isEmpty() ? juce::StringArray() : juce::StringArray (row.expected)) << row.name;
    }

    // A mostly-added band is something to show: no placeholder.
    auto record = measuredRecord();
    markMostlyAdded (record->snapshot, 150, 160);
    auto state = benchState (MeasurementView::response, *record);
    EXPECT_EQ (renderCard (*state).log.findText (measuring), nullptr);
}

// Looks at real pixels, because the log would list both the curve and the text and could not tell
// which one covers the other.
TEST (ResponseView, ThePlaceholderLiesOnAPlateOverTheCurves)
{
    // Live without a valid point, with a stored curve flat at 0 dB: it and
    // the 0 dB line run through the middle of the sentence.
    auto state = makeViewState();
    const auto flat = storedShelf ("Flat", palette::green, 0.0f, 0.0f);
    state->storedCurves = { &flat };
    const auto rendered = renderCard (*state);

    const auto* text = rendered.log.findText ("Needs broadband input. Play music through the chain.");
    ASSERT_NE (text, nullptr);
    const auto centre = text->box.getCentre().roundToInt();
    auto curvePixels = 0;

    // Scans 201 by 7 pixels around the centre of the sentence, where the flat green curve would
    // pass. A pixel counts as curve when its green exceeds its red by more than 25, which leaves
    // room for smoothed text edges.
    for (int y = centre.y - 3; y <= centre.y + 3; ++y)
        for (int x = centre.x - 100; x <= centre.x + 100; ++x)
        {
            const auto pixel = rendered.image.getPixelAt (x, y);
            curvePixels += pixel.getGreen() > pixel.getRed() + 25 ? 1 : 0; // the text and plate are grey
        }

    EXPECT_EQ (curvePixels, 0) << "the curve shows through the words";
}

// Checks the whole read-out at several frequencies: the title's format, the order of the rows, the
// value of the first one, and the cases where nothing may appear.
TEST (ResponseView, ReadoutTitleAndRows)
{
    auto record = measuredRecord();
    fillFromFit (record->snapshot, gentleEqFit());
    for (int i = 0; i < numCurvePoints; ++i)
        record->snapshot.magnitudeDb[i] = (float) i / 100.0f; // the row tells the point
    fillDistortionSweep (record->distortionSweep, 43);
    const auto first = storedShelf ("Before", palette::green, 1.0f, 0.0f);
    auto second = storedShelf ("Hidden", palette::violet, 1.0f, 0.0f);
    // An invisible stored curve must not take a row, although it sits between two visible ones.
    second.visible = false;
    const auto third = storedShelf ("After", palette::yellow, 1.0f, 0.0f);

    auto state = benchState (MeasurementView::response, *record);
    state->eqFit = gentleEqFit();
    state->showEqFit = true;
    state->storedCurves = { &first, &second, &third };

    const struct
    {
        double f;
        const char* title;
        const char* value;
    } table[] = {
        { 1000.5, "1.00 kHz", "+1.35 dB" },
        { 50.0, "50.0 Hz", "+0.32 dB" },
        { 250.0, "250 Hz", "+0.87 dB" },
        { 12500.0, "12.5 kHz", "+2.23 dB" },
    };

    for (const auto& row : table)
    {
        const auto readout = readoutOf (renderWithPointer (*state, row.f).log);
        EXPECT_EQ (readout.title, row.title) << row.f;
        EXPECT_EQ (readout.names,
                   juce::StringArray ({ "Response", "EQ fit", "Loud sine", "Before", "After", "Output", "Added" }))
            << row.f;
        ASSERT_FALSE (readout.values.isEmpty());
        EXPECT_EQ (readout.values[0], row.value) << row.f;
    }

    // Outside the plots, or with the mouse away from the editor: nothing.
    renderCard (*state);
    pointAt (*state, 1000.0, state->responsePlotArea);
    // The position itself is valid here, so only the flag can suppress the read-out.
    state->pointerOverEditor = false;
    EXPECT_EQ (readoutLine (renderCard (*state).log), nullptr);
    state->pointerOverEditor = true;
    // A rectangle's right edge does not belong to it, so a pointer exactly there is already
    // outside the plot.
    state->pointer = { state->responsePlotArea.getRight(), state->responsePlotArea.getCentreY() };
    EXPECT_EQ (readoutLine (renderCard (*state).log), nullptr);

    // A mostly-added point reads as such, without a value.
    auto added = measuredRecord();
    fillFlat (added->snapshot);
    // The run covers point 135, the one under a pointer at 1000 Hz.
    markMostlyAdded (added->snapshot, 130, 140);
    auto addedState = benchState (MeasurementView::response, *added);
    const auto readout = readoutOf (renderWithPointer (*addedState, 1000.0).log);
    EXPECT_EQ (readout.names[0], "Response");
    EXPECT_EQ (readout.values[0], "mostly added");
}

// In the harmonics view only the spectrum plot answers the pointer. The distortion sweep above it
// gives neither a title nor a line.
TEST (ResponseView, ReadoutOverTheHarmonicsViewsLowerPlotOnly)
{
    auto record = measuredRecord();
    fillDistortionSweep (record->distortionSweep, 43);
    fillTone (record->snapshot, 1000.0f, false);
    // Set after the tone has been filled in, so that the point under 1000 Hz has a known level to
    // read back.
    record->snapshot.spectrumDb[135] = -12.3f;
    auto state = benchState (MeasurementView::harmonics, *record);

    const auto lower = renderWithPointer (*state, 1000.0, true);
    const auto readout = readoutOf (lower.log);
    EXPECT_EQ (readout.names, juce::StringArray ({ "Output" }));
    EXPECT_EQ (readout.values, juce::StringArray ({ minus ("12.3 dBFS") }));
    const auto* line = readoutLine (lower.log);
    ASSERT_NE (line, nullptr);
    // The line must start at the top of the lower plot and not run up through the sweep plot.
    EXPECT_FLOAT_EQ (line->bounds.getY(), state->spectrumPlotArea.getY());

    pointAt (*state, 1000.0, state->distortionSweepPlotArea);
    const auto upper = renderCard (*state);
    EXPECT_TRUE (readoutOf (upper.log).title.isEmpty());
    EXPECT_EQ (readoutLine (upper.log), nullptr);

    // Not without the has-data flag.
    state->hasData = false;
    pointAt (*state, 1000.0, state->spectrumPlotArea);
    EXPECT_EQ (readoutLine (renderCard (*state).log), nullptr);
}
