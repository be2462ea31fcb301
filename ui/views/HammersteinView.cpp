#include "ViewPainters.h"

#include "BenchViewKit.h"

#include "engine/record/NumberText.h"
#include "ui/controls/Palette.h"

#include <cmath>

namespace vesperine
{

namespace
{
constexpr int lastPoint = HammersteinResult::numPoints - 1;
constexpr float harmonicFloorDb = -140.0f;
constexpr float filterSpanDb = 160.0f;

juce::Colour orderColour (int k)
{
    static const juce::Colour colours[] = { palette::text, palette::violet, palette::pink, palette::blue,
                                            palette::good, palette::warn, palette::yellow };
    return colours[juce::jlimit (1, HammersteinResult::maxOrder, k) - 1];
}

juce::String ordinalSuffix (int n)
{
    return n == 2 ? "nd" : n == 3 ? "rd"
                                  : "th";
}

/** Where the points of the 240-point grid and the values of one plot lie. */
struct CurvePlot
{
    juce::Rectangle<float> inner;
    float bottomDb = harmonicFloorDb;
    float spanDb = -harmonicFloorDb;

    float xOf (int point) const noexcept { return inner.getX() + inner.getWidth() * (float) point / (float) lastPoint; }

    float yOf (float value) const noexcept
    {
        return inner.getBottom() - inner.getHeight() * juce::jlimit (0.0f, 1.0f, (value - bottomDb) / spanDb);
    }
};

/** The valid points of a curve as a path whose gaps stay open; strokes it
    unless it has no segment.
*/
void strokeValidPoints (ViewCanvas& canvas, const CurvePlot& plot, const float* values, const std::uint8_t* valid,
                        juce::Colour colour, float thickness)
{
    juce::Path path;
    bool previousValid = false, hasSegment = false;

    for (int i = 0; i <= lastPoint; ++i)
    {
        if (valid[i] == 0)
        {
            previousValid = false;
            continue;
        }

        const juce::Point<float> p { plot.xOf (i), plot.yOf (values[i]) };
        if (previousValid)
        {
            path.lineTo (p);
            hasSegment = true;
        }
        else
        {
            path.startNewSubPath (p);
        }
        previousValid = true;
    }

    if (hasSegment)
        strokeCurve (canvas, path, colour, thickness);
}

/** The order shown: the processor's setting, no higher than the result holds. */
int shownOrder (const ViewState& state, const HammersteinResult& model)
{
    if (state.hammersteinOrder < 2)
        return 2;

    const auto measured = model.order < 3 ? 2 : (int) model.order;
    return juce::jmin (state.hammersteinOrder, measured, HammersteinResult::maxOrder);
}

/** A harmonic curve that stops short of the band's top gets a tick and a tip. */
void drawBandEdgeTicks (CardPaint& card, const CurvePlot& upper, int order)
{
    const auto& model = card.results.hammerstein;
    auto& tips = card.state.hoverTips;
    tips.clear();

    for (int d = 2; d <= order; ++d)
    {
        int last = -1;
        for (int i = lastPoint; i >= 0; --i)
            if (model.curveValid[d - 1][i] != 0)
            {
                last = i;
                break;
            }

        if (last < 0 || last >= lastPoint)
            continue;

        const auto px = upper.xOf (last);
        const auto py = upper.yOf (model.curveDb[d - 1][last]);

        juce::Path tick;
        tick.startNewSubPath (px, py - 5.0f);
        tick.lineTo (px, py + 5.0f);
        card.canvas.setColour (orderColour (d));
        card.canvas.strokePath (tick, juce::PathStrokeType (1.6f));

        const auto f = curveFrequency (last);
        tips.push_back ({ { px - 6.0f, py - 8.0f, 12.0f, 16.0f },
                          "H" + juce::String (d) + " ends here\nAt " + fineFrequencyText (f) + " going in, the "
                              + juce::String (d) + ordinalSuffix (d) + " harmonic lands at "
                              + fineFrequencyText (d * f)
                              + ", the top of the band, just under Nyquist. Above that the plugin can't put out "
                                "that harmonic, so there's nothing to measure." });
    }
}

/** The largest valid filter value of the shown set, from −200 dB. */
float largestFilterValue (const HammersteinResult& model, int order)
{
    auto largest = -200.0f;
    for (int j = 1; j <= order; ++j)
        for (int i = 0; i <= lastPoint; ++i)
            if (model.kernelValid[order - 1][j - 1][i] != 0)
                largest = juce::jmax (largest, model.kernelDb[order - 1][j - 1][i]);
    return largest;
}

void drawReadout (CardPaint& card, const CurvePlot& upper, const CurvePlot& lower, int order)
{
    const auto& model = card.results.hammerstein;
    const auto& state = card.state;

    juce::Point<float> pointer;
    for (const auto& tip : state.hoverTips)
        if (tip.area.contains (state.pointer))
            return;

    if (! hoverPointer (state, pointer))
        return;

    const auto* plot = upper.inner.contains (pointer) ? &upper : lower.inner.contains (pointer) ? &lower
                                                                                                : nullptr;
    if (plot == nullptr)
        return;

    const auto fx = juce::jlimit (0.0f, 1.0f, (pointer.x - plot->inner.getX()) / plot->inner.getWidth());
    const auto i = juce::jlimit (0, lastPoint, (int) std::round ((float) lastPoint * fx));
    const auto x = plot->xOf (i);
    const auto f = curveFrequency (i);

    auto& canvas = card.canvas;
    drawHoverLine (canvas, x, upper.inner.getY(), lower.inner.getBottom());

    std::vector<ReadoutRow> rows;
    const auto valueText = [] (float v) { return formatNumber (v, 1, false) + " dB"; };

    for (int k = 2; k <= order; ++k)
        if (model.curveValid[k - 1][i] != 0)
        {
            const auto v = model.curveDb[k - 1][i];
            drawMarkerDot (canvas, x, upper.yOf (v), orderColour (k));
            rows.push_back ({ orderColour (k), "H" + juce::String (k) + " (at " + fineFrequencyText (k * f) + ")",
                              valueText (v) });
        }

    for (int j = 1; j <= order; ++j)
        if (model.kernelValid[order - 1][j - 1][i] != 0)
        {
            const auto v = model.kernelDb[order - 1][j - 1][i];
            drawMarkerDot (canvas, x, lower.yOf (v), orderColour (j));
            rows.push_back ({ orderColour (j), "g" + juce::String (j), valueText (v) });
        }

    drawReadoutBox (canvas, x, pointer.y, upper.inner.getUnion (lower.inner), fineFrequencyText (f), rows);
}

/** The area whose legend row (names 2 px below its top, 14 px high) runs
    along the bottom of the lower plot, and never up into its caption's row.
*/
juce::Rectangle<float> lowerLegendArea (juce::Rectangle<float> inner)
{
    const auto top = juce::jmax (inner.getY() + 16.0f, inner.getBottom() - 18.0f);
    return { inner.getX(), top, inner.getWidth(), 18.0f };
}
} // namespace

//==============================================================================
void paintHammersteinView (CardPaint& card)
{
    auto& canvas = card.canvas;
    const auto& model = card.results.hammerstein;
    const auto content = card.content;

    if (model.valid == 0)
    {
        // No tick of an older result may keep its tooltip over the placeholder.
        card.state.hoverTips.clear();
        drawPlaceholder (canvas, content, measuringNote (card.state, "Measuring the Hammerstein sweep" + palette::ellipsis));
        return;
    }

    const auto order = shownOrder (card.state, model);

    const auto [upperPanel, lowerPanel] = splitPlotRows (content, false, true);

    // Upper plot: each harmonic against the fundamental, H2 on top.
    CurvePlot upper;
    upper.inner = drawPlotPanel (canvas, upperPanel,
                                 "Harmonics against the fundamental, dB, a sweep at "
                                     + formatNumber (model.sweepLevelDbfs, 0, false) + " dBFS");
    drawValueAxis (canvas, upper.inner, harmonicFloorDb, 0.0f, 20.0f, 0);
    drawFrequencyAxis (canvas, upper.inner, 20.0, 20000.0, frequencyAxisLabels(), {});

    canvas.saveState();
    canvas.reduceClipRegion (upper.inner);
    for (int k = order; k >= 2; --k)
        strokeValidPoints (canvas, upper, model.curveDb[k - 1], model.curveValid[k - 1], orderColour (k), 1.5f);
    canvas.restoreState();

    drawBandEdgeTicks (card, upper, order);

    std::vector<LegendEntry> harmonics;
    for (int k = 2; k <= order; ++k)
        harmonics.push_back ({ orderColour (k), "H" + juce::String (k) });
    drawLegendRow (canvas, upper.inner, harmonics);

    // Lower plot: the filters of the shown order's model, g1 on top.
    CurvePlot lower;
    const auto hi = 20.0f * std::ceil ((largestFilterValue (model, order) + 6.0f) / 20.0f);
    lower.bottomDb = hi - filterSpanDb;
    lower.spanDb = filterSpanDb;
    lower.inner = drawPlotPanel (canvas, lowerPanel,
                                 "The model's filters, |g1| to |g" + juce::String (order) + "|, dB");
    drawValueAxis (canvas, lower.inner, lower.bottomDb, hi, 20.0f, 0);
    drawFrequencyAxis (canvas, lower.inner, 20.0, 20000.0, frequencyAxisLabels(),
                       { content.getX(), lowerPanel.getBottom(), content.getWidth(), 14.0f });

    canvas.saveState();
    canvas.reduceClipRegion (lower.inner);
    for (int j = order; j >= 1; --j)
        strokeValidPoints (canvas, lower, model.kernelDb[order - 1][j - 1], model.kernelValid[order - 1][j - 1],
                           orderColour (j), j == 1 ? 1.8f : 1.5f);
    canvas.restoreState();

    // The filters' legend sits along the plot's bottom edge: on the caption's
    // row a narrow card runs the two into each other. The range hangs from the
    // loudest filter, so the bottom is also where curves are fewest.
    std::vector<LegendEntry> filters;
    for (int j = 1; j <= order; ++j)
        filters.push_back ({ orderColour (j), "g" + juce::String (j) });
    drawLegendRow (canvas, lowerLegendArea (lower.inner), filters);

    drawReadout (card, upper, lower, order);
}

} // namespace vesperine
