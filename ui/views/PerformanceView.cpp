/*
 * Paints the performance card as two stacked plots over buffer size: the time to process one block
 * above, and that time as a share of the block's duration below. paintPerformanceView splits the
 * content area, derives each plot's value range from the measured arrays, and hands the resulting
 * TimingPlot to the series and read-out code, so curves, marker dots and hover line share one
 * mapping. Nothing is kept between paints except the tick table. Without a valid result it draws a
 * placeholder and stops, which lets the helpers index the first measurement freely.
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
/** The buffer sizes the axis labels: 32 to 16k in octaves. */
const std::vector<std::pair<double, juce::String>>& blockSizeTicks()
{
    // Built on the first call and shared by later paints. Each size doubles the last, so the ticks
    // stand evenly apart on the log axis; 512 is labelled "512" and 1024 becomes "1k".
    static const std::vector<std::pair<double, juce::String>> ticks = [] {
        std::vector<std::pair<double, juce::String>> list;
        for (int size = 32; size <= 16384; size *= 2)
            list.push_back ({ (double) size, size < 1024 ? juce::String (size) : juce::String (size / 1024) + "k" });
        return list;
    }();
    return ticks;
}

/** An axis from 0 to top in steps, with the decimals its step needs. */
struct ValueRange
{
    // The defaults are non-zero because top is used as a divisor in TimingPlot::yOf.
    float top = 1.0f, step = 1.0f;
    int decimals = 0;
};

/** The range over largest × headroom, at least floor; decimalsUnder lists
    the step bounds under which one more decimal is shown.
*/
ValueRange valueRange (float largest, double headroom, double floor, std::initializer_list<double> decimalsUnder)
{
    // The floor keeps the range positive when every measurement is zero, so neither the step nor
    // the later division by top meets a zero.
    const auto wanted = juce::jmax (headroom * juce::jmax (0.0f, largest), floor);
    // Aims at about four steps over the range; the tiny lower bound keeps the argument to niceStep
    // above zero.
    const auto step = niceStep (juce::jmax (0.25 * wanted, 0.000001));

    int decimals = 0;
    for (auto bound : decimalsUnder)
        decimals += step < bound ? 1 : 0;

    // The top is rounded up to a whole number of steps so that the last grid line meets the plot's
    // upper edge. With a wanted value of 0.7 and a step of 0.2, the quotient 3.5 becomes 4 and the
    // top 0.8. The small subtraction stops a quotient that rounding left just above a whole number
    // from adding an extra step.
    return { (float) (std::ceil (wanted / step - 1.0e-9) * step), (float) step, decimals };
}

/** Both plots: buffer size across on a log axis, a value from 0 up. */
struct TimingPlot
{
    juce::Rectangle<float> inner;
    double firstSize = 1.0, lastSize = 1.0;
    float top = 1.0f;

    float xOf (int size) const noexcept
    {
        // With sizes from 32 to 16384 the range is ln 512, so size 512 lands at ln 16 / ln 512,
        // four ninths of the way across.
        const auto range = std::log (lastSize / firstSize);
        // A result of a single size has no span: its point stands in the middle.
        if (! (range > 0.0) || size <= 0)
            return inner.getCentreX();
        return inner.getX() + (float) (std::log (size / firstSize) / range) * inner.getWidth();
    }

    float yOf (float value) const noexcept
    {
        // Clamping pins a value above top to the upper edge instead of letting it leave the plot.
        return inner.getBottom() - juce::jlimit (0.0f, 1.0f, value / top) * inner.getHeight();
    }
};

/** A series with a dot at each point, stroked over its dots. */
void drawSeries (ViewCanvas& canvas, const TimingPlot& plot, const PerformanceResult& timing, const float* values,
                 float scale, juce::Colour colour, float thickness, bool dots)
{
    // The values array must hold at least timing.count entries, matched by index to blockSize.
    // Scale turns stored units into axis units, such as 100 for a fraction shown in percent.
    juce::Path path;
    canvas.setColour (colour);

    for (int i = 0; i < timing.count; ++i)
    {
        const juce::Point<float> p { plot.xOf (timing.blockSize[i]), plot.yOf (values[i] * scale) };
        if (dots)
            canvas.fillEllipse ({ p.x - 2.5f, p.y - 2.5f, 5.0f, 5.0f });

        if (i == 0)
            path.startNewSubPath (p);
        else
            path.lineTo (p);
    }

    strokeCurve (canvas, path, colour, thickness);
}

float largestOf (const float* values, int count)
{
    // Starting at zero means an empty or wholly negative array yields 0, which valueRange then
    // lifts to its floor.
    auto largest = 0.0f;
    for (int i = 0; i < count; ++i)
        largest = juce::jmax (largest, values[i]);
    return largest;
}

void drawReadout (CardPaint& card, const TimingPlot& upper, const TimingPlot& lower)
{
    const auto& timing = card.results.performance;

    // The pointer may be in either plot, and both then show the same buffer size. The gap between
    // the panels gives no read-out.
    juce::Point<float> pointer;
    if (! hoverPointer (card.state, pointer)
        || ! (upper.inner.contains (pointer) || lower.inner.contains (pointer)))
        return;

    // Finds the measured size nearest to the pointer in pixels, not in samples, so the choice
    // follows the log axis. The strict comparison keeps the smaller index on a tie. Index 0 is
    // read unchecked, so count must be at least 1.
    int k = 0;
    auto nearest = std::abs (upper.xOf (timing.blockSize[0]) - pointer.x);
    for (int i = 1; i < timing.count; ++i)
    {
        const auto distance = std::abs (upper.xOf (timing.blockSize[i]) - pointer.x);
        if (distance < nearest)
        {
            k = i;
            nearest = distance;
        }
    }

    auto& canvas = card.canvas;
    // One x serves both plots because their panels have the same left edge, width and size range.
    const auto x = upper.xOf (timing.blockSize[k]);
    drawHoverLine (canvas, x, upper.inner.getY(), lower.inner.getBottom());
    drawMarkerDot (canvas, x, upper.yOf (timing.medianMs[k]), palette::accent);
    drawMarkerDot (canvas, x, lower.yOf (timing.shareOfBlock[k] * 100.0f), palette::accent);

    // Falls back to 48 kHz when the state holds no positive rate. There, 512 samples last 512 ×
    // 1000 / 48000, about 10.7 ms.
    const auto sampleRate = card.state.sampleRate > 0.0 ? card.state.sampleRate : 48000.0;
    const auto size = timing.blockSize[k];
    drawReadoutBox (canvas, x, pointer.y, upper.inner.getUnion (lower.inner),
                    juce::String (size) + " samples ("
                        + formatNumber (size * 1000.0 / juce::jmax (sampleRate, 1.0), 1, false) + " ms of audio)",
                    { { palette::accent, "Median", formatNumber (timing.medianMs[k], 4, false) + " ms" },
                      { palette::textSubtle, "Slowest", formatNumber (timing.slowestMs[k], 4, false) + " ms" },
                      { palette::accent, "Share of the block",
                        formatNumber (timing.shareOfBlock[k] * 100.0, 2, false) + "%" } });
}
} // namespace

//==============================================================================
void paintPerformanceView (CardPaint& card)
{
    auto& canvas = card.canvas;
    const auto& timing = card.results.performance;
    const auto content = card.content;

    if (timing.valid == 0 || timing.count <= 0)
    {
        drawPlaceholder (canvas, content, measuringNote (card.state, "Timing the plugin at each buffer size" + palette::ellipsis));
        return;
    }

    // Holds back 14 px under the lower panel for the size labels. A content height of 314 leaves
    // 300: 180 for the upper panel, 8 for the gap and 112 for the lower. In a very low card the
    // gap shrinks first, so the lower height does not go negative.
    const auto available = juce::jmax (0.0f, content.getHeight() - 14.0f);
    const auto u = juce::jmin (available, std::round (0.6f * available));
    const auto gap = juce::jmin (8.0f, available - u);
    const juce::Rectangle<float> upperPanel { content.getX(), content.getY(), content.getWidth(), u };
    const juce::Rectangle<float> lowerPanel { content.getX(), content.getY() + u + gap, content.getWidth(),
                                              available - u - gap };

    // The axis runs from the first entry to the last, so the sizes must be stored in ascending
    // order.
    const auto firstSize = (double) timing.blockSize[0];
    const auto lastSize = (double) timing.blockSize[timing.count - 1];

    // Time per block: median and slowest.
    const auto time = valueRange (largestOf (timing.medianMs, timing.count), 1.4, 0.001, { 1.0, 0.1, 0.01 });
    TimingPlot upper { drawPlotPanel (canvas, upperPanel, "Time to process one block, ms"), firstSize, lastSize,
                       time.top };
    drawValueAxis (canvas, upper.inner, 0.0f, time.top, time.step, time.decimals);
    // The empty label area gives this plot the vertical lines only; the labels stand once, under
    // the lower plot.
    drawFrequencyAxis (canvas, upper.inner, firstSize, lastSize, blockSizeTicks(), {});

    // The range comes from the medians alone, so the slowest times may exceed it and run pinned
    // along the top edge. The clip trims strokes and dots that would spill over that edge, and it
    // must be lifted before the rest is drawn.
    canvas.saveState();
    canvas.reduceClipRegion (upper.inner.toNearestInt());
    drawSeries (canvas, upper, timing, timing.slowestMs, 1.0f, palette::textSubtle.withAlpha ((juce::uint8) 0xb2),
                1.0f, false);
    // Drawn after the slowest series so that the median stays on top where they meet.
    drawSeries (canvas, upper, timing, timing.medianMs, 1.0f, palette::accent, 1.8f, true);
    canvas.restoreState();

    drawLegendRow (canvas, upper.inner, { { palette::accent, "Median" }, { palette::textSubtle, "Slowest" } });

    // The median's share of the block's own duration.
    const auto share = valueRange (largestOf (timing.shareOfBlock, timing.count) * 100.0f, 1.3, 0.1, { 1.0, 0.1 });
    TimingPlot lower { drawPlotPanel (canvas, lowerPanel, "Share of the block's own time, %"), firstSize, lastSize,
                       share.top };
    drawValueAxis (canvas, lower.inner, 0.0f, share.top, share.step, share.decimals);
    drawFrequencyAxis (canvas, lower.inner, firstSize, lastSize, blockSizeTicks(),
                       { content.getX(), lowerPanel.getBottom(), content.getWidth(), 14.0f });

    // Where the plug-in takes as long as the block lasts.
    if (share.top >= 100.0f)
    {
        // The line appears only when the axis reaches 100 %. With a top of 125 it stands at 100 /
        // 125, four fifths of the plot's height.
        canvas.setColour (palette::bad.withAlpha ((juce::uint8) 0x99));
        canvas.fillRect ({ lower.inner.getX(),
                           std::round (lower.inner.getBottom()
                                       - lower.inner.getHeight() * juce::jmin (1.0f, 100.0f / share.top)),
                           lower.inner.getWidth(), 1.0f });
    }

    // shareOfBlock holds fractions, hence the factor of 100 that the range and the read-out also
    // apply.
    drawSeries (canvas, lower, timing, timing.shareOfBlock, 100.0f, palette::accent, 1.8f, true);

    // Comes last so that the hover line, dots and box lie over both plots.
    drawReadout (card, upper, lower);
}

} // namespace vesperine
