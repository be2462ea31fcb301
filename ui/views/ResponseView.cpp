/*
 * Draws the card's frequency plot, level or phase over a logarithmic frequency axis, and the
 * readout that follows the pointer. paintResponsePlot has to run before paintHoverReadout on the
 * same card: it leaves the level-to-y mapping, the normalisation offset and the drawn-fit flag
 * there, and the readout reuses them to put its dots on the lines. The vertical range comes from
 * the largest deviation of the live and visible stored curves, and the layers are then painted
 * back to front, with the live curve over the others and the legend on top. Live and stored curves
 * share one frequency grid with a valid flag per point, while the loud sine sweep brings its own
 * frequencies.
 */
#include "ViewPainters.h"

#include "BenchViewKit.h"

#include "engine/record/NumberText.h"
#include "ui/controls/Palette.h"

#include <algorithm>
#include <cmath>

namespace vesperine
{

namespace
{
// The grid covers three decades from 20 Hz in 239 steps, so 1 kHz falls at ln(50) / ln(1000) * 239
// = 135.35 and the nearest point is 135. This index and halfGridStep both have to be worked out
// again if numCurvePoints changes.
constexpr int pointNear1kHz = 135;
constexpr int lastPoint = numCurvePoints - 1;

/** Half a grid step (1000^(1/478)): how far a hatched band reaches beyond its end points. */
constexpr double halfGridStep = 1.0145562887191772;

/** An alpha fraction as the colour's alpha byte. */
juce::uint8 alphaByte (float fraction) noexcept
{
    // Written as a negated comparison so that NaN also ends here and never reaches the rounding.
    if (! (fraction > 0.0f))
        return 0;
    // Capping here keeps the product below within a byte; 0.2, for instance, gives 51.
    if (fraction >= 1.0f)
        return 255;
    return (juce::uint8) juce::roundToInt (fraction * 255.0f);
}

// The one test for phase against magnitude: values, offset, range and labels all ask it, so they
// switch together.
bool phaseMode (const CardPaint& card) noexcept { return card.benchView (MeasurementView::phase); }

const float* displayedCurve (const CardPaint& card) noexcept
{
    return phaseMode (card) ? card.snapshot.phaseDeg : card.snapshot.magnitudeDb;
}

// The pointer looks into the stored curve's own data and must not outlive it. Its index is the
// same grid index as in the live curve.
const float* storedValues (const CardPaint& card, const StoredCurve& curve) noexcept
{
    return phaseMode (card) ? curve.phaseDeg.data() : curve.magnitudeDb.data();
}

/** The normalisation offset of a magnitude curve: its level near 1 kHz when
    "normalise" is on, nothing in phase mode.
*/
float offsetOf (const CardPaint& card, const float* magnitude, const std::uint8_t* valid)
{
    return card.state.normalise && ! phaseMode (card) ? levelNear1kHz (magnitude, valid) : 0.0f;
}

// Measured on the stored curve's own magnitude, so with normalising on each curve moves by its own
// level: one that sits at -3 dB near 1 kHz is raised by 3 dB and meets the others at 0.
float storedOffset (const CardPaint& card, const StoredCurve& curve)
{
    return offsetOf (card, curve.magnitudeDb.data(), curve.pointValid.data());
}

// Range finding, drawing and the hover readout all go through this filter, so a hidden curve
// neither widens the axis nor appears in the readout. Null entries in the list are skipped.
template <typename Visit>
void forEachVisibleStoredCurve (const CardPaint& card, Visit&& visit)
{
    for (const auto* curve : card.state.storedCurves)
        if (curve != nullptr && curve->visible)
            visit (*curve);
}

// Carries a running maximum: m goes in as the largest deviation so far and comes back raised if
// this curve exceeds it, so calls can be chained over several curves. With offset 2, a value of -5
// counts as 7. A curve without valid points returns m unchanged.
float largestDeviation (const float* values, const std::uint8_t* valid, float offset, float m)
{
    for (int i = 0; i < numCurvePoints; ++i)
        if (valid[i] != 0)
            m = juce::jmax (m, std::abs (values[i] - offset));
    return m;
}

// Returns -1 when no point is valid, which callers use as the test for an empty measurement.
int firstValid (const std::uint8_t* valid) noexcept
{
    for (int i = 0; i < numCurvePoints; ++i)
        if (valid[i] != 0)
            return i;
    return -1;
}

// Mirrors firstValid from the top end, so the two are -1 together and checking one of them is
// enough.
int lastValid (const std::uint8_t* valid) noexcept
{
    for (int i = lastPoint; i >= 0; --i)
        if (valid[i] != 0)
            return i;
    return -1;
}

// The fit describes level only, so it is left out in phase mode, and a fit without bands counts as
// no fit.
bool eqFitApplies (const CardPaint& card)
{
    const auto& fit = card.state.eqFit;
    return card.state.showEqFit && ! phaseMode (card) && fit.valid && ! fit.bands.empty();
}

// Two finished sweep points are the least that make a line segment, which both the drawn curve and
// the interpolation in loudSineAt need.
bool loudSineApplies (const CardPaint& card)
{
    return card.state.onBench && ! phaseMode (card) && card.results.distortionSweep.done >= 2;
}

juce::String caption (const CardPaint& card)
{
    if (phaseMode (card))
        return "Phase, degrees, latency removed";
    if (card.benchView (MeasurementView::response))
        return "Magnitude, dB, pink noise at " + formatNumber (card.results.testLevelDbfs, 0, false) + " dBFS";
    return "Response";
}

//==============================================================================
/** Hatched bands where the output is mostly added, each recorded, clipped or empty. */
void drawMostlyAddedBands (CardPaint& card, juce::Rectangle<float> inner)
{
    auto& canvas = card.canvas;
    const auto* flags = card.snapshot.lowCoherence;

    // There is no increment in the loop header: the body moves on by one point over clear flags
    // and by a whole run over set ones.
    for (int i = 0; i < numCurvePoints;)
    {
        if (flags[i] == 0)
        {
            ++i;
            continue;
        }

        // After this scan the run is the points i to j - 1. The flag at i is set, so j ends at
        // least one past i and the outer loop always advances.
        auto j = i;
        while (j < numCurvePoints && flags[j] != 0)
            ++j;

        // The widening is by ratio because the axis is logarithmic; it gives a single flagged
        // point a visible width of one grid step. The limits then hold the band inside the plot.
        const auto left = juce::jmax (card.xOfFrequency (curveFrequency (i) / halfGridStep), inner.getX());
        const auto right = juce::jmin (card.xOfFrequency (curveFrequency (j - 1) * halfGridStep), inner.getRight());
        juce::Rectangle<float> band;
        // A run that lies wholly outside the visible frequencies ends up with right below left,
        // and the band then stays the default empty rectangle.
        if (right - left >= 0.0f && inner.getHeight() >= 0.0f)
            band = { left, inner.getY(), right - left, inner.getHeight() };

        // Recorded before the empty check, so the list also tells that a run exists when it is out
        // of view. paintResponsePlot relies on that for the legend entry and for holding back the
        // placeholder text.
        card.state.mostlyAddedAreas.push_back (band);
        i = j;

        if (band.isEmpty())
            continue;

        canvas.setColour (palette::pink.withAlpha ((juce::uint8) 0x0d));
        canvas.fillRect (band);

        juce::Path hatching;
        const auto h = band.getHeight();
        // Each line rises h across and h up, at 45 degrees. Starting one height left of the band
        // lets the lines that enter through its left edge fill the upper left corner; the parts
        // that stick out are cut by the clip below.
        for (auto x = band.getX() - h; x < band.getRight(); x += 8.0f)
        {
            hatching.startNewSubPath (x, band.getBottom());
            hatching.lineTo (x + h, band.getY());
        }

        // The clip must be undone for each band, or the next band would be limited to this one's
        // area.
        canvas.saveState();
        canvas.reduceClipRegion (band);
        canvas.setColour (palette::pink.withAlpha ((juce::uint8) 0x21));
        canvas.strokePath (hatching, { 1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt });
        canvas.restoreState();
    }
}

void drawStoredCurves (CardPaint& card, const LevelMapping& yOfLevel)
{
    auto& canvas = card.canvas;
    // The path takes the offset off each value before mapping it, the same subtraction the hover
    // readout makes, so a marker lands on its line.
    forEachVisibleStoredCurve (card, [&] (const StoredCurve& curve) {
        const auto offset = storedOffset (card, curve);
        const auto path = validPointsPath (card.mapping, storedValues (card, curve), curve.pointValid.data(),
                                           [&] (float v) { return yOfLevel (v - offset); });
        strokeCurve (canvas, path, curve.colour.withAlpha (alphaByte (0.9f * curve.opacity)), 1.4f);
    });
}

// Pass filters are named by type alone, and the other bands by their signed gain, with the word
// shelf added for the two shelf types.
juce::String bandLabel (const EqBand& band)
{
    if (band.type == EqBand::highPass)
        return "HP";
    if (band.type == EqBand::lowPass)
        return "LP";

    auto text = formatNumber (band.gainDb, 1, true);
    if (band.type == EqBand::lowShelf || band.type == EqBand::highShelf)
        text << " shelf";
    return text;
}

/** The dashed fit curve over the measured span, and a marker with its label per band. */
void drawEqFit (CardPaint& card, juce::Rectangle<float> inner, const LevelMapping& yOfLevel, float offset)
{
    const auto* valid = card.snapshot.pointValid;
    const auto a = firstValid (valid), b = lastValid (valid);
    if (a < 0)
        return;

    auto& canvas = card.canvas;
    const auto& fit = card.state.eqFit;
    // Tells paintHoverReadout that there is a fit curve to report on; it is set only after the
    // check for a valid point has passed.
    card.eqFitDrawn = true;

    juce::Path curve;
    auto started = false;
    // The fit is computed from its bands at each grid point, so it runs straight through gaps in
    // the measured curve and is limited only by the first and last valid points.
    for (int i = a; i <= b; ++i)
        addLinePoint (curve, { card.xOfFrequency (curveFrequency (i)), yOfLevel (eqResponseAt (fit, curveFrequency (i)) - offset) }, started);

    juce::Path dashed;
    const float dashes[] = { 5.0f, 4.0f };
    // The dashes, 5 px on and 4 px off, come back as an outline, which is why the result is filled
    // and not stroked.
    juce::PathStrokeType (1.3f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
        .createDashedStroke (dashed, curve, dashes, 2);
    canvas.setColour (palette::text.withAlpha ((juce::uint8) 0x8c));
    canvas.fillPath (dashed);

    const auto font = canvas.fonts().font (10.0f, 500);
    const auto fLowest = curveFrequency (a), fHighest = curveFrequency (b);
    auto lastRight = -1.0e9f;

    for (const auto& band : fit.bands)
    {
        // Bands outside the measured span get no marker, since the curve is not drawn there. The
        // negated form also drops a NaN frequency.
        if (! (band.frequencyHz >= fLowest && band.frequencyHz <= fHighest))
            continue;

        const auto x = card.xOfFrequency (band.frequencyHz);
        const auto y = yOfLevel (eqResponseAt (fit, band.frequencyHz) - offset);

        // A disc in the plot's own colour goes down first, so the curve does not show through the
        // ring.
        canvas.setColour (palette::plot);
        canvas.fillEllipse ({ x - 4.5f, y - 4.5f, 9.0f, 9.0f });
        juce::Path ring;
        ring.addEllipse (x - 3.5f, y - 3.5f, 7.0f, 7.0f);
        canvas.setColour (palette::text.withAlpha ((juce::uint8) 0xbf));
        canvas.strokePath (ring, juce::PathStrokeType (1.3f));

        const auto label = bandLabel (band);
        const auto w = textWidth (font, label) + 8.0f;
        const auto left = x - w / 2.0f;
        // A label that would begin before the previous one's right end plus 4 px is dropped while
        // its marker stays. Labels are placed in the order of the bands, so where they crowd, the
        // earlier band keeps its label.
        if (left < lastRight)
            continue;
        lastRight = left + w + 4.0f;

        // Cuts are labelled below the curve and boosts above it, on the outer side of the bump.
        // Pass filters go above whatever their stored gain is.
        const auto above = band.type == EqBand::highPass || band.type == EqBand::lowPass || band.gainDb >= 0.0f;
        // The lower limit keeps the 13 px box inside the plot, and the upper one holds it off the
        // top edge, where the legend sits. The upper limit is applied last, so it wins in a very
        // short plot.
        const auto top = juce::jmax (inner.getY() + 14.0f, juce::jmin (above ? y - 20.0f : y + 8.0f,
                                                                       inner.getBottom() - 14.0f));
        const juce::Rectangle<float> box { left, top, w, 13.0f };
        canvas.setColour (palette::plot.withAlpha ((juce::uint8) 0xd9));
        canvas.fillRoundedRectangle (box, 4.0f);
        canvas.setFont (font);
        canvas.setColour (palette::textMuted);
        canvas.drawText (label, box, juce::Justification::centred);
    }
}

// Takes the live curve's offset and not one of its own, so normalising shifts both alike and the
// gap between loud sine and pink noise keeps its size.
void drawLoudSine (CardPaint& card, const LevelMapping& yOfLevel, float offset)
{
    auto& canvas = card.canvas;
    const auto& sweep = card.results.distortionSweep;
    const auto path = sweepPointsPath (card.mapping, sweep.frequencyHz, sweep.gainDb, sweep.done,
                                       [&] (float v) { return yOfLevel (v - offset); });
    strokeCurve (canvas, path, palette::blue.withAlpha ((juce::uint8) 0xd9), 1.3f);
    drawDotsOnPath (canvas, path, 4.0f);
}

/** The legend row at the top of the plot, laid out from its right edge, each entry on a backing box. */
void drawLegend (CardPaint& card, juce::Rectangle<float> inner, bool loudSine, bool mostlyAdded)
{
    auto& canvas = card.canvas;
    const auto font = canvas.fonts().font (10.5f, 500);
    const auto top = inner.getY() + 2.0f;
    auto room = inner.getWidth();

    // Places one entry against the right end of the remaining room and then shrinks that room.
    // With 300 px left and a 52 px name, the entry is 70 px wide, starts 230 px in and leaves 218
    // px for the next. Both subtractions are limited by the room, so it never goes below zero and
    // late entries are squeezed instead.
    const auto entry = [&] (const juce::String& name, auto&& drawSwatch) {
        const auto w = juce::jmin (room, textWidth (font, name) + 18.0f);
        const auto left = inner.getX() + room - w;

        canvas.setColour (palette::plot.withAlpha ((juce::uint8) 0xe6));
        canvas.fillRoundedRectangle ({ left - 5.0f, top - 1.0f, w + 10.0f, 16.0f }, 5.0f);
        drawSwatch (left);
        canvas.setFont (font);
        canvas.setColour (palette::textMuted);
        canvas.drawText (name, { left + 14.0f, top, juce::jmax (0.0f, w - 14.0f), 14.0f },
                         juce::Justification::centredLeft);

        room -= w;
        room -= juce::jmin (room, 12.0f);
    };

    const auto lineSwatch = [&] (juce::Colour colour) {
        // Colour and top are copied because this inner function outlives the call that receives
        // colour; the canvas belongs to drawLegend and can be held by reference.
        return [&canvas, colour, top] (float left) {
            canvas.setColour (colour);
            canvas.fillRoundedRectangle ({ left, top + 5.5f, 10.0f, 3.0f }, 1.5f);
        };
    };

    if (loudSine)
    {
        // Entries fill from the right, so the first call here ends up rightmost. The live curve is
        // named only when the loud sine is there to be told apart from it.
        entry ("Loud sine", lineSwatch (palette::blue));
        entry ("Pink noise", lineSwatch (palette::accent));
    }

    if (mostlyAdded)
        entry ("Mostly added", [&] (float left) {
            const juce::Rectangle<float> swatch { left, top + 3.0f, 10.0f, 8.0f };
            canvas.setColour (palette::pink.withAlpha ((juce::uint8) 0x40));
            canvas.fillRoundedRectangle (swatch, 1.5f);
            canvas.setColour (palette::pink.withAlpha ((juce::uint8) 0xb2));
            canvas.drawRoundedRectangle (swatch, 1.5f, 1.0f);
        });
}

void drawPlaceholderText (CardPaint& card, juce::Rectangle<float> inner)
{
    const auto& state = card.state;
    juce::String text;
    if (state.onBench)
        text = measuringNote (state, "Measuring" + palette::ellipsis);
    else if (state.onAudioFile)
        text = state.status;
    else
        text = "Needs broadband input. Play music through the chain.";

    // The status of an audio file may be empty, and then no plate is drawn either.
    if (text.isEmpty())
        return;

    auto& canvas = card.canvas;
    canvas.setFont (canvas.fonts().font (11.5f, 400));
    canvas.setColour (palette::textFaint);
    const juce::Rectangle<float> box { inner.getX() + 40.0f, inner.getY(), juce::jmax (0.0f, inner.getWidth() - 80.0f),
                                       inner.getHeight() };
    drawMessageOnPlate (canvas, text, box.toNearestInt(), 3, 1.0f);
}

//==============================================================================
juce::String levelText (const CardPaint& card, float v)
{
    return phaseMode (card) ? formatNumber (v, 0, true) + juce::String::fromUTF8 ("\xc2\xb0")
                            : formatNumber (v, 2, true) + " dB";
}

/** The loud sine's gain at f, interpolated on a log axis between its two
    neighbouring sweep points; false when f lies outside the sweep.
*/
bool loudSineAt (const DistortionSweepResult& sweep, double f, float& value)
{
    // Takes the first segment whose two ends enclose f, so the frequencies have to rise along the
    // sweep. Fewer than two finished points give no segment and return false with value untouched.
    for (int k = 0; k + 1 < sweep.done; ++k)
    {
        const double f0 = sweep.frequencyHz[k], f1 = sweep.frequencyHz[k + 1];
        if (! (f0 > 0.0 && f1 > 0.0 && f0 <= f && f <= f1))
            continue;

        const auto g0 = sweep.gainDb[k], g1 = sweep.gainDb[k + 1];
        // The position is a ratio of logarithms, matching the axis: 1414 Hz between 1000 and 2000
        // Hz gives about 0.5, halfway between the two gains. Two equal frequencies would divide by
        // zero, so they take the first gain.
        const auto t = f1 > f0 ? std::log (f / f0) / std::log (f1 / f0) : 0.0;
        value = (float) (g0 + (g1 - g0) * t);
        return true;
    }
    return false;
}
} // namespace

//==============================================================================
float levelNear1kHz (const float* values, const std::uint8_t* valid)
{
    for (const int c : { 4, 12, 48 })
    {
        // Sized for the widest window, 48 points each side and the centre.
        float collected[2 * 48 + 1];
        int count = 0;
        for (int i = juce::jmax (0, pointNear1kHz - c); i <= pointNear1kHz + juce::jmin (c, lastPoint - pointNear1kHz); ++i)
            if (valid[i] != 0 && std::isfinite (values[i])) // a NaN would break the selection's ordering
                collected[count++] = values[i];

        if (count >= 3)
        {
            // Only the middle element has to be in its sorted place. With an even count this is
            // the upper of the two middle values: for four values, the third smallest.
            std::nth_element (collected, collected + count / 2, collected + count);
            return collected[count / 2];
        }
    }
    return 0.0f;
}

float symmetricHalfRange (float largestMagnitude) noexcept
{
    if (largestMagnitude <= 5.0f)
        return 6.0f;
    return largestMagnitude <= 11.0f ? 12.0f : 24.0f;
}

// Starts a new subpath after each run of invalid points, so a gap stays open instead of being
// bridged by a straight line. No valid points give an empty path.
juce::Path validPointsPath (const FrequencyMapping& mapping, const float* values, const std::uint8_t* valid,
                            const ValueToY& yOf)
{
    juce::Path path;
    auto previousValid = false;
    for (int i = 0; i < numCurvePoints; ++i)
    {
        const auto ok = valid[i] != 0;
        if (ok)
        {
            const juce::Point<float> p { mapping.xOf (curveFrequency (i)), yOf (values[i]) };
            if (previousValid)
                path.lineTo (p);
            else
                path.startNewSubPath (p);
        }
        previousValid = ok;
    }
    return path;
}

juce::Path sweepPointsPath (const FrequencyMapping& mapping, const float* frequencies, const float* values,
                            int count, const ValueToY& yOf)
{
    juce::Path path;
    auto started = false;
    // A frequency of zero or below has no place on a logarithmic axis, so such a point is left
    // out.
    for (int k = 0; k < count; ++k)
        if (frequencies[k] > 0.0f)
            addLinePoint (path, { mapping.xOf (frequencies[k]), yOf (values[k]) }, started);
    return path;
}

void drawDotsOnPath (ViewCanvas& canvas, const juce::Path& path, float diameter)
{
    const auto r = diameter / 2.0f;
    // Reads the points back from the finished path, so the dots sit exactly where the line was
    // drawn. Other element types are passed over.
    for (juce::Path::Iterator it (path); it.next();)
        if (it.elementType == juce::Path::Iterator::startNewSubPath || it.elementType == juce::Path::Iterator::lineTo)
            canvas.fillEllipse ({ it.x1 - r, it.y1 - r, diameter, diameter });
}

//==============================================================================
juce::Rectangle<float> paintResponsePlot (CardPaint& card, juce::Rectangle<float> outer)
{
    auto& canvas = card.canvas;
    auto& state = card.state;
    const auto& snapshot = card.snapshot;
    const auto phase = phaseMode (card);

    const auto inner = card.plotFrame (outer, caption (card), true);
    const auto* curve = displayedCurve (card);
    const auto offset = offsetOf (card, snapshot.magnitudeDb, snapshot.pointValid);

    // Deviations are taken after the offset, as the curves are drawn, so the chosen range fits the
    // shifted curves.
    auto m = largestDeviation (curve, snapshot.pointValid, offset, 0.0f);
    forEachVisibleStoredCurve (card, [&] (const StoredCurve& stored) {
        m = largestDeviation (storedValues (card, stored), stored.pointValid.data(), storedOffset (card, stored), m);
    });

    float half, centre = 0.0f, step;
    if (phase)
    {
        half = m <= 40.0f ? 45.0f : (m <= 85.0f ? 90.0f : 180.0f);
        step = half / 3.0f;
    }
    else
    {
        // The automatic span is stored in the state even when a fixed span is in force, and it is
        // left as it was in phase mode.
        state.autoDbSpan = symmetricHalfRange (m);
        half = state.dbSpan > 0.0f ? state.dbSpan : state.autoDbSpan;
        centre = state.dbOffset;
        // Two steps to each side for the larger ranges, such as 3 dB for a half range of 6; at 3
        // dB or less the lines are 1 dB apart.
        step = half <= 3.0f ? 1.0f : half / 2.0f;
    }

    // Despite the name of the call, the result is the mapping from a level to a y position, not a
    // path.
    const auto yOfLevel = buildCurvePath (inner.getY() + inner.getHeight() / 2.0f, inner.getHeight(), half, centre);
    card.responseY = yOfLevel;
    card.responseOffset = offset;
    // Reset on each paint, since drawEqFit only ever sets it; otherwise the readout could report a
    // fit that is no longer drawn.
    card.eqFitDrawn = false;

    drawMagnitudeGrid (canvas, card.axisFont(), inner.getX(), inner.getWidth(), centre + half, centre - half, step,
                       yOfLevel);

    // Curves may leave the chosen range, so everything up to the restore is cut at the plot's
    // edge.
    canvas.saveState();
    canvas.reduceClipRegion (inner.toNearestInt());

    if (! (state.onBench && outputIsItsTail (card.results)))
        drawMostlyAddedBands (card, inner);

    drawStoredCurves (card, yOfLevel);

    if (eqFitApplies (card))
        drawEqFit (card, inner, yOfLevel, offset);

    const auto loudSine = loudSineApplies (card);
    if (loudSine)
        drawLoudSine (card, yOfLevel, offset);

    const auto path = validPointsPath (card.mapping, curve, snapshot.pointValid,
                                       [&] (float v) { return yOfLevel (v - offset); });
    // A wide, faint stroke under the thin one gives the live curve its glow.
    strokeCurve (canvas, path, palette::accent.withAlpha ((juce::uint8) 0x33), 5.0f);
    strokeCurve (canvas, path, palette::accent, 1.8f);

    drawLegend (card, inner, loudSine, ! state.mostlyAddedAreas.empty());

    // The placeholder is for a plot with nothing to show: flagged runs count as content even when
    // no point is valid.
    if (firstValid (snapshot.pointValid) < 0 && state.mostlyAddedAreas.empty())
        drawPlaceholderText (card, inner);

    canvas.restoreState();
    return inner;
}

//==============================================================================
void paintHoverReadout (CardPaint& card)
{
    const auto& state = card.state;
    const auto response = state.responsePlotArea;
    const auto spectrum = state.spectrumPlotArea;
    const auto harmonicsView = card.benchView (MeasurementView::harmonics);

    // Outside the harmonics view, a solo input without a plugin is enough to have a spectrum worth
    // reading.
    const auto shown = harmonicsView ? state.hasData : (state.hasData || state.soloWithoutPlugin);
    juce::Point<float> pointer;
    if (! hoverPointer (state, pointer) || ! shown)
        return;

    if (! response.contains (pointer) && ! spectrum.contains (pointer))
        return;

    const auto& mapping = card.mapping;
    // The division below needs a positive width.
    if (! (mapping.plotWidth > 0.0f))
        return;

    // Turns the pointer position back into a frequency, the inverse of the axis mapping, and holds
    // it within the visible range.
    const auto t = juce::jlimit (0.0, 1.0, (double) (pointer.x - mapping.plotLeft) / mapping.plotWidth);
    const auto frequency = mapping.fLow * std::exp (mapping.lnRange * t);
    // Snaps to the nearest grid point: 1000 Hz gives 135.35 and so point 135, about 990 Hz. The
    // limit matters when the axis shows frequencies beyond the grid's ends.
    const auto i = juce::jlimit (0, lastPoint,
                                 (int) std::lround (std::log (frequency / 20.0) / std::log (1000.0) * lastPoint));
    const auto fi = curveFrequency (i);
    // The line and its dots stand at the grid point the values belong to, while the title of the
    // box shows the pointer's own frequency.
    const auto xs = card.xOfFrequency (fi);

    auto& canvas = card.canvas;
    const auto hasResponse = ! response.isEmpty(), hasSpectrum = ! spectrum.isEmpty();
    // With both plots present, one line runs from the top of the response to the bottom of the
    // spectrum.
    const auto top = hasResponse ? response.getY() : spectrum.getY();
    const auto bottom = hasSpectrum ? spectrum.getBottom() : response.getBottom();
    drawHoverLine (canvas, xs, top, bottom);

    std::vector<ReadoutRow> rows;
    const auto& snapshot = card.snapshot;

    if (hasResponse)
    {
        const auto name = phaseMode (card) ? "Phase" : "Response";
        const auto offset = card.responseOffset;
        const auto& yOfLevel = card.responseY;

        if (snapshot.pointValid[i] != 0)
        {
            const auto v = displayedCurve (card)[i] - offset;
            drawMarkerDot (canvas, xs, yOfLevel (v), palette::accent);
            rows.push_back ({ palette::accent, name, levelText (card, v) });
        }
        else if (snapshot.lowCoherence[i] != 0)
            rows.push_back ({ palette::pink, name, "mostly added" });

        if (card.eqFitDrawn)
            rows.push_back ({ palette::text.withAlpha ((juce::uint8) 0x8c), "EQ fit",
                              levelText (card, eqResponseAt (state.eqFit, fi) - offset) });

        float loud = 0.0f;
        if (loudSineApplies (card) && loudSineAt (card.results.distortionSweep, fi, loud))
        {
            const auto v = loud - offset;
            drawMarkerDot (canvas, xs, yOfLevel (v), palette::blue);
            rows.push_back ({ palette::blue, "Loud sine", levelText (card, v) });
        }

        forEachVisibleStoredCurve (card, [&] (const StoredCurve& stored) {
            if (stored.pointValid[(size_t) i] == 0)
                return;
            // Uses the stored curve's own offset, as in drawStoredCurves, and not the live curve's
            // responseOffset.
            const auto v = storedValues (card, stored)[i] - storedOffset (card, stored);
            drawMarkerDot (canvas, xs, yOfLevel (v), stored.colour);
            rows.push_back ({ stored.colour, stored.name, levelText (card, v) });
        });
    }

    if (hasSpectrum)
    {
        // With a single curve it takes the accent colour; next to the added signal, the output is
        // drawn in the subdued one.
        const auto single = card.spectrumMode() || harmonicsView;
        const auto v = harmonicsView ? snapshot.spectrumDb[i] : snapshot.outputDb[i];
        const auto colour = single ? palette::accent : palette::textSubtle;
        drawMarkerDot (canvas, xs, card.spectrumY (v), colour);
        rows.push_back ({ colour, state.soloWithoutPlugin ? "Input" : "Output", formatNumber (v, 1, false) + " dBFS" });

        // The same condition that holds back the hatched bands in paintResponsePlot also drops the
        // added level here, so the two plots agree.
        if (! single && ! (state.onBench && outputIsItsTail (card.results)))
        {
            const auto r = snapshot.residualDb[i];
            drawMarkerDot (canvas, xs, card.spectrumY (r), palette::pink);
            rows.push_back ({ palette::pink, "Added", formatNumber (r, 1, false) + " dBFS" });
        }
    }

    drawReadoutBox (canvas, xs, pointer.y, unionOfBounds (response, spectrum), fineFrequencyText (frequency), rows);
}

} // namespace vesperine
