#include "ViewPainters.h"

#include "BenchViewKit.h"

#include "engine/record/NumberText.h"
#include "ui/controls/Palette.h"

namespace vesperine
{

namespace
{
/** The lowest value of the sweep's axis: 0 dB at the top, this and below at the bottom. */
constexpr float sweepFloorDb = -140.0f;

juce::String sweepProgress (const DistortionSweepResult& sweep)
{
    if (sweep.count == 0)
        return captionNoteSeparator() + "waiting for the bench";
    if (sweep.count > 0 && sweep.done == sweep.count)
        return {};
    return captionNoteSeparator() + "sweeping, " + juce::String (sweep.done) + " of "
         + juce::String (sweep.count);
}

/** Lines at 0, −20 … −140 dB with their labels at the left. */
void drawHarmonicsGrid (ViewCanvas& canvas, const juce::Font& font, float x, float width,
                        juce::Rectangle<float> inner)
{
    drawSpectrumGrid (canvas, font, x, width, sweepFloorDb, 20.0f, inner);
}

void drawSweepCurve (CardPaint& card, juce::Rectangle<float> inner, const float* values, juce::Colour colour,
                     float thickness, bool dots)
{
    const auto& sweep = card.results.distortionSweep;
    const auto yOf = [inner] (float v) {
        return inner.getY() + juce::jlimit (0.0f, 1.0f, juce::jmax (v, sweepFloorDb) / sweepFloorDb) * inner.getHeight();
    };

    // Only the points whose figures hold; a line never bridges a sine the
    // plug-in cut into the floor.
    juce::Path path;
    auto started = false;

    for (int k = 0; k < juce::jmin ((int) sweep.done, DistortionSweepResult::maxPoints); ++k)
    {
        if (sweep.frequencyHz[k] > 0.0f && sweepPointHolds (sweep, k))
            addLinePoint (path, { card.mapping.xOf (sweep.frequencyHz[k]), yOf (values[k]) }, started);
        else
            started = false;
    }

    auto& canvas = card.canvas;
    strokeCurve (canvas, path, colour, thickness);
    if (dots)
        drawDotsOnPath (canvas, path, 5.0f);
}

} // namespace

void paintDistortionSweepPlot (CardPaint& card, juce::Rectangle<float> outer)
{
    auto& canvas = card.canvas;
    const auto& r = card.results;
    const auto& sweep = r.distortionSweep;

    const auto caption = "Swept, dB below a sine at " + formatNumber (sweep.levelDbfs, 0, false) + " dBFS"
                       + sweepProgress (sweep);
    const auto inner = card.plotFrame (outer, caption, true);
    card.state.distortionSweepPlotArea = inner;

    drawHarmonicsGrid (canvas, card.axisFont(), inner.getX(), inner.getWidth(), inner);

    canvas.saveState();
    canvas.reduceClipRegion (inner.toNearestInt());

    // Beside the tones of an output that is mostly its tail lies that tail and
    // its modulation, not noise or aliasing the plug-in adds: only THD is drawn.
    const auto tailOnly = outputIsItsTail (r);

    if (! tailOnly)
    {
        drawSweepCurve (card, inner, sweep.thdPlusNoiseDb, palette::textSubtle, 1.2f, false);
        drawSweepCurve (card, inner, sweep.aliasingDb, palette::pink, 1.4f, true);
    }

    drawSweepCurve (card, inner, sweep.thdDb, palette::accent, 1.8f, true);

    if (mainPassDone (r) && r.testFrequencyHz > 0.0f)
    {
        canvas.setColour (palette::textFaint);
        const auto x = card.xOfFrequency (r.testFrequencyHz);
        drawDashedLine (canvas, x, inner.getY(), x, inner.getBottom());
    }

    juce::Rectangle<float> row { inner.getX(), inner.getY() + 2.0f, inner.getWidth(), 14.0f };
    if (! tailOnly)
    {
        addLegendEntry (canvas, row, palette::pink, "Aliasing");
        addLegendEntry (canvas, row, palette::textSubtle, "THD+N");
    }

    addLegendEntry (canvas, row, palette::accent, "THD");

    canvas.restoreState();
}

SpectrumPlotStyle harmonicsSpectrumStyle (const CardPaint& card)
{
    const auto& state = card.state;
    const auto& r = card.results;
    SpectrumPlotStyle style;
    // The frequency that was played: a sine the plug-in removed was never
    // found in what came out, so the analysis has no fundamental to name.
    const auto playedHz = card.snapshot.harmonicsValid != 0 ? card.snapshot.fundamentalHz : r.testFrequencyHz;
    style.caption = "The test sine's spectrum, dBFS, at " + formatNumber (playedHz, 0, false) + " Hz, "
                  + formatNumber (r.testLevelDbfs, 0, false) + " dBFS";
    style.bottomDb = -140.0f;
    style.step = 35.0f;
    style.curve = emptyCurve();

    if (state.hasData || state.soloWithoutPlugin)
    {
        if (r.fineSpectrum.binCount > 0)
        {
            style.binSpectrum = true;
            style.bottomDb = -180.0f;
            style.step = 30.0f;
            style.strokeWidth = 1.0f;
        }
        else
        {
            style.curve = card.snapshot.spectrumDb;
        }
    }

    return style;
}

} // namespace vesperine
