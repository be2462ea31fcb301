/*
 * Draws the level ramp's results twice over one input scale of −60 to 0 dBFS: output against input
 * in a square plot, and gain against input beside it. Nothing is plotted until the main pass is
 * done and at least one step stands above the floor; the same test then decides which steps are
 * scaled, drawn and hovered. Both plots and the read-out take their figures from the same three
 * lambdas over the snapshot, so they agree. The hover marks come last, to lie over the curves.
 */
#include "ViewPainters.h"

#include "BenchViewKit.h"

#include "engine/dsp/ToneStanding.h"
#include "engine/record/NumberText.h"
#include "ui/controls/Palette.h"

#include <cmath>

namespace vesperine
{

namespace
{
/** Where a level (dBFS) lies between −60 and 0 dBFS, 0 to 1. */
float levelFraction (float level) noexcept
{
    // −45 dBFS gives 15 / 60 = 0.25; a level outside the range is held at the nearer edge, so no
    // point leaves the plot.
    return juce::jlimit (0.0f, 1.0f, (axisValue (level) + 60.0f) / 60.0f);
}

constexpr float inputGrid[] = { -60.0f, -48.0f, -36.0f, -24.0f, -12.0f, 0.0f };

void strokeRampCurve (ViewCanvas& canvas, const juce::Path& path)
{
    if (! path.isEmpty())
        strokeCurve (canvas, path, palette::blue, 1.8f);
}
} // namespace

//==============================================================================
void paintDynamicsRampView (CardPaint& card)
{
    auto& canvas = card.canvas;
    const auto& snapshot = card.results.snapshot;
    // The count bounds every later index into the snapshot's level arrays, so it is held to their
    // size.
    const auto count = juce::jlimit (0, AnalysisSnapshot::numLevelEntries, (int) snapshot.levelCount);

    if (! mainPassDone (card.results) || count < 2)
    {
        drawPlaceholder (canvas, card.content, measuringNote (card.state, "Measuring the level ramp" + palette::ellipsis));
        return;
    }

    // Steps whose output sank into the floor (a mute, a filter that removes
    // the ramp's sine) are the floor, not the plug-in: they are not drawn.
    // The output is an RMS level: a sine's level is 3 dB above it.
    const auto stands = [&] (int i) { return toneStands (snapshot.levelOutDb[i] + 3.01f, analysisFloorDbfs, ToneFigure::level); };
    int standing = 0;
    for (int i = 0; i < count; ++i)
        standing += stands (i) ? 1 : 0;

    // Past this return at least one step stands, which the hover search at the end relies on to
    // find a point.
    if (standing == 0)
    {
        drawPlaceholder (canvas, card.content, "The ramp's sine does not come out of the plugin above the floor: no level to plot.");
        return;
    }

    const auto input = [&] (int i) { return axisValue (snapshot.levelInDb[i]); };
    const auto output = [&] (int i) { return axisValue (snapshot.levelOutDb[i]); };
    const auto gain = [&] (int i) { return output (i) - input (i); };

    // Layout: a square plot at the left, the gains at the right.
    const auto c = card.content;
    const auto h = juce::jmax (c.getHeight() - 14.0f, 0.0f);
    // The left panel takes half the width at most, and no more than its height plus 40. A content
    // area of 600 by 254 gives h = 240, a = 280 and, after the gap of 8, 312 for the gains.
    const auto a = juce::jmin (c.getWidth(), c.getWidth() / 2.0f, h + 40.0f);
    const auto gap = juce::jmin (c.getWidth() - a, 8.0f);

    //==============================================================================
    const auto leftInner = drawPlotPanel (canvas, { c.getX(), c.getY(), a, h }, "Output against input, dBFS");
    // One side length for both axes gives input and output the same scale, so the diagonal below
    // runs at 45 degrees.
    const auto s = juce::jmin (leftInner.getWidth(), leftInner.getHeight());
    const juce::Rectangle<float> square { leftInner.getCentreX() - s / 2.0f, leftInner.getCentreY() - s / 2.0f, s, s };
    const auto x0 = square.getX(), y0 = square.getY();
    const auto xOf = [&] (float v) { return x0 + levelFraction (v) * s; };
    const auto yOf = [&] (float v) { return y0 + s - levelFraction (v) * s; };

    canvas.setFont (card.axisFont());
    for (auto v : inputGrid)
    {
        canvas.setColour (palette::grid);
        if (s > 0.0f)
        {
            canvas.fillRect ({ x0, std::round (yOf (v)), s, 1.0f });
            canvas.fillRect ({ std::round (xOf (v)), y0, 1.0f, s });
        }

        canvas.setColour (palette::textDim);
        canvas.drawText (formatNumber (v, 0, false), { x0 - 46.0f, yOf (v) - 7.0f, 40.0f, 14.0f },
                         juce::Justification::centredRight);
        canvas.drawText (formatNumber (v, 0, false), { xOf (v) - 16.0f, y0 + s + 2.0f, 32.0f, 12.0f },
                         juce::Justification::centred);
    }

    // On this line output equals input. A step drawn below it lost level in the plug-in, a step
    // above it gained level.
    juce::Path diagonal;
    diagonal.startNewSubPath (x0, y0 + s);
    diagonal.lineTo (x0 + s, y0);
    canvas.setColour (palette::outlineHover);
    canvas.strokePath (diagonal, juce::PathStrokeType (1.0f));

    juce::Path transfer;
    // The flag is cleared at a step that does not stand, so the line breaks there instead of
    // bridging the gap.
    auto transferStarted = false;
    for (int i = 0; i < count; ++i)
    {
        if (stands (i))
            addLinePoint (transfer, { xOf (input (i)), yOf (output (i)) }, transferStarted);
        else
            transferStarted = false;
    }
    strokeRampCurve (canvas, transfer);
    // The dots also show a standing step whose neighbours both fell out, which has no line to mark
    // it.
    for (int i = 0; i < count; ++i)
        if (stands (i))
            drawMarkerDot (canvas, xOf (input (i)), yOf (output (i)), palette::blue);

    //==============================================================================
    auto gainMin = 0.0f, gainMax = 0.0f;
    // Both limits start at 0, so the axis includes the 0 dB line even when all the gains have the
    // same sign.
    for (int i = 0; i < count; ++i)
    {
        if (! stands (i))
            continue;

        gainMin = juce::jmin (gainMin, axisValue (gain (i)));
        gainMax = juce::jmax (gainMax, axisValue (gain (i)));
    }

    // About four steps cover the range plus some room. Gains from −12 to 0 give (12 * 1.2 + 2) *
    // 0.25 = 4.1, which becomes a step of 5; lo is then −15 and hi is 5. With no gain at all the
    // step is 1 and the axis runs from −1 to 1.
    const auto step = (float) niceStep (juce::jmax (1.0e-6, juce::jmax (1.0, (gainMax - gainMin) * 1.2 + 2.0) * 0.25));
    const auto lo = step * std::floor ((gainMin - 0.5f) / step);
    const auto hi = step * std::ceil ((gainMax + 0.5f) / step);

    const auto right = drawPlotPanel (canvas, { c.getX() + a + gap, c.getY(), c.getWidth() - a - gap, h },
                                      "Gain at each input level, dB");
    const auto rx = right.getX(), ry = right.getY(), rw = right.getWidth(), rh = right.getHeight();
    // The half decibel added at each end above keeps hi greater than lo, so this division never
    // meets zero.
    const auto gainY = [&] (float g) { return ry + rh - juce::jlimit (0.0f, 1.0f, (axisValue (g) - lo) / (hi - lo)) * rh; };
    const auto rightX = [&] (float v) { return rx + levelFraction (v) * rw; };

    drawValueAxis (canvas, right, lo, hi, step, step < 1.0f ? 1 : 0);

    canvas.setFont (card.axisFont());
    for (auto v : inputGrid)
    {
        const auto x = rightX (v);
        canvas.setColour (palette::grid);
        if (rh > 0.0f)
            canvas.fillRect ({ std::round (x), ry, 1.0f, rh });

        canvas.setColour (palette::textDim);
        // The last label carries the unit and ends at the plot's right edge; centred like the
        // others, it would run past it.
        if (v >= 0.0f)
            canvas.drawText ("0 dBFS in", { x - 60.0f, ry + rh + 8.0f, 60.0f, 12.0f }, juce::Justification::centredRight);
        else
            canvas.drawText (formatNumber (v, 0, false), { x - 16.0f, ry + rh + 8.0f, 32.0f, 12.0f },
                             juce::Justification::centred);
    }

    canvas.setColour (palette::outlineHover);
    if (rw > 0.0f)
        canvas.fillRect ({ rx, std::round (gainY (0.0f)), rw, 1.0f });

    juce::Path gains;
    auto gainsStarted = false;
    for (int i = 0; i < count; ++i)
    {
        if (stands (i))
            addLinePoint (gains, { rightX (input (i)), gainY (gain (i)) }, gainsStarted);
        else
            gainsStarted = false;
    }
    strokeRampCurve (canvas, gains);

    //==============================================================================
    // Hover: a cursor at the ramp point nearest the pointer's input level.
    const auto& state = card.state;
    if (! state.pointerOverEditor)
        return;

    const juce::Point<float> pointer { std::round (state.pointer.x), std::round (state.pointer.y) };
    juce::Rectangle<float> hovered;
    // An empty rectangle contains no point, so a plot that passes this test has a width to divide
    // by below.
    if (square.contains (pointer))
        hovered = square;
    else if (right.contains (pointer))
        hovered = right;
    else
        return;

    // This inverts levelFraction: a pointer a quarter of the way across reads 0.25 * 60 − 60 = −45
    // dBFS.
    const auto pointerLevel = (pointer.x - hovered.getX()) / hovered.getWidth() * 60.0f - 60.0f;
    auto chosen = -1;
    // The first standing step is taken unconditionally and replaced only by a strictly nearer one,
    // so on a tie the earlier step stays.
    for (int i = 0; i < count; ++i)
        if (stands (i) && (chosen < 0 || std::abs (input (i) - pointerLevel) < std::abs (input (chosen) - pointerLevel)))
            chosen = i;

    const auto in = input (chosen), out = output (chosen), g = gain (chosen);

    // The cursor is drawn in both plots whichever one is hovered, so the same step can be read as
    // output and as gain.
    if (s > 0.0f)
        drawHoverLine (canvas, x0 + levelFraction (in) * s, y0, y0 + s);
    if (rh > 0.0f)
        drawHoverLine (canvas, rightX (in), ry, ry + rh);

    drawMarkerDot (canvas, xOf (in), yOf (out), palette::blue);
    drawMarkerDot (canvas, rightX (in), gainY (g), palette::blue);

    // The read-out box belongs to the hovered plot alone, so its x comes from that plot's own
    // scale.
    const auto cursorX = hovered == square ? x0 + levelFraction (in) * s : rightX (in);
    drawReadoutBox (canvas, cursorX, pointer.y, hovered, formatNumber (in, 1, false) + " dBFS in",
                    { { palette::blue, "Out", formatNumber (out, 1, false) + " dBFS" },
                      { palette::blue, "Gain", formatNumber (g, 2, false) + " dB" } });
}

} // namespace vesperine
