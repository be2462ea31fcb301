/*
 * Paints two plots from one level map: a response curve for each level above, and below it a grid
 * of cells showing how far each band's gain moves from its value at the first level. Both use just
 * the columns finished so far and take their x from the card's frequency axis, so bands line up
 * between them. The plot areas and band positions are left in the view state before the early
 * return for an empty map. The cells are painted first and the line of thresholds over them.
 */
#include "ViewPainters.h"

#include "engine/record/NumberText.h"
#include "ui/controls/Palette.h"

#include <cmath>

namespace vesperine
{

namespace
{
/** A third of an octave: the half-width factor of a band's column. */
constexpr double bandEdge = 1.122462;

constexpr int numLevels = LevelMapResult::numLevels;

juce::String progressNote (const ViewState& state, const BenchResults& r, int count, int done)
{
    // An empty map has to be caught before the comparison below, where 0 of 0 would pass for
    // finished and leave the caption without a note.
    const auto& separator = captionNoteSeparator();
    if (count == 0 || ! mainPassDone (r))
        return measuringNote (state, separator + "after the distortion sweep" + palette::ellipsis);
    if (done == count)
        return {};
    return separator + "measuring " + juce::String (done) + " of " + juce::String (count);
}

/** The colour of level k's curve, faint at −48 dBFS to the accent at 0 dBFS. */
juce::Colour levelColour (int k)
{
    // Level 0 gives the faint colour and the last level the full accent; the curves and their key
    // share this, so they can't drift apart.
    return palette::textFaint.interpolatedWith (palette::accent, (float) k / (float) (numLevels - 1));
}

void drawAxisLabel (CardPaint& card, float x, float y, const juce::String& text)
{
    // The box is 34 px wide and ends 4 px left of x; its 12 px height is centred on y.
    card.canvas.setFont (card.axisFont());
    card.canvas.setColour (palette::textDim);
    card.canvas.drawText (text, { x - 38.0f, y - 6.0f, 34.0f, 12.0f }, juce::Justification::centredRight);
}

/** The key of the level curves' colours at the top right of the upper plot. */
void drawColourKey (ViewCanvas& canvas, juce::Rectangle<float> inner)
{
    const auto font = canvas.fonts().font (10.5f, 500);
    const juce::String loudest ("0 dBFS"), quietest = formatNumber (-48.0, 0, false);
    const auto w0 = textWidth (font, loudest), w48 = textWidth (font, quietest);
    const auto ux = inner.getX(), uy = inner.getY();

    // The key is laid out from right to left, and a is the width still free. Each piece takes no
    // more than what is left, so a narrow plot squeezes the key instead of giving negative sizes.
    // At width 300 a starts at 296; a 40 px label and the 6 px gap leave 250 for the colour strip.
    auto a = juce::jmax (inner.getWidth() - 4.0f, 0.0f);
    const auto right = ux + a;

    canvas.setColour (palette::plot.withAlpha ((juce::uint8) 0xe6));
    canvas.fillRoundedRectangle ({ right - w0 - w48 - 70.0f - 4.0f, uy + 1.0f, juce::jmax (w0 + w48 + 78.0f, 0.0f),
                                   16.0f },
                                 5.0f);

    canvas.setFont (font);
    canvas.setColour (palette::textMuted);
    const auto t0 = juce::jmin (a, w0);
    canvas.drawText (loudest, { right - t0, uy + 2.0f, t0, 14.0f }, juce::Justification::centredRight);
    a -= t0;
    a -= juce::jmin (a, 6.0f);

    const auto s = juce::jmin (a, 52.0f);
    // The quietest level comes first at the left, so the loudest ends beside the 0 dBFS label.
    // Each swatch is half a pixel wider than its ninth of the strip, which hides the seams.
    for (int k = 0; k < numLevels; ++k)
    {
        canvas.setColour (levelColour (k));
        canvas.fillRect ({ ux + a - s + (float) k * s / 9.0f, uy + 7.5f, s / 9.0f + 0.5f, 3.0f });
    }
    a -= s;
    a -= juce::jmin (a, 6.0f);

    const auto t1 = juce::jmin (a, w48);
    canvas.setColour (palette::textMuted);
    canvas.drawText (quietest, { ux + a - t1, uy + 2.0f, t1, 14.0f }, juce::Justification::centredRight);
}
} // namespace

//==============================================================================
void paintLevelsView (CardPaint& card, juce::Rectangle<float> upper, juce::Rectangle<float> lower)
{
    auto& canvas = card.canvas;
    auto& state = card.state;
    const auto& map = card.results.levelMap;

    // Both counts index fixed arrays below, so they are held to 0 <= done <= count <= maxColumns
    // whatever the result says.
    const auto count = juce::jlimit (0, LevelMapResult::maxColumns, (int) map.count);
    const auto done = juce::jlimit (0, count, (int) map.done);

    const auto ui = card.plotFrame (upper, "Response at each level, dB" + progressNote (card.state, card.results, count, done), true);
    const auto li = card.plotFrame (lower, "Gain change from " + formatNumber (-48.0, 0, false) + " dBFS, by band and level",
                                    true);
    state.levelMapResponseArea = ui;
    state.levelMapChangeArea = li;

    const auto bandX = [&] (int j) { return card.xOfFrequency ((double) map.frequencyHz[j]); };
    const auto response = [&] (int k, int j) { return axisValue (map.gainDb[k][j]); };

    for (int j = 0; j < done; ++j)
        state.levelMapBandX[(size_t) j] = bandX (j);

    // The range search below starts from column 0, which needs at least one finished column. The
    // frames and captions are already drawn.
    if (done == 0)
        return;

    //==============================================================================
    // The response at each level.
    auto lowest = response (0, 0), highest = lowest;
    for (int k = 0; k < numLevels; ++k)
        for (int j = 0; j < done; ++j)
        {
            lowest = juce::jmin (lowest, response (k, j));
            highest = juce::jmax (highest, response (k, j));
        }

    // A margin of 1 dB is added, then each end moves outward to a multiple of 3. Values from -4.2
    // to 1.5 give an axis from -6 to 3.
    auto lo = 3.0f * std::floor ((lowest - 1.0f) / 3.0f);
    auto hi = 3.0f * std::ceil ((highest + 1.0f) / 3.0f);
    // A nearly flat response would otherwise fill the plot with tiny differences. If all values
    // are 1 dB the ends are 0 and 3; the middle rounds to 2 and the axis becomes -1 to 5.
    if (hi - lo < 6.0f)
    {
        const auto middle = std::round ((hi + lo) / 2.0f);
        lo = middle - 3.0f;
        hi = middle + 3.0f;
    }
    const auto step = hi - lo > 36.0f ? 12.0f : (hi - lo > 18.0f ? 6.0f : 3.0f);

    // The top 18 px stay clear of curves, for the row that holds the colour key.
    const auto upperTop = ui.getY() + 18.0f, upperBottom = ui.getBottom();
    const auto yOf = [&] (float v) { return upperBottom - (juce::jlimit (lo, hi, v) - lo) / (hi - lo) * (upperBottom - upperTop); };

    // Lines fall on multiples of the step, not on lo itself: from -1 with step 3 the first is 0.
    // The 0.01 below keeps a top line that rounding pushes just past hi.
    const auto first = step * std::ceil (lo / step);
    for (int n = 0; n < 400 && first + step * (float) n <= hi + 0.01f; ++n)
    {
        const auto v = first + step * (float) n;
        const auto y = yOf (v);
        canvas.setColour (std::abs (v) < 0.01f ? palette::outlineHover : palette::grid);
        if (ui.getWidth() > 0.0f)
            canvas.fillRect ({ ui.getX(), std::round (y), ui.getWidth(), 1.0f });
        drawAxisLabel (card, ui.getX(), y, formatNumber (v, 0, v > 0.0f));
    }

    // A curve needs two columns; with one, the grid and the key are still drawn.
    if (done > 1)
    {
        canvas.saveState();
        canvas.reduceClipRegion (ui.toNearestInt());
        for (int k = 0; k < numLevels; ++k)
        {
            juce::Path curve;
            curve.startNewSubPath (bandX (0), yOf (response (k, 0)));
            for (int j = 1; j < done; ++j)
                curve.lineTo (bandX (j), yOf (response (k, j)));

            canvas.setColour (levelColour (k));
            // The last level is drawn last and thicker, so it lies on top.
            canvas.strokePath (curve, juce::PathStrokeType (k == numLevels - 1 ? 1.8f : 1.3f, juce::PathStrokeType::curved,
                                                            juce::PathStrokeType::rounded));
        }
        canvas.restoreState();
    }

    // Drawn after the curves so that its backing covers those that run under it.
    drawColourKey (canvas, ui);

    //==============================================================================
    // The change map: levels from −51 dBFS at the bottom to +3 dBFS at the top.
    const auto lowerTop = li.getY() + 18.0f, lowerBottom = li.getBottom();
    // The 54 dB span leaves 3 dB beyond the outer levels for half a cell. A level of -24 is 27 dB
    // above the bottom, the middle of the height.
    const auto levelY = [&] (float level) { return lowerBottom - (juce::jlimit (-51.0f, 3.0f, axisValue (level)) + 51.0f) / 54.0f * (lowerBottom - lowerTop); };

    for (int k = 0; k < numLevels; k += 2)
        drawAxisLabel (card, li.getX(), levelY (map.levelDbfs[k]), formatNumber (axisValue (map.levelDbfs[k]), 0, false));

    for (int j = 0; j < done; ++j)
    {
        const auto centre = (double) map.frequencyHz[j];
        // Dividing and multiplying by the same factor gives a column a third of an octave wide:
        // 1000 Hz covers about 891 to 1122 Hz. Cutting to the plot can leave xl at or past xr on a
        // zoomed axis, and such a column is skipped.
        const auto xl = juce::jmax (card.xOfFrequency (centre / bandEdge), li.getX());
        const auto xr = juce::jmin (card.xOfFrequency (centre * bandEdge), li.getRight());

        // A band whose sine sank into the floor at some level shows no change.
        if (! (xl < xr) || ! levelMapColumnHolds (map, j))
            continue;

        for (int k = 0; k < numLevels; ++k)
        {
            const auto level = axisValue (map.levelDbfs[k]);
            const auto top = levelY (level + 3.0f) + 0.5f, bottom = levelY (level - 3.0f) - 0.5f;
            // Level 0 is the reference, so its own row has no change and takes the card's colour.
            const auto d = response (k, j) - response (0, j);

            // Changes below 0.25 dB count as none. Beyond that yellow marks a rise and blue a
            // fall, with opacity growing from 0.18 to 0.95 at 12 dB; 6 dB gives 0.565, an alpha of
            // 144.
            if (std::abs (d) < 0.25f)
                canvas.setColour (palette::card);
            else
                canvas.setColour ((d > 0.0f ? palette::yellow : palette::blue)
                                      .withAlpha ((juce::uint8) juce::roundToInt (
                                          255.0f * (juce::jmin (1.0f, std::abs (d) / 12.0f) * 0.77f + 0.18f))));

            canvas.fillRect ({ xl + 0.5f, top, juce::jmax (0.0f, xr - xl - 1.0f), juce::jmax (0.0f, bottom - top) });
        }
    }

    // Where each band starts to change, joined across neighbouring bands; a
    // zoomed axis leaves some of them outside, which the plot's edge cuts.
    canvas.saveState();
    canvas.reduceClipRegion (li.toNearestInt());
    juce::Path thresholds;
    auto joined = false, previousCounted = false;
    canvas.setColour (palette::text);

    for (int j = 0; j < done; ++j)
    {
        // A threshold counts if it was found and the gain at 0 dBFS has moved by at least 1 dB. A
        // band that fails breaks the line, so its neighbours aren't joined across it.
        const auto counts = map.thresholdValid[j] != 0 && std::abs (axisValue (map.changeAt0dbfsDb[j], 0.0f)) >= 1.0f;
        if (! counts)
        {
            previousCounted = false;
            continue;
        }

        const juce::Point<float> p { bandX (j), levelY (map.thresholdDbfs[j]) };
        canvas.fillEllipse ({ p.x - 2.5f, p.y - 2.5f, 5.0f, 5.0f });

        if (previousCounted)
        {
            thresholds.lineTo (p);
            joined = true;
        }
        else
        {
            thresholds.startNewSubPath (p);
        }
        previousCounted = true;
    }

    // Without two neighbouring bands the path holds nothing but lone starting points, which the
    // dots already show.
    if (joined)
        canvas.strokePath (thresholds, juce::PathStrokeType (1.4f, juce::PathStrokeType::mitered,
                                                             juce::PathStrokeType::butt));
    canvas.restoreState();
}

} // namespace vesperine
