/*
 * Draws the bench's recorded test sine twice: output against input in a square on the left, and
 * both waves over time on the right. paintWaveshapeView takes one amplitude scale from the record
 * and hands it to a TransferSquare and a WaveWindow, which turn values into pixels for the drawing
 * functions and the hover read-outs alike. Because they share these mappings, a marker dot lands
 * on the curve that was drawn. The read-outs come last, on top of both panels.
 */
#include "ViewPainters.h"

#include "BenchViewKit.h"

#include "engine/record/NumberText.h"
#include "ui/controls/Palette.h"

#include <cmath>

namespace vesperine
{

namespace
{
constexpr int numBins = AnalysisSnapshot::numShapeBins;

/** The square of the out-against-in plot, ±scale on both axes. */
struct TransferSquare
{
    juce::Rectangle<float> area;
    float scale = 1.0f;

    // Maps -scale to the left edge and +scale to the right: with scale 0.5 and a 200 px wide area,
    // an input of 0.25 lies 50 px right of the centre. Larger values fall outside the area, so
    // callers clip; scale must not be zero.
    float xOf (float in) const noexcept { return area.getCentreX() + in / scale * area.getWidth() / 2.0f; }
    float yOf (float out) const noexcept { return area.getCentreY() - out / scale * area.getHeight() / 2.0f; }
};

/** The window of the over-time plot: the last count pairs from start. */
struct WaveWindow
{
    juce::Rectangle<float> inner;
    float scale = 1.0f;
    int start = 0, count = 0;

    // k counts from the window's start, not from the start of the record. The last pair lands
    // exactly on the right edge, and the minimum of 2 avoids dividing by zero for a single pair.
    float xOf (int k) const noexcept
    {
        return inner.getX() + (float) k / (float) (juce::jmax (count, 2) - 1) * inner.getWidth();
    }

    // Unlike the transfer square, this holds values beyond ±scale at the plot's edge. With scale
    // 0.5, a value of 0.25 sits at three quarters of the height.
    float yOf (float v) const noexcept
    {
        return inner.getBottom() - inner.getHeight() * juce::jlimit (0.0f, 1.0f, (v + scale) / (2.0f * scale));
    }
};

juce::String levelText (float v)
{
    // The logarithm needs a magnitude, so the sign is lost here and returns as a suffix: -0.5
    // reads as about -6.0 dBFS (neg.). Zero takes the -160 floor directly.
    const auto level = v == 0.0f ? -160.0f : juce::jmax (20.0f * std::log10 (std::abs (v)), -160.0f);
    return formatNumber (level, 1, false) + " dBFS" + (v < 0.0f ? " (neg.)" : "");
}

juce::String gainText (float in, float out)
{
    // Near a zero crossing the ratio means nothing, so inputs up to a millionth give a dash.
    // Written as a negated comparison, the test also catches NaN.
    if (! (std::abs (in) > 0.000001f))
        return "-";

    const auto gain = out / in;
    // Only the size of the gain is shown: 0.5 in with -0.25 out gives about -6.02 dB, the same as
    // with +0.25 out.
    const auto level = gain == 0.0f ? -160.0f : juce::jmax (20.0f * std::log10 (std::abs (gain)), -160.0f);
    return formatNumber (level, 2, false) + " dB";
}

void drawTransferPanel (ViewCanvas& canvas, const TransferSquare& square, const AnalysisSnapshot& s, float level)
{
    const auto x0 = square.area.getX(), y0 = square.area.getY(), side = square.area.getWidth();

    if (side > 0.0f)
    {
        canvas.setColour (palette::grid);
        // Quarter lines: with scale 0.5 they mark +0.25, 0 and -0.25. Rounding puts the 1 px lines
        // on whole coordinates.
        for (int q = 1; q <= 3; ++q)
        {
            canvas.fillRect ({ x0, std::round (y0 + (float) q * side / 4.0f), side, 1.0f });
            canvas.fillRect ({ std::round (x0 + (float) q * side / 4.0f), y0, 1.0f, side });
        }
    }

    // Along this diagonal output equals input, so a curve's distance from it shows the change in
    // level.
    juce::Path diagonal;
    diagonal.startNewSubPath (x0, y0 + side);
    diagonal.lineTo (x0 + side, y0);
    canvas.setColour (palette::outlineHover);
    canvas.strokePath (diagonal, juce::PathStrokeType (1.0f));

    canvas.setFont (canvas.fonts().font (10.0f, 400));
    canvas.setColour (palette::textDim);
    const auto levelNumber = formatNumber (level, 1, false);
    canvas.drawText (levelNumber + " dBFS in", { x0, y0 + side + 2.0f, side, 12.0f },
                     juce::Justification::centredRight);
    canvas.drawText (levelNumber, { x0 - 46.0f, y0 - 1.0f, 40.0f, 12.0f }, juce::Justification::centredRight);

    // The square's mapping does not clamp, so pairs beyond ±scale would otherwise be drawn over
    // the neighbouring panel and labels.
    canvas.saveState();
    canvas.reduceClipRegion (square.area.toNearestInt());

    // Joined in time order, so an output that lags the input opens into a loop instead of a single
    // line. It is drawn faintly and first, leaving the averaged curve readable on top.
    juce::Path pairs;
    for (int i = 0; i < s.waveCount; ++i)
    {
        const juce::Point<float> p { square.xOf (s.waveIn[i]), square.yOf (s.waveOut[i]) };
        if (i == 0)
            pairs.startNewSubPath (p);
        else
            pairs.lineTo (p);
    }
    canvas.setColour (palette::accent.withAlpha ((juce::uint8) 0x47));
    canvas.strokePath (pairs, juce::PathStrokeType (1.0f));

    juce::Path transfer;
    // The first valid bin need not be bin 0, hence the flag. Invalid bins are bridged by a
    // straight line: with only 3, 4 and 7 valid, the path runs from 4 directly to 7, which matches
    // the interpolation in drawTransferReadout.
    bool started = false;
    for (int b = 0; b < numBins; ++b)
    {
        if (s.shapeValid[b] == 0)
            continue;

        const juce::Point<float> p { square.xOf (s.shapeIn[b]), square.yOf (s.shapeOut[b]) };
        if (started)
            transfer.lineTo (p);
        else
            transfer.startNewSubPath (p);
        started = true;
    }
    strokeCurve (canvas, transfer, palette::accent, 2.0f);

    canvas.restoreState();
}

void drawWavePanel (ViewCanvas& canvas, const WaveWindow& window, const AnalysisSnapshot& s, double sampleRate)
{
    const auto& inner = window.inner;
    drawValueAxis (canvas, inner, -window.scale, window.scale, window.scale / 2.0f, 2);

    canvas.saveState();
    canvas.reduceClipRegion (inner.toNearestInt());

    for (const auto* wave : { s.waveIn, s.waveOut })
    {
        juce::Path path;
        for (int k = 0; k < window.count; ++k)
        {
            const juce::Point<float> p { window.xOf (k), window.yOf (wave[window.start + k]) };
            if (k == 0)
                path.startNewSubPath (p);
            else
                path.lineTo (p);
        }

        // The array's address tells which wave this is; the output comes second and so covers the
        // input where they coincide.
        if (wave == s.waveIn)
            strokeCurve (canvas, path, palette::green.withAlpha ((juce::uint8) 0xcc), 1.3f);
        else
            strokeCurve (canvas, path, palette::accent, 1.6f);
    }

    canvas.restoreState();

    canvas.setFont (canvas.fonts().font (10.0f, 400));
    canvas.setColour (palette::textDim);
    canvas.drawText (formatNumber (window.count * 1000.0 / sampleRate, 1, false) + " ms",
                     { inner.getX(), inner.getBottom() + 2.0f, inner.getWidth(), 12.0f },
                     juce::Justification::centredRight);

    drawLegendRow (canvas, inner, { { palette::green, "In" }, { palette::accent, "Out" } });
}

/** The averaged transfer at the pointer's input, between the bins around it. */
void drawTransferReadout (ViewCanvas& canvas, const TransferSquare& square, const AnalysisSnapshot& s,
                          juce::Point<float> pointer)
{
    // The inverse of TransferSquare::xOf. The caller has checked that the pointer is inside the
    // area, so its width is not zero.
    const auto in = square.scale * (pointer.x - square.area.getCentreX()) / (square.area.getWidth() / 2.0f);

    // Finds the last valid bin at or below the input and the first at or above it, which relies on
    // shapeIn rising with the bin number. Outside the measured range one of them stays -1 and no
    // read-out appears, rather than an extrapolated one.
    int lo = -1, hi = -1;
    for (int b = 0; b < numBins; ++b)
    {
        if (s.shapeValid[b] == 0)
            continue;
        if (s.shapeIn[b] <= in)
            lo = b;
        if (hi < 0 && s.shapeIn[b] >= in)
            hi = b;
    }

    if (lo < 0 || hi < 0)
        return;

    // An exact hit makes both bins the same, and t = 0 then avoids dividing by zero. Otherwise,
    // between (0.2, 0.3) and (0.4, 0.5), an input of 0.25 gives t = 0.25 and an output of 0.35.
    const auto t = s.shapeIn[hi] > s.shapeIn[lo] ? (in - s.shapeIn[lo]) / (s.shapeIn[hi] - s.shapeIn[lo]) : 0.0f;
    const auto out = s.shapeOut[lo] + t * (s.shapeOut[hi] - s.shapeOut[lo]);
    const auto x = square.xOf (in);

    drawHoverLine (canvas, x, square.area.getY(), square.area.getBottom());
    drawMarkerDot (canvas, x, square.yOf (out), palette::accent);

    drawReadoutBox (canvas, x, pointer.y, square.area, "In " + formatNumber (in, 3, false),
                    { { palette::accent, "Out", formatNumber (out, 3, false) },
                      { palette::textMuted, "In, level", levelText (in) },
                      { palette::accent, "Out, level", levelText (out) },
                      { palette::textMuted, "Gain here", gainText (in, out) } });
}

void drawWaveReadout (ViewCanvas& canvas, const WaveWindow& window, const AnalysisSnapshot& s, double sampleRate,
                      juce::Point<float> pointer)
{
    const auto& inner = window.inner;
    // Picks the nearest pair: with 145 pairs over 576 px they are 4 px apart, so a pointer 203 px
    // in selects k = 51. The line and dots then use that pair's own x, not the pointer's.
    const auto k = (int) std::round ((float) (window.count - 1) * (pointer.x - inner.getX()) / inner.getWidth());
    const auto sample = juce::jmin (window.start + k, (int) s.waveCount - 1);
    const auto x = window.xOf (k);

    drawHoverLine (canvas, x, inner.getY(), inner.getBottom());
    drawMarkerDot (canvas, x, window.yOf (s.waveIn[sample]), palette::green);
    drawMarkerDot (canvas, x, window.yOf (s.waveOut[sample]), palette::accent);

    // The time counts from the left edge of the window, not from the start of the record.
    drawReadoutBox (canvas, x, pointer.y, inner, formatNumber (k * 1000.0 / sampleRate, 2, false) + " ms",
                    { { palette::green, "In", formatNumber (s.waveIn[sample], 4, false) },
                      { palette::accent, "Out", formatNumber (s.waveOut[sample], 4, false) } });
}
} // namespace

//==============================================================================
void paintWaveshapeView (CardPaint& card)
{
    auto& canvas = card.canvas;
    const auto& s = card.results.snapshot;
    const auto content = card.content;

    // Passing this gate guarantees at least 16 pairs, so the window below is not empty. After a
    // bench or plug-in fault the note is blank.
    if (! mainPassDone (card.results) || s.waveCount <= 15)
    {
        drawPlaceholder (canvas, content, measuringNote (card.state, "Measuring the test sine" + palette::ellipsis));
        return;
    }

    // The floor keeps a silent record from dividing by zero in the mappings and from reaching the
    // logarithm as zero.
    const auto scale = juce::jmax (s.waveScale, 0.000001f);
    const auto level = juce::jmax (20.0f * std::log10 (scale), -100.0f);

    const auto h = juce::jmax (0.0f, content.getHeight() - 14.0f);
    // The left panel takes at most half the width, and no more than its height can use. Content of
    // 600 by 214 px gives h = 200, a = 240, a gap of 8 and 352 px for the right panel.
    const auto a = juce::jmin (content.getWidth(), content.getWidth() / 2.0f, h + 40.0f);
    const auto gap = juce::jmin (content.getWidth() - a, 8.0f);
    const juce::Rectangle<float> leftPanel { content.getX(), content.getY(), a, h };
    const juce::Rectangle<float> rightPanel { content.getX() + a + gap, content.getY(), content.getWidth() - a - gap, h };

    // Out against in: the raw pairs and the averaged transfer curve.
    const auto inner = drawPlotPanel (canvas, leftPanel, "Out against in");
    const auto side = juce::jmin (inner.getWidth(), inner.getHeight());
    const TransferSquare square { inner.withSizeKeepingCentre (side, side), scale };
    drawTransferPanel (canvas, square, s, level);

    // About three cycles of both waves.
    const auto sampleRate = card.state.sampleRate > 0.0 ? card.state.sampleRate : 48000.0;
    const auto frequency = juce::jmax (20.0, (double) (s.fundamentalHz > 0.0f ? s.fundamentalHz
                                                                              : card.results.testFrequencyHz));
    const auto cycles = (int) std::round (3.0 * sampleRate / frequency);
    // At 48 kHz, 1 kHz gives 144 pairs; 5 kHz would give 29 and is raised to 64, which shows more
    // than three cycles. A low tone is cut to what the record holds.
    const auto shown = juce::jmin (juce::jmax (cycles, 64), (int) s.waveCount);

    // Starting at waveCount - shown makes the window end on the last recorded pair, so start + k
    // stays inside the arrays.
    WaveWindow window { drawPlotPanel (canvas, rightPanel, "Over time"), scale, (int) s.waveCount - shown, shown };
    drawWavePanel (canvas, window, s, sampleRate);

    juce::Point<float> pointer;
    if (! hoverPointer (card.state, pointer))
        return;

    if (square.area.contains (pointer))
        drawTransferReadout (canvas, square, s, pointer);
    else if (window.inner.contains (pointer))
        drawWaveReadout (canvas, window, s, sampleRate, pointer);
}

} // namespace vesperine
