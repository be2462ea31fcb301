/*
 * Paints a parameter sweep as two stacked plots: above, one response curve per measured step,
 * coloured from violet to amber; below, level change and THD against the step. The data comes from
 * card.results.settingSweep, which may hold a sweep still under way, so curves cover the measured
 * steps while columns and colours are spaced by the planned count. Each plot lets the card draw
 * its frame, stores the resulting area in card.state, then derives from the measured values a
 * range symmetric about 0 dB.
 */
#include "ViewPainters.h"

#include "BenchViewKit.h"

#include "engine/record/NumberText.h"
#include "ui/controls/Palette.h"

namespace vesperine
{

namespace
{
/** The lowest THD of the lower plot: 0 dB at its top, this and below at its bottom. */
constexpr float thdFloorDb = -140.0f;

// Ties 0 dB to the plot's mid-height. Grid, curves and labels line up only when they are built
// from the same plot and the same range.
LevelMapping symmetricMapping (juce::Rectangle<float> plot, float range) noexcept
{
    return buildCurvePath (plot.getCentreY(), plot.getHeight(), range, 0.0f);
}

// Counts the steps whose values may be read: the smaller of done and planned, held within 0 to
// maxSteps. With 5 done of 9 it gives 5, with 12 done of 9 it gives 9.
int measuredSteps (const SettingSweepResult& sweep) noexcept
{
    return juce::jlimit (0, SettingSweepResult::maxSteps, juce::jmin ((int) sweep.stepsDone, (int) sweep.stepCount));
}

// An empty sweep, 0 of 0, does not count as complete, so after a true result stepCount - 1 is not
// negative.
bool complete (const SettingSweepResult& sweep) noexcept
{
    return sweep.stepCount > 0 && sweep.stepsDone == sweep.stepCount;
}

/** Step i's colour from violet at the first step to amber at the last. */
juce::Colour stepColour (const SettingSweepResult& sweep, int i)
{
    // With 5 steps, step 2 gets 2 / 4 = 0.5, halfway between the colours. A lone step takes the
    // amber end, which also avoids dividing 0 by 0.
    const auto t = sweep.stepCount < 2 ? 1.0f : (float) i / (float) (sweep.stepCount - 1);
    return palette::violet.interpolatedWith (palette::accent, t);
}

// Divides the width by the planned steps, not the measured ones, so points keep their place while
// a sweep runs. With 4 steps in a plot starting at x = 100 and 400 wide, step 0 sits at 150 and
// step 3 at 450.
float columnCentre (const SettingSweepResult& sweep, juce::Rectangle<float> plot, int i) noexcept
{
    const auto n = sweep.stepCount < 2 ? 1 : (int) sweep.stepCount;
    return plot.getX() + ((float) i + 0.5f) * plot.getWidth() / (float) n;
}

/** 17 × 240 response points of the measured steps: the largest valid magnitude. */
float largestResponse (const SettingSweepResult& sweep)
{
    // Stays 0 when nothing is measured or no point is valid. Invalid points are skipped so that
    // they cannot stretch the range.
    auto m = 0.0f;
    for (int i = 0; i < measuredSteps (sweep); ++i)
        for (int j = 0; j < SettingSweepResult::numPoints; ++j)
            if (sweep.pointValid[i][j] != 0)
                m = juce::jmax (m, std::abs (sweep.responseDb[i][j]));
    return m;
}

// Level changes are read without validity flags, so each measured step counts towards the range.
float largestLevelChange (const SettingSweepResult& sweep)
{
    auto m = 0.0f;
    for (int i = 0; i < measuredSteps (sweep); ++i)
        m = juce::jmax (m, std::abs (sweep.levelChangeDb[i]));
    return m;
}

/** A horizontal dB grid symmetric about 0, from topValue down to bottomValue by step. */
void drawSymmetricDbGrid (ViewCanvas& canvas, const juce::Font& font, float x, float width, float topValue,
                          float bottomValue, float step, juce::Rectangle<float> plot, float range)
{
    drawMagnitudeGrid (canvas, font, x, width, topValue, bottomValue, step, symmetricMapping (plot, range));
}

/** Five lines at 0, ¼, ½, ¾ and all of the height: the THD scale, 0 to −140 dB. */
void drawQuarterGridLines (ViewCanvas& canvas, const juce::Font& font, float x, float width,
                           juce::Rectangle<float> plot)
{
    // The grid step is 140 / 4 = 35 dB, which gives 0, -35, -70, -105 and -140.
    drawSpectrumGrid (canvas, font, x, width, thdFloorDb, -thdFloorDb / 4.0f, plot);
}

/** One open path through a point per measured step, stroked, with a dot on each point. */
void drawStepCurve (ViewCanvas& canvas, const SettingSweepResult& sweep, const float* values,
                    juce::Rectangle<float> plot, juce::Colour colour, const ValueToY& yOf)
{
    // values needs an entry for each measured step. Line and dots come from this one path, so they
    // cannot drift apart.
    juce::Path path;
    auto started = false;
    for (int i = 0; i < measuredSteps (sweep); ++i)
        addLinePoint (path, { columnCentre (sweep, plot, i), yOf (values[i]) }, started);

    strokeCurve (canvas, path, colour, 1.6f);
    drawDotsOnPath (canvas, path, 5.0f);
}

void drawStepLevelCurve (ViewCanvas& canvas, const SettingSweepResult& sweep, const float* values,
                         juce::Rectangle<float> plot, float range, juce::Colour colour)
{
    drawStepCurve (canvas, sweep, values, plot, colour, symmetricMapping (plot, range));
}

// THD runs from 0 dB at the plot's top to thdFloorDb at its bottom: it shares the level curve's
// columns but not its vertical scale.
void drawStepThdCurve (ViewCanvas& canvas, const SettingSweepResult& sweep, const float* values,
                       juce::Rectangle<float> plot, juce::Colour colour)
{
    drawStepCurve (canvas, sweep, values, plot, colour, buildSpectrumPath (plot.getY(), plot.getHeight(), thdFloorDb));
}

/** The first and the last step's values with the colour scale between them, top right in the plot. */
void drawValueStrip (CardPaint& card, juce::Rectangle<float> plot, const juce::Font& font)
{
    const auto& sweep = card.results.settingSweep;
    auto& canvas = card.canvas;

    const auto first = sweep.valueTexts[0];
    // Until the sweep is complete the last step has no result to name, so an ellipsis takes its
    // place.
    const auto last = complete (sweep) ? sweep.valueTexts[sweep.stepCount - 1] : palette::ellipsis;
    const auto w1 = textWidth (font, first), w2 = textWidth (font, last);

    // Laid out from the right edge: last text, 6 px gap, 40 px slot for the strip, 6 px gap, first
    // text. With a 300 px plot and boxes of 40 and 30 px, the last box spans 260 to 300, the slot
    // 214 to 254 and the first box 178 to 208. The jmin calls shrink gaps and boxes to 0 in a
    // narrow plot instead of letting widths go negative.
    const auto top = plot.getY() + 2.0f;
    const auto width = plot.getWidth();
    const auto lastW = juce::jmin (width, w2 + 2.0f);
    const juce::Rectangle<float> lastBox { plot.getRight() - lastW, top, lastW, 14.0f };
    const auto restA = width - lastW - juce::jmin (width - lastW, 6.0f);
    const auto slot = juce::jmin (restA, 40.0f);
    const auto restB = restA - slot - juce::jmin (restA - slot, 6.0f);
    const auto firstW = juce::jmin (restB, w1 + 2.0f);
    const juce::Rectangle<float> firstBox { plot.getX() + restB - firstW, top, firstW, 14.0f };

    const auto both = unionOfBounds (firstBox, lastBox);
    const juce::Rectangle<float> background { both.getX() - 5.0f, both.getY() - 1.0f,
                                              juce::jmax (0.0f, both.getWidth() + 10.0f),
                                              juce::jmax (0.0f, both.getHeight() + 2.0f) };
    canvas.setColour (palette::plot.withAlpha ((juce::uint8) 0xe6));
    canvas.fillRoundedRectangle (background, 5.0f);

    // The strip keeps its 40 px even when its slot is narrower; the last term then centres it on
    // the slot.
    const juce::Rectangle<float> strip { plot.getX() + restA - slot + (slot - 40.0f) / 2.0f, top + 5.0f, 40.0f, 4.0f };
    canvas.setColour (palette::violet); // what the drawing log records for the gradient
    // Goes straight to juce::Graphics, so the canvas still holds violet as its colour. It must
    // follow setColour, which would otherwise replace the gradient.
    canvas.graphics().setGradientFill (juce::ColourGradient::horizontal (palette::violet, strip.getX(),
                                                                         palette::accent, strip.getRight()));
    canvas.fillRoundedRectangle (strip, 2.0f);

    canvas.setFont (font);
    canvas.setColour (palette::textMuted);
    canvas.drawText (first, firstBox, juce::Justification::centredRight);
    canvas.drawText (last, lastBox, juce::Justification::centredLeft);
}

void paintUpperPlot (CardPaint& card, juce::Rectangle<float> outer, const juce::Font& font)
{
    auto& canvas = card.canvas;
    const auto& sweep = card.results.settingSweep;

    juce::String caption;
    if (sweep.parameterIndex < 0)
        caption = "Choose a setting above to sweep it";
    else
    {
        caption = "Response, dB, at each step of " + sweep.parameterName;
        if (! complete (sweep))
            caption << captionNoteSeparator() << "measuring " << juce::String (sweep.stepsDone) << " of "
                    << juce::String (sweep.stepCount);
    }

    const auto plot = card.plotFrame (outer, caption, true);
    // A side effect of painting: the area in the state is as current as the last paint.
    card.state.settingSweepPlotArea = plot;

    // The range follows the steps measured so far, so the scale can change as a sweep advances.
    // Half the range as grid step gives five lines; a range of 12 puts them at 12, 6, 0, -6 and
    // -12.
    const auto range = symmetricHalfRange (largestResponse (sweep));
    drawSymmetricDbGrid (canvas, font, plot.getX(), plot.getWidth(), range, -range, range / 2.0f, plot, range);

    canvas.saveState();
    canvas.reduceClipRegion (plot.toNearestInt());

    const auto yOf = symmetricMapping (plot, range);
    for (int i = 0; i < measuredSteps (sweep); ++i)
    {
        strokeCurve (canvas, validPointsPath (card.mapping, sweep.responseDb[i], sweep.pointValid[i], yOf),
                     stepColour (sweep, i), 1.4f);
    }

    canvas.setFont (font);
    canvas.setColour (palette::textFaint);
    for (const double f : { 100.0, 1000.0, 10000.0 })
        canvas.drawText (frequencyLabel (f), { card.xOfFrequency (f) + 3.0f, plot.getBottom() - 13.0f, 40.0f, 12.0f },
                         juce::Justification::centredLeft);

    canvas.restoreState();

    // Comes after the clip is lifted because the strip's background reaches 5 px past the plot's
    // right edge. At least one measured step is required, since the strip reads the first step's
    // text.
    if (measuredSteps (sweep) > 0)
        drawValueStrip (card, plot, font);
}

void paintLowerPlot (CardPaint& card, juce::Rectangle<float> outer, const juce::Font& font)
{
    auto& canvas = card.canvas;
    const auto& sweep = card.results.settingSweep;

    const auto caption = "THD at " + testSineFrequencyText (card.results.testFrequencyHz)
                       + " and level change, at each step";
    const auto plot = card.plotFrame (outer, caption, false);
    card.state.settingSweepLowerPlotArea = plot;

    canvas.setColour (palette::grid);
    // Marks the columns of all planned steps, measured or not, at the positions columnCentre
    // gives, rounded to whole pixels. With no steps the loop never divides by stepCount.
    for (int i = 0; i < sweep.stepCount; ++i)
        canvas.fillRect ({ std::round (plot.getX() + ((float) i + 0.5f) * plot.getWidth() / (float) sweep.stepCount),
                           plot.getY(), 1.0f, plot.getHeight() });

    drawQuarterGridLines (canvas, font, plot.getX(), plot.getWidth(), plot);

    const auto range = symmetricHalfRange (largestLevelChange (sweep));
    const auto yOfChange = symmetricMapping (plot, range);
    canvas.setFont (font);
    canvas.setColour (palette::blue.withAlpha ((juce::uint8) 0xcc));
    for (const auto v : { range, 0.0f, -range })
        canvas.drawText (formatNumber (v, 0, v > 0.0f), { plot.getRight() - 30.0f, yOfChange (v) - 6.0f, 28.0f, 12.0f },
                         juce::Justification::centredRight);

    drawStepLevelCurve (canvas, sweep, sweep.levelChangeDb, plot, range, palette::blue);
    drawStepThdCurve (canvas, sweep, sweep.thdDb, plot, palette::accent);

    // Moved 32 px to the left, so the row ends 2 px before the range labels, which start 30 px
    // from the plot's right edge.
    juce::Rectangle<float> row { plot.getX() - 32.0f, plot.getY() + 2.0f, plot.getWidth(), 14.0f };
    addLegendEntry (canvas, row, palette::blue, "Level change");
    addLegendEntry (canvas, row, palette::accent, "THD");

    canvas.setFont (font);
    canvas.setColour (palette::textDim);
    const auto labelTop = card.content.getBottom() - 12.0f;
    auto lastRight = -1.0e9f;
    for (int i = 0; i < measuredSteps (sweep); ++i)
    {
        const auto& text = sweep.valueTexts[i];
        const auto w = textWidth (font, text) + 6.0f;
        const auto left = columnCentre (sweep, plot, i) - w / 2.0f;
        // Drops a label that would come within 4 px of the last one drawn; a dropped label leaves
        // lastRight alone. With columns 30 px apart and labels 46 px wide, steps 0, 2 and 4 are
        // labelled.
        if (i > 0 && left < lastRight + 4.0f)
            continue;

        canvas.drawText (text, { left, labelTop, w, 12.0f }, juce::Justification::centred);
        lastRight = left + w;
    }
}
} // namespace

void paintSettingSweepView (CardPaint& card, juce::Rectangle<float> upper, juce::Rectangle<float> lower)
{
    const auto font = card.axisFont();
    paintUpperPlot (card, upper, font);
    paintLowerPlot (card, lower, font);
}

} // namespace vesperine
