/*
 * Checks the bench's dynamics views, the step test with its sidechain plot and the level ramp, by
 * reading the log of what was painted instead of comparing pixels. A test builds a synthetic
 * record, changes the fields it cares about, paints a card and then searches the logged texts,
 * fills and strokes by wording, colour and exact size. Painting also leaves plot areas in the view
 * state, so the state has to be read after the render. Edits to a record must come before
 * benchState, which gives the state its own snapshot. The last test paints very small cards, live
 * ones included, to show that the layout copes without room.
 */
#include "DynamicsFixtures.h"

#include "ui/controls/Palette.h"

#include <algorithm>
#include <limits>

using namespace vesperine;
using namespace vesperine::view_test;

namespace
{
// The middle dot with two spaces on either side that joins a caption to its suffix; the bytes are
// UTF-8 and need fromUTF8.
const juce::String dot = juce::String::fromUTF8 ("  \xc2\xb7  ");
const juce::String sidechainCaption ("Sidechain: key in (dBFS), gain dB");

/** The labels right-aligned in the 34 × 12 boxes left of a plot whose inner area starts at x. */
juce::StringArray labelsLeftOf (const DrawingLog& log, float x)
{
    // The 38 px offset is the 34 px box plus a 4 px gap to the plot. The comparison is exact, so x
    // must be the very value the view laid out with, not one recomputed another way.
    juce::StringArray labels;
    for (const auto& t : log.texts)
        if (t.justification == juce::Justification::centredRight && t.box.getX() == x - 38.0f
            && t.box.getWidth() == 34.0f)
            labels.add (t.text);
    return labels;
}

// Finds the round marks by exact diameter and colour: 7 px in the text colour for the time
// markers, 4 px for the sidechain's points. The pointers lead into log.fills, so the log must
// outlive the result.
std::vector<const DrawingLog::Fill*> discsOf (const DrawingLog& log, float diameter, juce::Colour colour)
{
    std::vector<const DrawingLog::Fill*> discs;
    for (const auto& f : log.fills)
        if (f.shape == DrawingLog::Fill::Shape::ellipse && f.bounds.getWidth() == diameter && f.colour == colour)
            discs.push_back (&f);
    return discs;
}

// The first rounded box in the tip colour, or null when none was painted. With several markers it
// tells nothing about the later boxes, so the placement test leaves a single marker.
const DrawingLog::Fill* labelBox (const DrawingLog& log)
{
    for (const auto& f : log.fills)
        if (f.shape == DrawingLog::Fill::Shape::roundedRectangle && f.colour == palette::tipFill)
            return &f;
    return nullptr;
}

// Paints the view at the default card size, mode 0 being the step test and 1 the ramp. The state
// is handed to keep after the render, because the panel and plot areas a test wants are filled in
// by painting.
RenderedCard renderDynamics (const BenchResults& record, int mode = 0, std::unique_ptr<ViewState>* keep = nullptr)
{
    auto state = benchState (MeasurementView::dynamics, record, mode);
    auto rendered = renderCard (*state);
    if (keep != nullptr)
        *keep = std::move (state);
    return rendered;
}
} // namespace

//==============================================================================
TEST (DynamicsView, APluginThatDoesNotReactGetsTheNoteAndNoMarkers)
{
    auto record = measuredRecord();
    // The flat variant moves the gain by 0.1 dB either way and sets the attack and release times
    // to -1, so there is no time to mark.
    fillStepResponse (record->stepResponse, true);
    std::unique_ptr<ViewState> state;
    const auto rendered = renderDynamics (*record, 0, &state);

    // No change between the step's own levels, which a compressor's threshold may lie above.
    EXPECT_NE (rendered.log.findText ("Attack, gain dB" + dot
                                      + juce::String (juce::CharPointer_UTF8 ("no gain change between \xe2\x88\x92"
                                                                              "32 and \xe2\x88\x92"
                                                                              "12 dBFS"))),
               nullptr);
    EXPECT_NE (rendered.log.findText ("Release, gain dB"), nullptr);
    EXPECT_TRUE (discsOf (rendered.log, 7.0f, palette::text).empty());
    EXPECT_EQ (labelBox (rendered.log), nullptr);

    // The gain scale: the first panel's labels span at least 4 dB.
    const auto labels = labelsLeftOf (rendered.log, state->stepPanels[0].area.getX());
    // Two labels are needed before the first and last can be compared as the bottom and top of the
    // scale. The gains span just 0.2 dB, so a 4 dB span shows that the scale is widened and small
    // ripples are not blown up.
    ASSERT_GE (labels.size(), 2);
    // getFloatValue does not read the typographic minus sign, so it is swapped for an ASCII hyphen
    // first.
    const auto value = [] (const juce::String& text) { return text.replace (minus (""), "-").getFloatValue(); };
    EXPECT_GE (value (labels[labels.size() - 1]) - value (labels[0]), 4.0f);
}

TEST (DynamicsView, MarkerLabels)
{
    struct Case
    {
        float ms;
        const char* label;
    };

    // One value for each way of writing a time: a decimal for a few milliseconds, whole
    // milliseconds above that, and seconds with two decimals from there, so 1500 ms reads 1.50 s.
    for (const auto& c : { Case { 5.2f, "5.2 ms" }, Case { 35.0f, "35 ms" }, Case { 1500.0f, "1.50 s" } })
    {
        auto record = compressorRecord();
        record->stepResponse.releaseMs = c.ms;
        const auto rendered = renderDynamics (*record);
        EXPECT_NE (rendered.log.findText (c.label), nullptr) << c.label;
    }
}

TEST (DynamicsView, LabelBoxFlipsNearTheRightEdgeAndTheTop)
{
    // A point far below makes the scale tall, so a gain near 0 dB sits near the panel's top.
    auto record = compressorRecord();
    // Point 2000 lies at (2 * 2000 + 1) / 1000 = 4.001 s, between the release window, which ends
    // at 3.95 s, and the burst window, which starts at 4.48 s. It stretches the scale without
    // bending a curve in a panel.
    record->stepResponse.gainDb[2000] = -30.0f;
    // Negative times take away the two release markers, leaving the attack's marker and box as the
    // sole ones to find.
    record->stepResponse.releaseMs = -1.0f;
    record->stepResponse.burstReleaseMs = -1.0f;

    // The step comes at 1.0 s and the attack panel ends at 1.28 s. 270 ms puts the marker at 1.27
    // s, hard against the right edge; 0.5 ms puts it where the gain has barely left 0 dB, near the
    // top.
    for (const auto attackMs : { 270.0f, 0.5f })
    {
        record->stepResponse.attackMs = attackMs;
        std::unique_ptr<ViewState> state;
        const auto rendered = renderDynamics (*record, 0, &state);

        const auto markers = discsOf (rendered.log, 7.0f, palette::text);
        const auto* box = labelBox (rendered.log);
        ASSERT_EQ (markers.size(), 1u);
        ASSERT_NE (box, nullptr);
        const auto mx = markers[0]->bounds.getCentreX(), my = markers[0]->bounds.getCentreY();
        EXPECT_FLOAT_EQ (box->bounds.getHeight(), 18.0f);

        if (attackMs > 100.0f)
        {
            // The box normally stands 8 px to the right of the marker. Here it would run out of
            // the panel, so its right edge goes 8 px to the left, while its height above the
            // marker stays as usual.
            EXPECT_FLOAT_EQ (box->bounds.getRight(), mx - 8.0f); // left of the marker
            EXPECT_FLOAT_EQ (box->bounds.getY(), my - 22.0f);
        }
        else
        {
            // First proves that the case applies: a box in the usual place, 22 px up, would reach
            // into the panel's top 16 px. Without this check a changed scale could leave the flip
            // untested.
            EXPECT_LT (my - 22.0f, state->stepPanels[0].area.getY() + 16.0f);
            EXPECT_FLOAT_EQ (box->bounds.getX(), mx + 8.0f);
            EXPECT_FLOAT_EQ (box->bounds.getY(), my + 6.0f); // below the marker
        }
    }
}

TEST (DynamicsView, SidechainCaptionsAndCurve)
{
    struct Case
    {
        bool used;
        float ratio;
        bool measured;
        juce::String caption;
    };

    // The caption's endings: a finite ratio, a very high one called a ceiling, a ratio of 0 that
    // leaves the threshold alone, a key that changes nothing, and a key not yet measured, which
    // gets no ending.
    const Case cases[] = {
        { true, 4.0f, true, sidechainCaption + dot + minus ("20 dBFS, 4.0:1") },
        { true, 150.0f, true, sidechainCaption + dot + minus ("20 dBFS, ceiling") },
        { true, 0.0f, true, sidechainCaption + dot + minus ("20 dBFS") },
        { false, 4.0f, true, sidechainCaption + dot + "no effect" },
        { true, 4.0f, false, sidechainCaption },
    };

    for (const auto& c : cases)
    {
        auto record = compressorRecord();
        // fillSidechain sets ratio and measured itself, so the case's own values have to be
        // written after it.
        fillSidechain (record->sidechainKey, c.used);
        record->sidechainKey.ratio = c.ratio;
        record->sidechainKey.measured = c.measured ? 1 : 0;
        std::unique_ptr<ViewState> state;
        const auto rendered = renderDynamics (*record, 0, &state);

        EXPECT_NE (rendered.log.findText (c.caption), nullptr) << c.caption;
        // The plot keeps its place even when the key is not measured, since keyBusReady stays 1.
        EXPECT_FALSE (state->sidechainPlotArea.isEmpty());

        const auto colour = c.used ? palette::accent : palette::textSubtle;
        // Key levels from -60 to 0 dBFS in 3 dB steps make 21 points, with a disc on each. An
        // unused key keeps its points but in the subdued colour.
        EXPECT_EQ (discsOf (rendered.log, 4.0f, colour).size(), c.measured ? 21u : 0u) << c.caption;
    }
}

TEST (DynamicsView, SidechainLayoutAndNarrowGainRange)
{
    auto record = compressorRecord();
    fillSidechain (record->sidechainKey, false); // gains 0 to 0.1 dB
    std::unique_ptr<ViewState> state;
    const auto rendered = renderDynamics (*record, 0, &state);

    // The two frames of the top row: the levels plot and the sidechain plot.
    std::vector<juce::Rectangle<float>> frames;
    // A plot's inner area starts 6 px below the top of its frame. Matching on that top keeps the
    // two frames of this row and leaves out the step panels' frames elsewhere on the card.
    for (const auto& f : rendered.log.fills)
        if (f.shape == DrawingLog::Fill::Shape::roundedRectangle && f.colour == palette::plot
            && f.bounds.getY() == state->sidechainPlotArea.getY() - 6.0f)
            frames.push_back (f.bounds);
    ASSERT_EQ (frames.size(), 2u);
    // Fills are logged in painting order, so the frames are sorted to be sure that index 0 is the
    // left one.
    std::sort (frames.begin(), frames.end(), [] (auto a, auto b) { return a.getX() < b.getX(); });

    const auto w = frames[1].getRight() - frames[0].getX();
    // The sidechain frame takes 36 % of the whole row, gap included, rounded to a whole pixel.
    EXPECT_FLOAT_EQ (frames[1].getWidth(), (float) juce::roundToInt (0.36f * w));
    EXPECT_FLOAT_EQ (frames[1].getX() - frames[0].getRight(), 10.0f);

    // Widened 3 dB each way (−4 to +5) in steps of 3.
    EXPECT_EQ (labelsLeftOf (rendered.log, state->sidechainPlotArea.getX()),
               textList ({ minus ("3"), juce::String ("0"), juce::String ("+3") }));
}

TEST (DynamicsView, WhatEachStageOfTheRecordDraws)
{
    {
        // Before the main pass: the suffix, no sidechain plot.
        auto record = compressorRecord();
        // measured is 0 until the main pass is done; the step response is already valid here, so
        // the levels are drawn with the suffix.
        record->measured = 0;
        std::unique_ptr<ViewState> state;
        const auto rendered = renderDynamics (*record, 0, &state);
        EXPECT_NE (rendered.log.findText ("Levels, dBFS: the 1 kHz sine in, and out" + dot + "measuring"
                                          + palette::ellipsis),
                   nullptr);
        EXPECT_TRUE (state->sidechainPlotArea.isEmpty());
        EXPECT_EQ (rendered.log.findTextStarting (sidechainCaption), nullptr);
    }
    {
        // An invalid step result: the levels frame alone.
        auto record = compressorRecord();
        record->stepResponse.valid = 0;
        // The key bus is switched off as well, so that no sidechain curve can account for an
        // accent stroke in the check below.
        record->sidechainKey.keyBusReady = 0;
        std::unique_ptr<ViewState> state;
        const auto rendered = renderDynamics (*record, 0, &state);
        EXPECT_NE (rendered.log.findText ("Levels, dBFS: the 1 kHz sine in, and out"), nullptr);
        EXPECT_EQ (rendered.log.findTextStarting ("Attack"), nullptr);
        for (const auto& stroke : rendered.log.strokes)
            EXPECT_NE (stroke.colour, palette::accent);
        for (const auto& panel : state->stepPanels)
        {
            EXPECT_TRUE (panel.area.isEmpty());
            EXPECT_TRUE (panel.name.isEmpty());
        }
    }
    {
        // Valid: the three panels with their windows and names.
        std::unique_ptr<ViewState> state;
        const auto rendered = renderDynamics (*compressorRecord(), 0, &state);
        // The windows follow the step test's timeline: up at 1.0 s, down at 2.5 s, and a burst
        // from 4.5 to 4.55 s, with 20 to 50 ms shown before each change. The empty areas are
        // placeholders and are not compared.
        const StepPanelTip expected[] = { { {}, 0.98f, 1.28f, "Attack" },
                                          { {}, 2.45f, 3.95f, "Release" },
                                          { {}, 4.48f, 5.48f, "After a 50 ms burst" } };
        for (size_t k = 0; k < 3; ++k)
        {
            const auto& panel = state->stepPanels[k];
            EXPECT_FALSE (panel.area.isEmpty());
            EXPECT_FLOAT_EQ (panel.fromSeconds, expected[k].fromSeconds);
            EXPECT_FLOAT_EQ (panel.toSeconds, expected[k].toSeconds);
            EXPECT_EQ (panel.name, expected[k].name);
        }
        EXPECT_LT (state->stepPanels[0].area.getRight(), state->stepPanels[1].area.getX());

        // Time labels under the attack panel every 50 ms from the step on.
        const auto under = state->stepPanels[0].area.getBottom();
        juce::StringArray footer;
        // Keeps the 44 px wide texts below the panels whose centre lies before the first panel's
        // right edge. They count milliseconds from the step, so 250 stands at 1.25 s and 300 would
        // fall past the window's end at 1.28 s.
        for (const auto& t : rendered.log.texts)
            if (t.box.getY() > under && t.box.getWidth() == 44.0f && t.box.getCentreX() < state->stepPanels[0].area.getRight())
                footer.add (t.text);
        EXPECT_EQ (footer, textList ({ "0", "50", "100", "150", "200", "250" }));
    }
}

TEST (DynamicsView, CorruptRecordsStayBounded)
{
    // Written past takeBenchResults, as a record that was never made safe.
    auto record = compressorRecord();
    // This reference belongs to the first record and must not be used once record is reassigned
    // further down, which frees that record.
    auto& step = record->stepResponse;
    step.outputDb[10] = std::numeric_limits<float>::infinity();
    step.outputDb[11] = std::numeric_limits<float>::quiet_NaN();
    // Point 800 lies at 1.601 s, outside the three panel windows, so it can do harm through the
    // gain scale even though no panel shows it.
    step.gainDb[800] = -1.0e30f;
    step.gainLowDb = std::numeric_limits<float>::quiet_NaN();
    record->sidechainKey.mainGainDb[3] = 1.0e30f;

    // benchState goes through takeBenchResults, so the raw record is copied over the state's
    // results afterwards to get the bad values as far as the painting.
    auto state = benchState (MeasurementView::dynamics, *record);
    *state->results = *record;
    const auto rendered = renderCard (*state);
    // A grid of fixed steps over a range of 1e30 dB would go on practically for ever; a limit on
    // the fills shows that the range is bounded.
    EXPECT_LT (rendered.log.fills.size(), 3000u);

    // A valid result without envelope points: no marker.
    record = compressorRecord();
    // The attack and release times are still set, but there is no curve to read the marker's
    // height from.
    record->stepResponse.pointCount = 0;
    const auto empty = renderDynamics (*record);
    EXPECT_TRUE (discsOf (empty.log, 7.0f, palette::text).empty());
}

//==============================================================================
namespace
{
/** The right plot's inner area, found from its caption and its "0 dBFS in" label. */
juce::Rectangle<float> rampGainArea (const DrawingLog& log)
{
    // The ramp's plot area is worked out backwards from its texts: the caption sits 4 px in and 2
    // px down from the corner, and the axis label 8 px below the bottom edge. If either is missing
    // the result is empty, as with the placeholder.
    const auto* caption = log.findText ("Gain at each input level, dB");
    const auto* label = log.findText ("0 dBFS in");
    if (caption == nullptr || label == nullptr)
        return {};
    const auto x = caption->box.getX() - 4.0f, y = caption->box.getY() - 2.0f;
    return { x, y, caption->box.getWidth(), label->box.getY() - 8.0f - y };
}

juce::StringArray rampValueLabels (const DrawingLog& log, juce::Rectangle<float> area)
{
    // Value labels start exactly 46 px left of the plot and are 14 px high, so the area has to
    // come from rampGainArea on the same log.
    juce::StringArray labels;
    for (const auto& t : log.texts)
        if (t.box.getX() == area.getX() - 46.0f && t.box.getHeight() == 14.0f)
            labels.add (t.text);
    return labels;
}
} // namespace

TEST (DynamicsRampView, PlaceholderGainAxesAndSubtitle)
{
    {
        auto record = measuredRecord();
        fillRamp (
            record->snapshot, [] (float) { return 0.0f; }, 1.0f);
        // Set after fillRamp, which writes 21. One point makes no line, so the placeholder stands
        // in for both plots.
        record->snapshot.levelCount = 1;
        const auto rendered = renderDynamics (*record, 1);
        EXPECT_NE (rendered.log.findText ("Measuring the level ramp" + palette::ellipsis), nullptr);
        EXPECT_EQ (rendered.log.findText ("Output against input, dBFS"), nullptr);
    }

    struct Case
    {
        float gainAt0dBFS;
        juce::StringArray labels;
    };

    // A gain of 0 dB throughout still gets an axis, from -0.5 to 0.5 in half decibels. A gain
    // falling to -30 dB gets steps of 10 with a spare step at both ends, and labels without
    // decimals.
    const Case cases[] = {
        { 0.0f, { minus ("0.5"), "0.0", "0.5" } },
        { -30.0f, { minus ("40"), minus ("30"), minus ("20"), minus ("10"), "0", "10" } },
    };

    for (const auto& c : cases)
    {
        auto record = measuredRecord();
        const auto g = c.gainAt0dBFS;
        // The gain runs in a straight line from 0 dB at -60 dBFS to g at 0 dBFS; with g = -30 it
        // is -15 dB at -30 dBFS.
        fillRamp (
            record->snapshot, [g] (float level) { return g * (level + 60.0f) / 60.0f; }, 0.5f);
        const auto rendered = renderDynamics (*record, 1);
        EXPECT_EQ (rampValueLabels (rendered.log, rampGainArea (rendered.log)), c.labels);
    }

    {
        // A ramp without a knee (the same slope at every level): the slope above -40 dBFS.
        auto record = measuredRecord();
        // The output is level - 0.5 * (level + 60), so it rises 0.5 dB per dB, and 1 / 0.5 gives
        // the 2.0:1.
        fillRamp (
            record->snapshot, [] (float level) { return -0.5f * (level + 60.0f); }, 0.5f);
        auto rendered = renderDynamics (*record, 1);
        EXPECT_NE (rendered.log.findText ("Slope 0.50 above -40 dBFS, a ratio of 2.0:1"), nullptr);

        // Just the stored slope changes, not the points, which shows that without a knee the
        // subtitle takes its number from levelSlope. At 0.05 the ratio would be 20:1, and the text
        // ends without one.
        record->snapshot.levelSlope = 0.05f;
        rendered = renderDynamics (*record, 1);
        EXPECT_NE (rendered.log.findText ("Slope 0.05 above -40 dBFS"), nullptr);
    }

    {
        // Unity up to a knee at -24 dBFS, 4:1 above it: the slope above the knee.
        auto record = measuredRecord();
        // The stored slope of 0.7 differs from the true one on purpose: 1 - 0.75 = 0.25 above the
        // knee can come only from the points. The knee falls on a ramp point, -60 + 3 * 12 = -24
        // dBFS.
        fillRamp (
            record->snapshot, [] (float level) { return level > -24.0f ? -0.75f * (level + 24.0f) : 0.0f; }, 0.7f);
        const auto rendered = renderDynamics (*record, 1);
        EXPECT_NE (rendered.log.findText ("Slope 0.25 above " + minus ("24 dBFS, a ratio of 4.0:1")), nullptr);
    }
}

TEST (DynamicsRampView, HoverPicksTheNearestPointAndTheEarlierOnATie)
{
    // A first paint finds where the gain plot lies.
    auto record = compressorRecord();
    auto probe = renderDynamics (*record, 1);
    const auto area = rampGainArea (probe.log);
    ASSERT_FALSE (area.isEmpty());

    const auto x = std::round (area.getX() + 0.4f * area.getWidth());
    // Turns the pixel back into a level on an axis 60 dB wide that ends at 0 dBFS; 0.4 of the
    // width is about -36 dBFS. It uses the rounded x, so the pointer sits exactly on this level.
    const auto level = (x - area.getX()) / area.getWidth() * 60.0f - 60.0f;

    auto& s = record->snapshot;
    // Two points half a decibel to either side make the tie. Their gains differ, 0 dB and -1 dB,
    // so the text tells which one was picked.
    s.levelCount = 2;
    s.levelInDb[0] = level - 0.5f;
    s.levelInDb[1] = level + 0.5f;
    s.levelOutDb[0] = s.levelInDb[0];
    s.levelOutDb[1] = s.levelInDb[1] - 1.0f;

    auto state = benchState (MeasurementView::dynamics, *record, 1);
    state->pointerOverEditor = true;
    state->pointer = { x, area.getCentreY() };
    auto rendered = renderCard (*state);
    EXPECT_NE (rendered.log.findText (formatNumber (level - 0.5f, 1, false) + " dBFS in"), nullptr);
    EXPECT_NE (rendered.log.findText ("0.00 dB"), nullptr);

    // Between the panels, or away from the editor: nothing.
    state->pointer = { area.getX() - 30.0f, area.getCentreY() };
    rendered = renderCard (*state);
    EXPECT_EQ (rendered.log.findTextStarting (formatNumber (level - 0.5f, 1, false)), nullptr);

    // The pointer goes back over the plot so that the flag alone can be what hides the reading.
    state->pointer = { x, area.getCentreY() };
    state->pointerOverEditor = false;
    rendered = renderCard (*state);
    EXPECT_EQ (rendered.log.findTextStarting (formatNumber (level - 0.5f, 1, false)), nullptr);
}

TEST (DynamicsViews, TinyCardsDrawWithoutFault)
{
    auto record = compressorRecord();
    fillLevelMap (record->levelMap, 31);

    for (const auto& [view, mode] : { std::pair { MeasurementView::dynamics, 0 }, std::pair { MeasurementView::dynamics, 1 },
                                      std::pair { MeasurementView::levels, 0 } })
        for (const auto& card : { juce::Rectangle<int> { 0, 0, 0, 0 }, juce::Rectangle<int> { 5, 5, 70, 90 } })
        {
            // The pointer lies inside the 70 by 90 card, so the hover code runs on areas that may
            // have shrunk to nothing. That texts are logged shows the painting still went through.
            auto state = benchState (view, *record, mode);
            state->pointerOverEditor = true;
            state->pointer = { 40.0f, 60.0f };
            const auto rendered = renderCard (*state, card);
            EXPECT_FALSE (rendered.log.texts.empty());
        }

    // The live cards need no bench record, just a filled snapshot. With a card size of 0 by 0 the
    // image is still 24 by 48 px because of the margins, so there is something to paint on.
    auto state = makeViewState();
    fillLiveDynamics (state->snapshot);
    fillLiveTone (state->snapshot);
    for (const auto& size : { juce::Rectangle<int> { 0, 0, 0, 0 }, juce::Rectangle<int> { 0, 0, 40, 50 } })
        EXPECT_FALSE (renderLiveCards (*state, CardColumn::curves, size).log.texts.empty());
}
