/*
 * Paints the spectrum plot in its live forms and in the harmonics view. A style, chosen first,
 * supplies caption, floor, grid step and curve; grid and curves are then both scaled to that
 * floor. In spectrum mode and in the harmonics view, harmonic markers go on top when the
 * snapshot's harmonics are valid; otherwise the curve of what the plug-in adds is overlaid. The
 * value mapping is left in card.spectrumY and the inner plot area is returned, so a caller can
 * place further drawing on the same scale.
 */
#include "ViewPainters.h"

#include "ui/controls/Palette.h"

namespace vesperine
{

namespace
{
/** The plot's style in the live forms and the lower plot of views 0 and 1. */
SpectrumPlotStyle liveSpectrumStyle (const CardPaint& card)
{
    const auto& state = card.state;
    SpectrumPlotStyle style;
    style.caption = state.soloWithoutPlugin ? "Input, dBFS" : card.spectrumMode() ? "Output, dBFS"
                                                                                  : "Spectrum, dBFS";
    // Floor and step belong together: 140 / 20 gives seven intervals and 120 / 30 gives four, so a
    // grid line falls on the floor in both.
    style.bottomDb = card.spectrumMode() ? -140.0f : -120.0f;
    style.step = card.spectrumMode() ? 20.0f : 30.0f;
    style.curve = state.soloWithoutPlugin || state.hasData ? card.snapshot.outputDb : emptyCurve();
    return style;
}

/** Lines and labels H1 to H10 at the tone's harmonics inside 20 Hz to 20 kHz. */
void drawHarmonicMarkers (CardPaint& card, juce::Rectangle<float> inner)
{
    auto& canvas = card.canvas;
    canvas.setFont (canvas.fonts().font (9.5f, 500));
    // Far enough left that the first marker's label passes the spacing test below.
    auto lastRight = -1.0e9f;

    for (int n = 1; n <= 10; ++n)
    {
        const auto f = (double) n * card.snapshot.fundamentalHz;
        // Skips instead of stopping, as a low tone can have its first harmonics under 20 Hz and
        // later ones in range: at 15 Hz, H1 is left out and H2 at 30 Hz is drawn.
        if (f < 20.0 || f > 20000.0)
            continue;

        const auto x = card.xOfFrequency (f);
        const auto colour = n == 1 ? palette::text : (n % 2 != 0 ? palette::pink : palette::violet);

        // The top 16 px are kept for the labels; the test also keeps the line's height above 0 in
        // a very low plot.
        if (inner.getHeight() > 16.0f)
        {
            canvas.setColour (colour.withAlpha ((juce::uint8) 0x40));
            canvas.fillRect ({ std::round (x), inner.getY() + 16.0f, 1.0f, inner.getHeight() - 16.0f });
        }

        // Only the label is dropped when harmonics crowd together, as the line is already drawn.
        // After a label centred at x = 100, which ends at 112, the next needs x of at least 126.
        if (x - 12.0f < lastRight + 2.0f)
            continue;

        canvas.setColour (n == 1 ? colour : colour.withAlpha ((juce::uint8) 217));
        canvas.drawText ("H" + juce::String (n), { x - 12.0f, inner.getY() + 2.0f, 24.0f, 12.0f },
                         juce::Justification::centred);
        lastRight = x + 12.0f;
    }
}

/** What the plug-in adds beyond the linear transfer, with the legend. */
void drawAddedCurve (CardPaint& card, juce::Rectangle<float> inner, const ValueToY& yOf)
{
    auto& canvas = card.canvas;
    const auto& state = card.state;
    // Beside the linear response of an output that is mostly its tail lies that
    // tail's modulation: nothing the plug-in adds.
    const auto tailOnly = state.onBench && outputIsItsTail (card.results);
    const auto* residual = (state.soloWithoutPlugin || state.hasData) && ! tailOnly ? card.snapshot.residualDb : emptyCurve();

    // Two paths from the same data: one to fill, one to stroke. Stroking the filled shape would
    // also draw its closing edges.
    juce::Path area, line;
    drawLogCurve (area, residual, true, card.mapping, yOf, inner);
    drawLogCurve (line, residual, false, card.mapping, yOf, inner);

    canvas.setColour (palette::pink.withAlpha ((juce::uint8) 0x29));
    canvas.fillPath (area);

    // Clipped 1.5 px short of the bottom, so a curve lying on the floor leaves no line there.
    canvas.saveState();
    // Narrows the clip the caller has already set to the plot; the restore below brings that one
    // back before the legend is drawn.
    canvas.reduceClipRegion (inner.withHeight (juce::jmax (0.0f, inner.getHeight() - 1.5f)));
    canvas.setColour (palette::pink);
    canvas.strokePath (line, { 1.2f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt });
    canvas.restoreState();

    juce::Rectangle<float> row { inner.getX(), inner.getY() + 2.0f, inner.getWidth(), 14.0f };
    addLegendEntry (canvas, row, palette::pink, "Added");
    addLegendEntry (canvas, row, palette::textSubtle, "Output");
}
} // namespace

juce::Rectangle<float> paintSpectrumPlot (CardPaint& card, juce::Rectangle<float> outer)
{
    auto& canvas = card.canvas;
    const auto harmonicsView = card.benchView (MeasurementView::harmonics);
    const auto spectrumLike = card.spectrumMode() || harmonicsView;

    const auto style = harmonicsView ? harmonicsSpectrumStyle (card) : liveSpectrumStyle (card);

    const auto inner = card.plotFrame (outer, style.caption, true);
    drawSpectrumGrid (canvas, card.axisFont(), inner.getX(), inner.getWidth(), style.bottomDb, style.step, inner);

    canvas.saveState();
    canvas.reduceClipRegion (inner.toNearestInt());

    const auto mapping = buildSpectrumPath (inner.getY(), inner.getHeight(), style.bottomDb);
    // Handed on through the card, so it must be the same mapping that the curves below use.
    card.spectrumY = mapping;
    const ValueToY yOf = mapping;
    const auto colour = spectrumLike ? palette::accent : palette::textSubtle;

    juce::Path area, line;
    if (style.binSpectrum)
    {
        drawBinSpectrum (area, card.results.fineSpectrum, true, card.mapping, yOf, inner);
        drawBinSpectrum (line, card.results.fineSpectrum, false, card.mapping, yOf, inner);
    }
    else
    {
        // A style may leave its curve null; the empty curve then stands in, so drawLogCurve gets a
        // pointer it can read.
        const auto* curve = style.curve != nullptr ? style.curve : emptyCurve();
        drawLogCurve (area, curve, true, card.mapping, yOf, inner);
        drawLogCurve (line, curve, false, card.mapping, yOf, inner);
    }

    canvas.setColour (colour.withAlpha ((juce::uint8) 0x1a));
    canvas.fillPath (area);
    canvas.setColour (colour.withAlpha ((juce::uint8) (spectrumLike ? 0xf2 : 0xb2)));
    canvas.strokePath (line, { style.strokeWidth, juce::PathStrokeType::mitered, juce::PathStrokeType::butt });

    // Three outcomes: markers, the added curve, or neither when a spectrum form has no valid
    // harmonics. Both overlays stay inside the plot's clip.
    if (spectrumLike && card.snapshot.harmonicsValid != 0)
        drawHarmonicMarkers (card, inner);
    else if (! spectrumLike)
        drawAddedCurve (card, inner, yOf);

    canvas.restoreState();
    return inner;
}

} // namespace vesperine
