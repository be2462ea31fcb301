/*
 * Draws the step test as a levels plot over three zoomed gain panels, with a sidechain plot at the
 * upper right when a key bus is ready. The entry function at the end splits the upper area, draws
 * the sidechain plot and the levels frame, and goes on to the curves only when the step response
 * is valid. The test's timing is held in constants that the input line, the panels and their time
 * labels share, so these must change together. While painting, the plot areas and the panels' time
 * ranges are stored in the card's view state.
 */
#include "ViewPainters.h"

#include "BenchViewKit.h"

#include "engine/record/NumberText.h"
#include "ui/controls/Palette.h"

#include <array>
#include <cmath>

namespace vesperine
{

namespace
{
/** No grid in this view draws more lines than this. */
constexpr int maxLines = 400;

/** The step test, as the bench plays it: (time of a change in s, level after it). */
struct LevelChange
{
    // The level holds from this time until the next change; before the first change the test plays
    // the low level.
    float seconds;
    bool high;
};

// The high level lasts from 1 to 2.5 s and again for 50 ms from 4.5 s. The last entry changes
// nothing in level: it only carries the drawn line to the end at 6.5 s, so it must match
// stepTestSeconds.
constexpr std::array<LevelChange, 5> stepTestChanges { { { 1.0f, true },
                                                         { 2.5f, false },
                                                         { 4.5f, true },
                                                         { 4.55f, false },
                                                         { 6.5f, false } } };

constexpr float stepTestSeconds = 6.5f;

struct GainPanel
{
    // The window runs in test seconds; event is the moment from which the panel's millisecond
    // labels and its marked time count.
    const char* name;
    float from, to, event;
};

// Each event is one of the changes in stepTestChanges. The third counts from the burst's end at
// 4.55 s, but its window opens at 4.48 s and so shows the burst's start too.
constexpr std::array<GainPanel, 3> gainPanels { { { "Attack", 0.98f, 1.28f, 1.0f },
                                                  { "Release", 2.45f, 3.95f, 2.5f },
                                                  { "After a 50 ms burst", 4.48f, 5.48f, 4.55f } } };

/** Seconds at which envelope point i is drawn: the middle of its 2 ms. */
float pointSeconds (int i) noexcept { return (float) (2 * i + 1) / 1000.0f; }

/** y of a value on an axis from lo (at bottom) to hi (at top), the value held to the axis. */
float yOnAxis (float value, float lo, float hi, float top, float bottom) noexcept
{
    // The axis must have hi above lo, or the division fails; the callers widen their ranges first.
    // On an axis from −12 to 0 drawn between y = 220 and y = 100, a value of −3 lands at 220 − 9 /
    // 12 * 120 = 130.
    const auto v = juce::jlimit (lo, hi, axisValue (value, lo));
    return bottom - (v - lo) / (hi - lo) * (bottom - top);
}

/** Strokes a curve that has at least one line in it. */
void strokeLine (ViewCanvas& canvas, const juce::Path& path, juce::Colour colour, float thickness)
{
    if (! path.isEmpty())
        strokeCurve (canvas, path, colour, thickness);
}

void fillDisc (ViewCanvas& canvas, float x, float y, float diameter, juce::Colour colour)
{
    canvas.setColour (colour);
    canvas.fillEllipse ({ x - diameter / 2.0f, y - diameter / 2.0f, diameter, diameter });
}

/** A horizontal grid line across the inner width, and its label at the left when asked. */
void gainGridLine (CardPaint& card, juce::Rectangle<float> inner, float y, float value, bool label, bool plus)
{
    auto& canvas = card.canvas;
    canvas.setColour (palette::grid);
    if (inner.getWidth() > 0.0f)
        canvas.fillRect ({ inner.getX(), std::round (y), inner.getWidth(), 1.0f });

    if (! label)
        return;

    canvas.setFont (card.axisFont());
    canvas.setColour (palette::textDim);
    // The label box ends 4 px left of the plot. With plus set, only values above zero get a sign,
    // so the zero line reads plain.
    canvas.drawText (formatNumber (value, 0, plus && value > 0.0f), { inner.getX() - 38.0f, y - 6.0f, 34.0f, 12.0f },
                     juce::Justification::centredRight);
}

//==============================================================================
juce::String sidechainCaption (const SidechainKeyResult& key)
{
    juce::String caption ("Sidechain: key in (dBFS), gain dB");
    // The tests go from least to most known: no measurement leaves the bare caption, an unused key
    // adds only "no effect", and a threshold is named only when it is valid.
    if (key.measured == 0)
        return caption;

    if (key.used == 0)
        return caption + captionNoteSeparator() + "no effect";

    if (key.thresholdValid != 0)
    {
        caption << captionNoteSeparator() << formatNumber (key.thresholdDbfs, 0, false) << " dBFS";
        // A ratio of 120 reads "ceiling" and a ratio of 4 is given as a number; zero or less
        // leaves the threshold standing alone.
        if (key.ratio >= 100.0f)
            caption << ", ceiling";
        else if (key.ratio > 0.0f)
            caption << ", " << formatNumber (key.ratio, 1, false) << ":1";
    }
    return caption;
}

void paintSidechainPlot (CardPaint& card, juce::Rectangle<float> outer)
{
    auto& canvas = card.canvas;
    const auto& key = card.results.sidechainKey;

    const auto inner = card.plotFrame (outer, sidechainCaption (key), false);
    // The area is stored before the check for a measurement, so it is also set when the frame
    // stays empty.
    card.state.sidechainPlotArea = inner;

    if (key.measured == 0)
        return;

    const auto px = inner.getX(), py = inner.getY(), pw = inner.getWidth(), ph = inner.getHeight();
    // The space above top and below bottom stays clear of the curve; the key level labels sit in
    // the lower strip.
    const auto top = py + 18.0f, bottom = py + ph - 14.0f;
    constexpr int steps = SidechainKeyResult::numSteps;

    auto lowest = axisValue (key.mainGainDb[0]), highest = lowest;
    for (int i = 1; i < steps; ++i)
    {
        lowest = juce::jmin (lowest, axisValue (key.mainGainDb[i]));
        highest = juce::jmax (highest, axisValue (key.mainGainDb[i]));
    }

    auto lo = std::floor (lowest - 1.0f), hi = std::ceil (highest + 1.0f);
    // A nearly flat curve would otherwise fill the plot with tiny differences. Gains all at 0 give
    // −1 to 1, which is widened to −4 to 4.
    if (hi - lo < 6.0f)
    {
        lo -= 3.0f;
        hi += 3.0f;
    }
    // The grid coarsens with the range: a span of 8 dB gets lines every 3 dB, 18 dB every 6 and 30
    // dB every 12.
    const auto step = hi - lo > 24.0f ? 12.0f : (hi - lo > 12.0f ? 6.0f : 3.0f);
    const auto yOf = [&] (float g) { return yOnAxis (g, lo, hi, top, bottom); };
    const auto xOf = [&] (float k) { return px + (k + 60.0f) / 60.0f * pw; };

    // The first line is the lowest multiple of the step on the axis, so 0 dB falls on a line
    // whenever it is in range: from −4 with a step of 3, the lines are −3, 0 and 3. Multiplying by
    // k avoids the error that repeated adding would build up.
    const auto first = step * std::ceil (lo / step);
    for (int k = 0; k < maxLines && first + step * (float) k <= hi + 0.01f; ++k)
    {
        const auto v = first + step * (float) k;
        gainGridLine (card, inner, yOf (v), v, true, true);
    }

    canvas.setFont (card.axisFont());
    for (auto v : { -60.0f, -48.0f, -36.0f, -24.0f, -12.0f, 0.0f })
    {
        const auto x = xOf (v);
        canvas.setColour (palette::grid);
        if (bottom > top)
            canvas.fillRect ({ std::round (x), top, 1.0f, bottom - top });

        canvas.setColour (palette::textDim);
        const auto labelTop = py + ph - 12.0f;
        // The two end labels are aligned inwards so that they stay within the plot, while the
        // others are centred on their lines.
        if (v <= -60.0f)
            canvas.drawText (formatNumber (v, 0, false), { x + 2.0f, labelTop, 60.0f, 12.0f },
                             juce::Justification::centredLeft);
        else if (v >= 0.0f)
            canvas.drawText (formatNumber (v, 0, false), { x - 62.0f, labelTop, 60.0f, 12.0f },
                             juce::Justification::centredRight);
        else
            canvas.drawText (formatNumber (v, 0, false), { x - 30.0f, labelTop, 60.0f, 12.0f },
                             juce::Justification::centred);
    }

    // A threshold is drawn under the same condition that names it in the caption, so the line and
    // the text appear together.
    if (key.used != 0 && key.thresholdValid != 0)
    {
        canvas.setColour (palette::textFaint);
        const auto x = xOf (axisValue (key.thresholdDbfs));
        drawDashedLine (canvas, x, top, x, bottom);
    }

    // A key without effect still gets its curve, in a subdued colour, to show that it was measured
    // and changed nothing.
    const auto colour = key.used != 0 ? palette::accent : palette::textSubtle;
    juce::Path curve;
    auto started = false;
    for (int i = 0; i < steps; ++i)
        addLinePoint (curve, { xOf (axisValue (key.keyDbfs[i])), yOf (key.mainGainDb[i]) }, started);
    strokeLine (canvas, curve, colour, 1.6f);

    for (int i = 0; i < steps; ++i)
        fillDisc (canvas, xOf (axisValue (key.keyDbfs[i])), yOf (key.mainGainDb[i]), 4.0f, colour);
}

//==============================================================================
void paintLevelsPlot (CardPaint& card, juce::Rectangle<float> inner)
{
    auto& canvas = card.canvas;
    const auto& step = card.results.stepResponse;
    // The count bounds the reads from the envelope arrays, so it is held to their size.
    const auto count = juce::jlimit (0, StepResponseResult::maxPoints, (int) step.pointCount);

    // Starting the range from the two input levels keeps the input line on the axis even when
    // there are no envelope points.
    const auto low = axisValue (step.lowDbfs), high = axisValue (step.highDbfs);
    auto lowest = low, highest = high;
    for (int i = 0; i < count; ++i)
    {
        lowest = juce::jmin (lowest, axisValue (step.outputDb[i]));
        highest = juce::jmax (highest, axisValue (step.outputDb[i]));
    }

    // The limits are multiples of 6 with at least 3 dB of room. Levels from −30 to −6 give 6 *
    // floor(−5.5) = −36 and 6 * ceil(−0.5) = 0.
    const auto lo = 6.0f * std::floor ((lowest - 3.0f) / 6.0f);
    const auto hi = 6.0f * std::ceil ((highest + 3.0f) / 6.0f);
    const auto lx = inner.getX(), ly = inner.getY(), lw = inner.getWidth(), lh = inner.getHeight();
    const auto yOf = [&] (float v) { return yOnAxis (v, lo, hi, ly, ly + lh); };
    const auto xOf = [&] (float t) { return lx + t / stepTestSeconds * lw; };

    // Lines are counted down from the top, so hi itself always has one; from 0 to −36 they fall at
    // 0, −12, −24 and −36.
    for (int k = 0; k < maxLines && hi - 12.0f * (float) k >= lo - 0.01f; ++k)
    {
        const auto v = hi - 12.0f * (float) k;
        gainGridLine (card, inner, yOf (v), v, true, false);
    }

    canvas.setColour (palette::grid);
    if (lh > 0.0f)
        for (int t = 1; t <= 6; ++t)
            canvas.fillRect ({ std::round (xOf ((float) t)), ly, 1.0f, lh });

    juce::Path input;
    auto level = low;
    input.startNewSubPath (xOf (0.0f), yOf (level));
    // Each change adds two points at the same time, the old level and then the new one, which
    // makes a vertical edge. Updating the level before the first point would turn the edges into
    // slopes.
    for (const auto& change : stepTestChanges)
    {
        input.lineTo (xOf (change.seconds), yOf (level));
        level = change.high ? high : low;
        input.lineTo (xOf (change.seconds), yOf (level));
    }
    canvas.setColour (palette::textSubtle);
    // Mitred joints keep the corners of the steps square, unlike the rounded stroke of the
    // measured curve.
    canvas.strokePath (input, juce::PathStrokeType (1.2f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    juce::Path output;
    auto started = false;
    for (int i = 0; i < count; ++i)
        addLinePoint (output, { xOf (pointSeconds (i)), yOf (step.outputDb[i]) }, started);
    // The envelope runs a little past the 6.5 s drawn; the plot's edge cuts it.
    canvas.saveState();
    // The saved state must be restored after the stroke, or this clip would also cut the gain
    // panels and labels painted later on the same canvas.
    canvas.reduceClipRegion (inner.toNearestInt());
    strokeLine (canvas, output, palette::accent, 1.6f);
    canvas.restoreState();
}

//==============================================================================
juce::String markerLabel (float ms)
{
    // Precision follows size: 4.2 reads "4.2 ms", 38 reads "38 ms" and 1250 reads "1.25 s".
    if (ms < 1000.0f)
        return formatNumber (ms, ms < 10.0f ? 1 : 0, false) + " ms";
    return formatNumber (ms / 1000.0f, 2, false) + " s";
}

/** The marked time's dot on the gain curve and its label box. */
void paintTimeMarker (CardPaint& card, juce::Rectangle<float> inner, float markedMs, const GainPanel& panel,
                      const std::function<float (float)>& xOf, const std::function<float (float)>& yOf)
{
    auto& canvas = card.canvas;
    const auto& step = card.results.stepResponse;
    const auto count = juce::jlimit (0, StepResponseResult::maxPoints, (int) step.pointCount);

    // The negated comparison rejects NaN as well as negative times, and the last test rejects
    // infinity; a count below one would leave no point to read.
    if (count < 1 || ! (markedMs >= 0.0f) || ! std::isfinite (markedMs))
        return;

    const auto t = panel.event + markedMs / 1000.0f;
    // This inverts pointSeconds. A mark 21 ms after the attack at 1 s is t = 1.021, so (1021 − 1)
    // / 2 = 510, the point drawn at 1.021 s. The dot keeps the exact time in x and takes its gain
    // from the nearest point.
    const auto index = juce::jlimit (0, count - 1, (int) std::round ((1000.0f * t - 1.0f) / 2.0f));
    const auto mx = xOf (t), my = yOf (step.gainDb[index]);

    // The larger disc in the plot's colour leaves a 2 px ring that separates the dot from the
    // curve beneath it.
    fillDisc (canvas, mx, my, 11.0f, palette::plot);
    fillDisc (canvas, mx, my, 7.0f, palette::text);

    const auto label = markerLabel (markedMs);
    const auto font = canvas.fonts().font (11.0f, 500);
    const auto w = textWidth (font, label) + 12.0f;

    // The box goes to the upper right of the dot. It flips to the left when it would cross the
    // right edge, and below the dot when it would come within 16 px of the plot's top.
    auto left = mx + 8.0f;
    if (left + w > inner.getRight())
        left = mx - 8.0f - w;
    auto top = my - 22.0f;
    if (top < inner.getY() + 16.0f)
        top = my + 6.0f;

    const juce::Rectangle<float> box { left, top, w, 18.0f };
    canvas.setColour (palette::tipFill);
    canvas.fillRoundedRectangle (box, 5.0f);
    canvas.setFont (font);
    canvas.setColour (palette::text);
    canvas.drawText (label, box, juce::Justification::centred);
}

void paintGainPanels (CardPaint& card, juce::Rectangle<float> area, float footerY)
{
    auto& canvas = card.canvas;
    const auto& step = card.results.stepResponse;
    const auto count = juce::jlimit (0, StepResponseResult::maxPoints, (int) step.pointCount);
    const auto reacts = step.levelDependent != 0;

    // The gains at the two levels are part of the range because dashed lines mark them in every
    // panel; yOnAxis would otherwise pin those lines to an edge.
    const auto gainLow = axisValue (step.gainLowDb), gainHigh = axisValue (step.gainHighDb);
    auto lowest = juce::jmin (gainLow, gainHigh), highest = juce::jmax (gainLow, gainHigh);
    for (int i = 0; i < count; ++i)
    {
        // Points up to 0.95 s lie before the first panel's window at 0.98 s, so an excursion there
        // must not stretch an axis on which it is never seen.
        if (pointSeconds (i) <= 0.95f)
            continue;
        lowest = juce::jmin (lowest, axisValue (step.gainDb[i]));
        highest = juce::jmax (highest, axisValue (step.gainDb[i]));
    }

    auto lo = std::floor (lowest - 1.0f), hi = std::ceil (highest + 1.0f);
    // A range below 4 dB is widened by 2 dB at each end, so small ripples stay small and lo and hi
    // stay apart.
    if (hi - lo < 4.0f)
    {
        lo -= 2.0f;
        hi += 2.0f;
    }
    const auto gridStep = hi - lo > 16.0f ? 6.0f : (hi - lo > 8.0f ? 3.0f : 1.0f);
    // These times are indexed together with gainPanels and must keep its order: attack, release,
    // burst.
    const auto marked = std::array<float, 3> { step.attackMs, step.releaseMs, step.burstReleaseMs };

    // Three panels share the width left by two gaps of 10: an area 620 wide gives panels of 200
    // starting at 0, 210 and 420.
    const auto cw = (area.getWidth() - 20.0f) / 3.0f;

    for (int k = 0; k < 3; ++k)
    {
        const auto& panel = gainPanels[(size_t) k];
        juce::String caption = juce::String (panel.name) + ", gain dB";
        if (k == 0 && ! reacts)
            // Only between the step's two levels: a compressor whose threshold
            // lies above them still compresses the loudest levels of the ramp.
            caption << captionNoteSeparator() << "no gain change between " << formatNumber (step.lowDbfs, 0, false)
                    << " and " << formatNumber (step.highDbfs, 0, false) << " dBFS";

        const juce::Rectangle<float> outer { area.getX() + (float) k * (cw + 10.0f), area.getY(),
                                             juce::jmax (0.0f, cw), area.getHeight() };
        const auto inner = card.plotFrame (outer, caption, false);
        // The plot area is kept with its time range, which is what turning an x position back into
        // test seconds needs.
        card.state.stepPanels[(size_t) k] = { inner, panel.from, panel.to, panel.name };

        const auto qx = inner.getX(), qy = inner.getY(), qw = inner.getWidth(), qh = inner.getHeight();
        // All three panels use the same lo and hi, so their curves can be compared by height. The
        // two functions hold references to locals of this turn of the loop and must not be kept
        // beyond it.
        const std::function<float (float)> yOf = [&] (float g) { return yOnAxis (g, lo, hi, qy, qy + qh); };
        const std::function<float (float)> xOf = [&] (float t) { return qx + (t - panel.from) / (panel.to - panel.from) * qw; };

        const auto first = gridStep * std::ceil (lo / gridStep);
        for (int n = 0; n < maxLines && first + gridStep * (float) n <= hi + 0.01f; ++n)
        {
            const auto v = first + gridStep * (float) n;
            // Only the first panel carries gain labels, since the other two repeat its axis.
            gainGridLine (card, inner, yOf (v), v, k == 0, true);
        }

        canvas.setColour (palette::textFaint);
        const auto eventX = xOf (panel.event);
        drawDashedLine (canvas, eventX, qy, eventX, qy + qh);
        drawDashedLine (canvas, qx, yOf (gainLow), qx + qw, yOf (gainLow));
        drawDashedLine (canvas, qx, yOf (gainHigh), qx + qw, yOf (gainHigh));

        juce::Path curve;
        auto started = false;
        for (int i = 0; i < count; ++i)
        {
            const auto t = pointSeconds (i);
            // The window cuts one unbroken run out of the envelope, so skipping points leaves no
            // gap inside the curve.
            if (t < panel.from || t > panel.to)
                continue;

            addLinePoint (curve, { xOf (t), yOf (step.gainDb[i]) }, started);
        }
        strokeLine (canvas, curve, palette::accent, 1.8f);

        // Without a gain change between the two levels there is no reaction to time, so the marker
        // is left out.
        if (reacts)
            paintTimeMarker (card, inner, marked[(size_t) k], panel, xOf, yOf);

        const auto spanMs = (panel.to - panel.from) * 1000.0f;
        // The attack panel spans 300 ms and is labelled every 50, the burst panel 1000 ms every
        // 200, and the release panel 1500 ms every 250.
        const auto labelStep = spanMs <= 400.0f ? 50 : (spanMs <= 1100.0f ? 200 : 250);
        // Labels stop at the window's end, not at its full span: the attack panel has 280 ms after
        // its event, so its last label is 250. The extra 0.1 absorbs rounding in the subtraction.
        const auto lastMs = (panel.to - panel.event) * 1000.0f + 0.1f;

        canvas.setFont (card.axisFont());
        canvas.setColour (palette::textDim);
        // Counting starts at the event, so 0 stands under the dashed line and the stretch before
        // it has no labels.
        for (int u = 0; (float) u <= lastMs; u += labelStep)
            canvas.drawText (juce::String (u), { xOf (panel.event + (float) u / 1000.0f) - 22.0f, footerY + 2.0f, 44.0f, 12.0f },
                             juce::Justification::centred);
    }
}
} // namespace

//==============================================================================
void paintDynamicsView (CardPaint& card, juce::Rectangle<float> upper, juce::Rectangle<float> lower, float labelRowTop)
{
    auto& state = card.state;
    const auto& r = card.results;
    // The area is cleared on each paint, so none is left from an earlier one when the sidechain
    // plot is not drawn this time.
    state.sidechainPlotArea = {};

    const auto mainPass = mainPassDone (r);
    const auto suffix = mainPass ? juce::String() : measuringNote (state, captionNoteSeparator() + "measuring" + palette::ellipsis);

    auto levels = upper;
    if (mainPass && r.sidechainKey.keyBusReady != 0)
    {
        const auto w = upper.getWidth();
        // The sidechain plot takes 36 % of the width: of 500 it gets 180, and after the gap of 10
        // the levels keep 310. The two minimums keep the remaining width from going negative in a
        // very narrow card.
        const auto ws = juce::jmin (w, (float) juce::roundToInt (0.36f * w));
        paintSidechainPlot (card, { upper.getX() + w - ws, upper.getY(), ws, upper.getHeight() });
        levels.setWidth (w - ws - juce::jmin (w - ws, 10.0f));
    }

    const auto inner = card.plotFrame (levels, "Levels, dBFS: the 1 kHz sine in, and out" + suffix, false);

    // Without a valid step response the levels frame stays empty and the gain panels are not
    // drawn; the sidechain plot above does not depend on it.
    if (r.stepResponse.valid == 0)
        return;

    paintLevelsPlot (card, inner);
    paintGainPanels (card, lower, labelRowTop);
}

} // namespace vesperine
