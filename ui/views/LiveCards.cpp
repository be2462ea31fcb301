/*
 * Paints the harmonics card and the static and dynamic curve cards from the snapshot in the view
 * state, and draws a level history from a ring of atomics. The harmonics card has three faces:
 * bars for harmonics 2 to 10 when a reading is valid, a hint when there is no plug-in, and
 * otherwise two bars for even and odd content. Its subtitle reads the same flags separately, so a
 * change to the choice in one has to be matched in the other. All bars and grid lines share one
 * scale, from 0 dB at the top to scaleBottomDb.
 */
#include "LiveCards.h"

#include "MeasurementCard.h"

#include "engine/record/NumberText.h"
#include "ui/controls/Palette.h"

#include <cmath>

namespace vesperine
{

namespace
{
/** The bottom of the harmonics card's dB scale; 0 dB is its top. */
constexpr float scaleBottomDb = -140.0f;

juce::Colour withAlphaFraction (juce::Colour colour, float fraction)
{
    // Written as a negated test so that NaN also ends up fully transparent instead of reaching the
    // rounding below.
    if (! (fraction > 0.0f))
        return colour.withAlpha ((juce::uint8) 0);
    if (fraction >= 1.0f)
        return colour.withAlpha ((juce::uint8) 255);
    return colour.withAlpha ((juce::uint8) juce::roundToInt (fraction * 255.0f));
}

bool containsDigit (const juce::String& text)
{
    return text.containsAnyOf ("0123456789");
}

/** What one harmonics card paint shares with its bars. */
struct HarmonicsPlot
{
    // A reference, so the plot must not outlive the paint call that owns the canvas.
    ViewCanvas& canvas;
    juce::Rectangle<float> content; ///< C
    juce::Rectangle<float> bars;    ///< R
    // Set this before drawing bars, since they are measured against it; the grid doesn't use it.
    float floorDb = scaleBottomDb;  ///< F

    float yOf (float level) const noexcept
    {
        // Both numbers are negative, so the quotient runs from 0 at the top to 1 at the bottom:
        // -70 lies halfway. Levels above 0 dB stop at the top edge.
        return bars.getY() + juce::jlimit (0.0f, 1.0f, level / scaleBottomDb) * bars.getHeight();
    }

    /** One bar: the level against the floor, its cap and value when it
        stands more than 6 dB above the floor, and its name under the bars.
    */
    void drawHarmonicBar (float x, float width, float level, juce::Colour colour, const juce::String& name) const
    {
        // With a floor of -120, a level of -110 gets a full bar, while -115 or a non-finite one is
        // drawn as a faint stub reaching up to the floor.
        const auto above = std::isfinite (level) && level > floorDb + 6.0f;
        const auto shown = above ? level : floorDb;
        const auto y = yOf (shown);
        const auto height = bars.getBottom() - y;

        // With the floor at the bottom of the scale a stub has no height, and just the name is
        // drawn.
        if (height > 0.5f)
        {
            juce::Path body;
            // The flags round the two top corners and leave the bottom ones square, so the bar
            // stands flat on the baseline.
            body.addRoundedRectangle (x + 3.0f, y, width - 6.0f, height, 3.0f, 3.0f, true, true, false, false);
            canvas.setColour (colour.withAlpha ((juce::uint8) (above ? 61 : 18)));
            canvas.fillPath (body);

            if (above)
            {
                canvas.setColour (colour);
                canvas.fillRoundedRectangle ({ x + 3.0f, y, width - 6.0f, 2.0f }, 1.0f);

                // A narrower bar has no room for its figure. The text box reaches 4 px past the
                // bar on both sides, and its top is held inside the content area for bars near 0
                // dB.
                if (width >= 22.0f)
                {
                    canvas.setFont (canvas.fonts().font (9.0f, 500));
                    canvas.drawText (formatNumber (level, 0, false),
                                     { x - 4.0f, juce::jmax (content.getY() + 2.0f, y - 14.0f), width + 8.0f, 12.0f },
                                     juce::Justification::centred);
                }
            }
        }

        // Names with digits, such as H2 or the long even and odd names, use the smaller, lighter
        // font.
        canvas.setFont (containsDigit (name) ? canvas.fonts().font (10.0f, 400) : canvas.fonts().font (10.5f, 500));
        canvas.setColour (palette::textDim);
        canvas.drawText (name, { x, bars.getBottom() + 2.0f, width, 12.0f }, juce::Justification::centred);
    }
};

void drawDbGrid (const HarmonicsPlot& plot)
{
    auto& canvas = plot.canvas;
    const auto r = plot.bars;
    // Picks the finest step whose lines are at least 14 px apart, so that the 12 px labels don't
    // overlap, and falls back to 60. At a height of 70 px, 20 dB is 10 px and too tight, while 40
    // dB is 20 px and is taken.
    const auto step = 20.0f * r.getHeight() / 140.0f >= 14.0f ? 20.0f
                                                              : (40.0f * r.getHeight() / 140.0f >= 14.0f ? 40.0f : 60.0f);

    canvas.setFont (canvas.fonts().font (10.0f, 400));
    // Counting starts at exactly 0, which makes the equality test below reliable. With steps of 40
    // or 60 the last line is -120, so the bottom edge has none.
    for (auto level = 0.0f; level >= scaleBottomDb; level -= step)
    {
        const auto y = plot.yOf (level);
        canvas.setColour (level == 0.0f ? palette::outlineHover : palette::grid);
        if (r.getWidth() > 0.0f)
            canvas.fillRect ({ r.getX(), std::trunc (y), r.getWidth(), 1.0f });

        canvas.setColour (palette::textDim);
        canvas.drawText (formatNumber (level, 0, false), { r.getX() - 30.0f, y - 6.0f, 26.0f, 12.0f },
                         juce::Justification::centredRight);
    }
}

juce::String staticCurveSubtitle (const AnalysisSnapshot& snapshot)
{
    // Turns the wave's scale into decibels: 0.5 reads as -6.0 dBFS. Zero, negative and non-finite
    // scales read as -100.
    auto level = snapshot.waveScale > 0.0f ? 20.0f * std::log10 (snapshot.waveScale) : -100.0f;
    if (! (level >= -100.0f) || ! std::isfinite (level))
        level = -100.0f;
    return formatNumber (level, 1, false) + " dBFS";
}

juce::String dynamicCurveSubtitle (const AnalysisSnapshot& snapshot)
{
    // This comes first, so a slope that is still marked valid isn't shown while the probe is on.
    if (snapshot.probeOn != 0)
        return "needs music";
    if (snapshot.levelSlopeValid != 0 && std::isfinite (snapshot.levelSlope))
        return "Slope " + formatNumber (snapshot.levelSlope, 2, false);
    return {};
}
} // namespace

//==============================================================================
juce::String harmonicsCardSubtitle (const ViewState& state)
{
    const auto& s = state.snapshot;

    // The cases run from the strongest evidence to the weakest, and the first that fits wins. A
    // valid reading therefore hides the notes about music, solo use and linearity.
    if (s.harmonicsValid != 0 && ! state.harmonicsBelowFloor)
    {
        // Converts percent to decibels: 1 % is -40 dB and 0.1 % is -60 dB. Zero, NaN and values
        // under the limit are shown as -160.
        auto thd = s.thdPercent > 0.0f ? 20.0f * std::log10 (s.thdPercent / 100.0f) : -160.0f;
        if (! (thd >= -160.0f) || ! std::isfinite (thd))
            thd = -160.0f;
        return "THD " + formatNumber (thd, 1, false) + " dB";
    }

    // The harmonics were read but lie below the floor, so an upper bound is given instead of a
    // figure.
    if (s.harmonicsValid != 0)
        return "THD <" + formatNumber (-120.0, 0, false) + " dB";
    if (state.soloWithoutPlugin)
        return "needs a steady tone";
    // The nonlinear figure is used just when the latency was found; otherwise the choice falls
    // through to the music cases.
    if (s.latencyFound != 0 && s.nonlinearDb < -60.0f)
        return "Linear, <" + formatNumber (-60.0, 0, false) + " dB";
    if (s.evenOddValid != 0)
        return "from your music";
    return "waiting for music";
}

void paintHarmonicsCard (ViewCanvas& canvas, const ViewState& state, juce::Rectangle<int> card)
{
    const auto& s = state.snapshot;
    const auto c = drawCard (canvas, card, "Harmonics", harmonicsCardSubtitle (state));

    canvas.setColour (palette::plot);
    canvas.fillRoundedRectangle (c, 6.0f);

    const auto isShort = c.getHeight() < 110.0f;
    // The 36 px at the left hold the dB labels, which start 30 px before the bars. About 20 px
    // stay free underneath for the bar names. The nested limits keep width and height from going
    // negative on a tiny card.
    const juce::Rectangle<float> bars {
        c.getX() + 36.0f, c.getY() + (isShort ? 12.0f : 24.0f),
        juce::jmax (0.0f, juce::jmax (c.getWidth() - 16.0f, 0.0f) - 28.0f),
        isShort ? juce::jmax (0.0f, juce::jmax (0.0f, c.getHeight() - 12.0f - 6.0f) - 14.0f)
                : juce::jmax (0.0f, juce::jmax (0.0f, c.getHeight() - 16.0f - 16.0f) - 14.0f)
    };

    HarmonicsPlot plot { canvas, c, bars };
    drawDbGrid (plot);

    // A valid reading takes precedence, so a steady tone sent in without a plug-in still gets its
    // bars instead of this hint.
    if (s.harmonicsValid == 0 && state.soloWithoutPlugin)
    {
        canvas.setFont (canvas.fonts().font (11.5f, 400));
        canvas.setColour (palette::textMuted);
        canvas.drawFittedText ("Load a plugin above and choose a sine test signal to read its harmonics. "
                               "Or send any steady tone in.",
                               juce::Rectangle<float> (bars.getX() + 10.0f, bars.getY() + 10.0f,
                                                       juce::jmax (bars.getWidth() - 20.0f, 0.0f),
                                                       juce::jmax (bars.getHeight() - 20.0f, 0.0f))
                                   .toNearestInt(),
                               juce::Justification::centred, 5, 1.0f);
        return;
    }

    if (s.harmonicsValid != 0)
    {
        // Kept within the scale, because the bars and the dashed line are both placed from it. A
        // non-finite floor counts as the bottom.
        plot.floorDb = std::isfinite (s.noiseFloorDb) ? juce::jlimit (scaleBottomDb, 0.0f, s.noiseFloorDb) : scaleBottomDb;

        // A floor at the very bottom would draw its line along the plot's edge, so it is left out
        // there.
        if (plot.floorDb > -139.0f)
        {
            const auto y = plot.yOf (plot.floorDb);
            canvas.setColour (palette::textFaint);
            drawDashedLine (canvas, bars.getX(), y, bars.getRight(), y);
            canvas.setFont (canvas.fonts().font (9.5f, 500));
            canvas.drawText ("floor", { bars.getRight() - 40.0f, y - 13.0f, 38.0f, 12.0f },
                             juce::Justification::centredRight);
        }

        // Nine equal slots for harmonics 2 to 10; harmonic i is stored at index i - 1. Even ones
        // are violet and odd ones pink, the colours the two music bars use as well. Below 22 px
        // the H is dropped from the name.
        const auto width = bars.getWidth() / 9.0f;
        for (int i = 2; i <= 10; ++i)
            plot.drawHarmonicBar (bars.getX() + (float) (i - 2) * width, width, s.harmonicDb[i - 1],
                                  i % 2 != 0 ? palette::pink : palette::violet,
                                  (width >= 22.0f ? "H" : "") + juce::String (i));
        return;
    }

    // Music: the even and odd harmonic content.
    plot.floorDb = scaleBottomDb;
    const auto width = bars.getWidth() / 2.0f;
    const auto wide = width >= 110.0f;
    // Without a valid result both levels sit at the floor, which leaves two names and no bars.
    const auto valid = s.evenOddValid != 0;
    plot.drawHarmonicBar (bars.getX(), width, valid ? s.evenDb : scaleBottomDb, palette::violet,
                          wide ? "Even: 2nd, 4th" + palette::ellipsis : juce::String ("Even"));
    plot.drawHarmonicBar (bars.getX() + width, width, valid ? s.oddDb : scaleBottomDb, palette::pink,
                          wide ? "Odd: 3rd, 5th" + palette::ellipsis : juce::String ("Odd"));
}

//==============================================================================
void paintDynamicsCard (ViewCanvas& canvas, const ViewState& state, juce::Rectangle<int> card, int which)
{
    const auto& s = state.snapshot;
    // Any value of which other than 0 selects the dynamic curve.
    const auto isStatic = which == 0;
    const auto c = drawCard (canvas, card, isStatic ? "Static curve" : "Dynamic curve",
                             isStatic ? staticCurveSubtitle (s) : dynamicCurveSubtitle (s));

    // The largest square that fits above a 14 px label row, centred across the card: an area of
    // 200 by 120 gives a side of 106 with 47 px on either side.
    const auto t = juce::jmin (juce::jmax (c.getHeight() - 14.0f, 0.0f), c.getWidth());
    const auto v = c.getX() + (c.getWidth() - t) / 2.0f;
    const juce::Rectangle<float> square { v, c.getY(), t, t };

    canvas.setColour (palette::plot);
    canvas.fillRoundedRectangle (square, 6.0f);

    canvas.setColour (palette::grid);
    for (int i = 1; i <= 3; ++i)
    {
        canvas.fillRect ({ v, std::trunc (c.getY() + (float) i * t / 4.0f), t, 1.0f });
        canvas.fillRect ({ std::trunc (v + (float) i * t / 4.0f), c.getY(), 1.0f, t });
    }

    // Input and output use the same scale in both cards, so points on this diagonal have equal
    // output and input.
    juce::Path diagonal;
    diagonal.startNewSubPath (v + 2.0f, c.getY() + t - 2.0f);
    diagonal.lineTo (v + t - 2.0f, c.getY() + 2.0f);
    canvas.setColour (palette::outlineHover);
    canvas.strokePath (diagonal, juce::PathStrokeType (1.0f));

    // The data area is inset by 4 px on each side, which keeps dots at the extremes whole.
    const auto g = juce::jmax (t - 8.0f, 0.0f);
    const auto left = v + 4.0f, top = c.getY() + 4.0f;

    if (isStatic)
    {
        // The lower limit prevents a division by zero in silence, and a scale that isn't finite is
        // replaced by 1.
        const auto scale = std::isfinite (s.waveScale) ? juce::jmax (s.waveScale, 1.0e-6f) : 1.0f;
        // Zero lies at the centre and plus or minus the scale at the edges. With a scale of 0.5,
        // an input of 0.25 lands a quarter of g to the right of the centre. The output is
        // subtracted because y grows downward.
        const auto cx = left + g / 2.0f, cy = top + g / 2.0f;
        const auto map = [&] (float in, float out) {
            // A single NaN or infinite sample would spoil the whole path, so it becomes 0. The
            // wide limit keeps coordinates moderate and still lets points leave the square, where
            // the clip cuts them.
            const auto finite = [] (float x) { return std::isfinite (x) ? juce::jlimit (-1.0e3f, 1.0e3f, x) : 0.0f; };
            return juce::Point<float> { cx + finite (in / scale) * g / 2.0f, cy - finite (out / scale) * g / 2.0f };
        };

        canvas.saveState();
        canvas.reduceClipRegion (square.toNearestInt());

        // The sample pairs are joined in stored order as a thin, faint trace, painted before the
        // shape curve so that the curve stays readable on top.
        juce::Path pairs;
        auto pairsStarted = false;
        const auto count = juce::jlimit (0, AnalysisSnapshot::numWaveSamples, (int) s.waveCount);
        for (int i = 0; i < count; ++i)
            addLinePoint (pairs, map (s.waveIn[i], s.waveOut[i]), pairsStarted);
        if (! pairs.isEmpty())
        {
            canvas.setColour (palette::accent.withAlpha ((juce::uint8) 0x47));
            canvas.strokePath (pairs, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered,
                                                            juce::PathStrokeType::butt));
        }

        juce::Path curve;
        auto curveStarted = false;
        // An empty bin is skipped without resetting curveStarted, so the curve runs straight
        // across the gap to the next valid bin.
        for (int b = 0; b < AnalysisSnapshot::numShapeBins; ++b)
            if (s.shapeValid[b] != 0)
                addLinePoint (curve, map (s.shapeIn[b], s.shapeOut[b]), curveStarted);
        if (! curve.isEmpty())
        {
            canvas.setColour (palette::accent);
            canvas.strokePath (curve, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved,
                                                            juce::PathStrokeType::rounded));
        }

        canvas.restoreState();
    }
    else
    {
        // Maps -60 to 0 dB onto 0 to 1, so -30 dB gives 0.5. Levels outside that range stick to
        // the edge of the square.
        const auto fraction = [] (float level) { return juce::jlimit (0.0f, 1.0f, (axisValue (level) + 60.0f) / 60.0f); };
        const auto n = juce::jlimit (0, AnalysisSnapshot::numLevelEntries, (int) s.levelCount);

        for (int j = 0; j < n; ++j)
        {
            const auto x = left + fraction (s.levelInDb[j]) * g;
            const auto y = top + g - fraction (s.levelOutDb[j]) * g;
            // Later entries are more opaque and are painted over earlier ones. Squaring k makes
            // the old ones fade quickly: of 10 entries the fifth has an opacity of 0.23 and the
            // last 0.68.
            const auto k = (float) (j + 1) / (float) juce::jmax (n, 1);
            canvas.setColour (withAlphaFraction (palette::blue, 0.6f * k * k + 0.08f));
            canvas.fillEllipse ({ x - 1.75f, y - 1.75f, 3.5f, 3.5f });
        }
    }

    const juce::Rectangle<float> labelRow { v, c.getY() + t + 2.0f, t, 12.0f };
    canvas.setFont (canvas.fonts().font (10.0f, 400));
    canvas.setColour (palette::textDim);
    if (isStatic)
    {
        canvas.drawText ("sample in", labelRow, juce::Justification::centredRight);
    }
    else
    {
        canvas.drawText (formatNumber (-60.0, 0, false), labelRow, juce::Justification::centredLeft);
        canvas.drawText ("0 dB in, 10 ms RMS", labelRow, juce::Justification::centredRight);
    }

    // The dim text colour set for the label row still applies here.
    canvas.setFont (canvas.fonts().font (10.5f, 500));
    canvas.drawText ("out", { v + 6.0f, c.getY() + 6.0f, juce::jmax (t - 12.0f, 0.0f), juce::jmax (t - 12.0f, 0.0f) },
                     juce::Justification::topLeft);
}

//==============================================================================
void drawLevelHistory (int count, int writeIndex, juce::Rectangle<float> plot, ViewCanvas& canvas,
                       const std::atomic<float>* ring, juce::Colour colour, float thickness)
{
    const auto n = juce::jlimit (0, levelHistorySize, count);
    if (ring == nullptr || n == 0)
        return;

    // The index names the slot after the newest value. Adding the size before the second remainder
    // brings a negative index into range, since % keeps the sign in C++.
    const auto next = (writeIndex % levelHistorySize + levelHistorySize) % levelHistorySize;
    juce::Path line;
    auto startNew = true;

    for (int k = 0; k < n; ++k)
    {
        // Runs from the oldest value to the newest and wraps round the ring. In a ring of 120
        // slots with next at 5 and n at 10, the first slot is -5, which becomes 115.
        const auto slot = ((next - n + k) % levelHistorySize + levelHistorySize) % levelHistorySize;
        // The relaxed load reads each value whole but sets no order between slots, so a value
        // written during the paint may already show up in the line.
        const auto value = ring[slot].load (std::memory_order_relaxed);

        // Values under -100 and NaN break the line, and the next usable value starts a new piece.
        if (! (value >= -100.0f))
        {
            startNew = true;
            continue;
        }

        // The newest value sits at the right edge and each older one 1/119 of the width further
        // left, so a short history leaves the left side empty. Vertically 0 dB is the top and -60
        // the bottom; -15 lies a quarter of the way down.
        const juce::Point<float> p { plot.getRight() - (float) (n - 1 - k) / 119.0f * plot.getWidth(),
                                     plot.getY() + juce::jlimit (0.0f, 1.0f, value / -60.0f) * plot.getHeight() };
        if (startNew)
            line.startNewSubPath (p);
        else
            line.lineTo (p);
        startNew = false;
    }

    if (line.isEmpty() || canvas.clip().isEmpty())
        return;

    canvas.setColour (colour);
    canvas.strokePath (line, juce::PathStrokeType (thickness, juce::PathStrokeType::curved,
                                                   juce::PathStrokeType::rounded));
}

} // namespace vesperine
