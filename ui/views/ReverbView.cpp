/*
 * Draws the reverb results as two stacked plots, energy over time above and decay time by octave
 * below, with a readout for whichever the pointer is in. paintReverbView first deals with a
 * missing result, then divides the height, draws each plot's axes and curves, and ends with the
 * hover readout so that it lies on top. EnergyPlot and DecayPlot hold the rectangle that
 * drawPlotPanel returns and turn values into positions; curves and readouts share them, which
 * keeps the markers on the lines. A result without a tail still gets its energy plot, but a
 * message in place of the octave curves.
 */
#include "ViewPainters.h"

#include "BenchViewKit.h"

#include "engine/record/NumberText.h"
#include "ui/controls/Palette.h"

#include <cmath>
#include <limits>

namespace vesperine
{

namespace
{
constexpr int numPoints = ReverbResult::numTimePoints;
constexpr int numBands = ReverbResult::numBands;
constexpr float energyFloorDb = -90.0f;

/** The energy plot: the span's 600 slices across, −90 to 0 dB up. */
struct EnergyPlot
{
    juce::Rectangle<float> inner;

    // Takes a fractional slice count, so i is the start of a slice and i + 0.5 its middle;
    // numPoints itself is the right edge.
    float xAt (float slices) const noexcept { return inner.getX() + slices / (float) numPoints * inner.getWidth(); }

    float yOf (float value) const noexcept
    {
        // Maps -90 dB to the bottom and 0 dB to the top, so -30 dB lies two thirds up. Values
        // beyond either end are held at the edge.
        return inner.getBottom()
             - inner.getHeight() * juce::jlimit (0.0f, 1.0f, (value - energyFloorDb) / -energyFloorDb);
    }
};

/** The decay plot: octave centres on a log axis from 20 Hz to 20 kHz, seconds up to axisTop. */
struct DecayPlot
{
    juce::Rectangle<float> inner;
    float axisTop = 1.0f;

    float xOf (double frequency) const noexcept
    {
        // 20 Hz gives the left edge, 1 kHz about 0.57 of the width and 20 kHz the right edge. A
        // frequency of zero gives no finite position, which is why bandDrawn and drawDecayReadout
        // guard against it.
        return inner.getX() + (float) (std::log (frequency / 20.0) / std::log (1000.0)) * inner.getWidth();
    }

    float yOf (float seconds) const noexcept
    {
        // axisTop is a divisor and has to be above zero; decayAxis provides that by never going
        // below 0.05 s.
        return inner.getBottom() - inner.getHeight() * juce::jlimit (0.0f, 1.0f, seconds / axisTop);
    }
};

/** A band takes part in a curve when its flag is set and its centre can sit on the log axis. */
bool bandDrawn (const ReverbResult& reverb, const std::uint8_t* valid, int band)
{
    return valid[band] != 0 && reverb.octaveHz[band] > 0.0f;
}

constexpr double timeSteps[] = { 0.001, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1.0, 2.0, 5.0 };

double timeStep (double span)
{
    for (auto s : timeSteps)
        if (span / s <= 8.0)
            return s;
    return 10.0;
}

// The unit follows the step and not the time, so all labels on one axis read alike: with a step of
// 0.05 even 0.2 s is written as 200 ms.
juce::String timeLabel (double t, double step)
{
    if (step < 0.1)
        return formatNumber (t * 1000.0, 0, false) + " ms";
    return formatNumber (t, step < 1.0 ? 1 : 0, false) + " s";
}

juce::String bandLabel (double f)
{
    if (f >= 1000.0)
        return formatNumber (f / 1000.0, 0, false) + "k";
    // The lowest octave centre has a half in it, which the whole-number format below would round
    // away.
    if (f < 50.0)
        return "31.5";
    return formatNumber (f, 0, false);
}

void drawTimeAxis (ViewCanvas& canvas, const EnergyPlot& plot, float panelBottom, double span)
{
    const auto step = timeStep (span);
    const auto& inner = plot.inner;
    canvas.setFont (canvas.fonts().font (10.0f, 400));

    // The small allowance keeps the last tick when repeated adding has carried t slightly past the
    // span.
    for (double t = 0.0; t <= span + 0.00001; t += step)
    {
        const auto x = inner.getX() + (float) (t / span) * inner.getWidth();

        if (inner.getHeight() > 0.0f)
        {
            canvas.setColour (palette::grid);
            canvas.fillRect ({ std::round (x), inner.getY(), 1.0f, inner.getHeight() });
        }

        canvas.setColour (palette::textDim);
        // The labels hang below the panel, in the strip that paintReverbView leaves free under it.
        canvas.drawText (timeLabel (t, step), { x - 30.0f, panelBottom + 1.0f, 60.0f, 12.0f },
                         juce::Justification::centred);
    }
}

void drawEnergyCurves (ViewCanvas& canvas, const EnergyPlot& plot, const ReverbResult& reverb)
{
    const auto& inner = plot.inner;
    juce::Path fill, energy, decay;
    // The fill needs its own path: it begins and ends on the bottom edge so that it closes into an
    // area, while the energy line must not have those sides.
    fill.startNewSubPath (inner.getX(), inner.getBottom());

    for (int i = 0; i < numPoints; ++i)
    {
        // Energy belongs to a whole slice and is placed at its middle; the decay is placed at the
        // slice's start, so its line begins on the left edge.
        const juce::Point<float> e { plot.xAt ((float) i + 0.5f), plot.yOf (reverb.energyDb[i]) };
        const juce::Point<float> d { plot.xAt ((float) i), plot.yOf (reverb.decayDb[i]) };
        fill.lineTo (e);

        if (i == 0)
        {
            energy.startNewSubPath (e);
            decay.startNewSubPath (d);
        }
        else
        {
            energy.lineTo (e);
            decay.lineTo (d);
        }
    }

    fill.lineTo (inner.getRight(), inner.getBottom());
    fill.closeSubPath();

    // The values are already held inside the plot, but a stroke along an edge would still spill
    // half its width over it.
    canvas.saveState();
    canvas.reduceClipRegion (inner.toNearestInt());
    canvas.setColour (palette::accent.withAlpha ((juce::uint8) 0x1a));
    canvas.fillPath (fill);
    strokeCurve (canvas, energy, palette::accent.withAlpha ((juce::uint8) 0xd9), 1.0f);
    strokeCurve (canvas, decay, palette::text, 1.6f);
    canvas.restoreState();
}

/** One decay time per octave: dots, and a line that bridges missing bands. */
void drawOctaveBandCurve (ViewCanvas& canvas, const DecayPlot& plot, const ReverbResult& reverb,
                          const float* values, const std::uint8_t* valid, juce::Colour colour)
{
    juce::Path path;
    int drawn = 0;
    canvas.setColour (colour);

    for (int band = 0; band < numBands; ++band)
    {
        if (! bandDrawn (reverb, valid, band))
            continue;

        const juce::Point<float> p { plot.xOf (reverb.octaveHz[band]), plot.yOf (values[band]) };
        canvas.fillEllipse ({ p.x - 3.0f, p.y - 3.0f, 6.0f, 6.0f });

        // Counts the bands drawn, not the band index, so the path starts at the first usable band
        // even if lower ones are missing.
        if (drawn++ == 0)
            path.startNewSubPath (p);
        else
            path.lineTo (p);
    }

    // A single band has no line to draw and stays a dot.
    if (drawn > 1)
        strokeCurve (canvas, path, colour, 1.6f);
}

/** The axis of the decay plot: its top, step and decimals. */
struct DecayAxis
{
    float top = 0.0f, step = 0.0f;
    int decimals = 0;
};

DecayAxis decayAxis (const ReverbResult& reverb)
{
    // Looks at both RT60 and EDT, since the two curves share the axis. Invalid bands may not
    // stretch it.
    auto largest = 0.0f;
    for (int band = 0; band < numBands; ++band)
    {
        if (reverb.rt60Valid[band] != 0)
            largest = juce::jmax (largest, reverb.rt60Seconds[band]);
        if (reverb.edtValid[band] != 0)
            largest = juce::jmax (largest, reverb.edtSeconds[band]);
    }

    // Leaves 15 percent above the longest time, and the minimum of 0.05 s keeps the axis usable
    // when no band is valid.
    const auto top = juce::jmax (1.15 * largest, 0.05);
    const auto step = niceStep (juce::jmax (top / 4.0, 0.000001));
    // Rounds the top up to a whole number of steps: 2.3 s with a step of 0.5 becomes 2.5. The tiny
    // subtraction stops rounding noise in an exact multiple from adding one more step.
    return { (float) (std::ceil (top / step - 1.0e-9) * step), (float) step,
             step < 0.1 ? 2 : step < 1.0 ? 1
                                         : 0 };
}

void drawEnergyReadout (ViewCanvas& canvas, const EnergyPlot& plot, const ReverbResult& reverb,
                        juce::Point<float> pointer)
{
    const auto& inner = plot.inner;
    // Divides by the plot's width, so it may only be called with a pointer inside the plot, as
    // paintReverbView does. The limit covers rounding at the right edge.
    const auto i = juce::jlimit (0, numPoints - 1,
                                 (int) ((pointer.x - inner.getX()) / inner.getWidth() * (float) numPoints));
    const auto x = plot.xAt ((float) i + 0.5f);

    drawHoverLine (canvas, x, inner.getY(), inner.getBottom());
    drawMarkerDot (canvas, x, plot.yOf (reverb.energyDb[i]), palette::accent);
    drawMarkerDot (canvas, x, plot.yOf (reverb.decayDb[i]), palette::text);

    // The time at the middle of the slice: for slice 100 in a span of 2.4 s it is 100.5 * 2.4 /
    // 600 = 0.402 s, shown as 402 ms. Below 0.1 s one decimal is added.
    const auto t = ((double) i + 0.5) * reverb.spanSeconds / numPoints;
    const auto title = t < 1.0 ? formatNumber (t * 1000.0, t < 0.1 ? 1 : 0, false) + " ms"
                               : formatNumber (t, 2, false) + " s";

    drawReadoutBox (canvas, x, pointer.y, inner, title,
                    { { palette::accent, "Energy", formatNumber (reverb.energyDb[i], 1, false) + " dB" },
                      { palette::text, "Schroeder decay", formatNumber (reverb.decayDb[i], 1, false) + " dB" } });
}

void drawDecayReadout (ViewCanvas& canvas, const DecayPlot& plot, const ReverbResult& reverb,
                       juce::Point<float> pointer)
{
    // Searches by distance on the screen and without regard to the valid flags, so a band with no
    // decay time can still be picked and shows a dash. A centre of zero lies infinitely far away
    // and never wins the comparison.
    int nearest = 0;
    auto nearestDistance = std::numeric_limits<float>::infinity();
    for (int band = 0; band < numBands; ++band)
    {
        const auto distance = std::abs (plot.xOf (reverb.octaveHz[band]) - pointer.x);
        if (distance < nearestDistance)
        {
            nearest = band;
            nearestDistance = distance;
        }
    }

    if (! std::isfinite (nearestDistance))
        return; // no band has a centre on the axis

    const auto x = plot.xOf (reverb.octaveHz[nearest]);
    drawHoverLine (canvas, x, plot.inner.getY(), plot.inner.getBottom());

    const auto seconds = [&] (const float* values, const std::uint8_t* valid) {
        return valid[nearest] != 0 ? formatNumber (values[nearest], 3, false) + " s"
                                   : juce::String::fromUTF8 ("\xe2\x80\x94");
    };

    drawReadoutBox (canvas, x, pointer.y, plot.inner, fineFrequencyText (reverb.octaveHz[nearest]) + " octave",
                    { { palette::accent, "RT60", seconds (reverb.rt60Seconds, reverb.rt60Valid) },
                      { palette::blue, "EDT", seconds (reverb.edtSeconds, reverb.edtValid) } });
}
} // namespace

//==============================================================================
void paintReverbView (CardPaint& card)
{
    auto& canvas = card.canvas;
    const auto& reverb = card.results.reverb;
    const auto content = card.content;

    if (reverb.valid == 0)
    {
        // Once the stage has run, an invalid block is its finding, not a wait.
        drawPlaceholder (canvas, content,
                         reverb.measured != 0 ? juce::String ("No decay found: the plugin's output stayed silent through the test sweep.")
                                              : measuringNote (card.state, "Measuring the impulse response" + palette::ellipsis));
        return;
    }

    // Divides the height; the 14 px taken off here are for the frequency labels at the bottom. A
    // content height of 314 gives h = 300 and t = 165, so the upper panel gets 151 px plus 14 for
    // its time labels, and the lower one starts at 179 and is 121 high. Each part is limited to
    // what the earlier ones left, so in a small card heights shrink to zero and do not turn
    // negative.
    const auto h = juce::jmax (0.0f, content.getHeight() - 14.0f);
    const auto t = juce::jmin (h, std::round (0.55f * h));
    const auto gap = juce::jmin (h - t, 8.0f);
    const auto gap6 = juce::jmin (h - t - gap, 6.0f);
    const juce::Rectangle<float> upperPanel { content.getX(), content.getY(), content.getWidth(),
                                              t - juce::jmin (t, 14.0f) };
    const juce::Rectangle<float> lowerPanel { content.getX(), content.getY() + t + gap + gap6, content.getWidth(),
                                              h - t - gap - gap6 };

    // Energy over time, with the Schroeder decay over it.
    EnergyPlot energy;
    energy.inner = drawPlotPanel (canvas, upperPanel, "Energy over time, dB, from the direct sound");
    drawValueAxis (canvas, energy.inner, energyFloorDb, 0.0f, 15.0f, 0);
    drawTimeAxis (canvas, energy, upperPanel.getBottom(), reverb.spanSeconds);
    drawEnergyCurves (canvas, energy, reverb);
    drawLegendRow (canvas, energy.inner, { { palette::accent, "Energy" }, { palette::text, "Schroeder decay" } });

    // Decay time by octave.
    const auto axis = decayAxis (reverb);
    DecayPlot decay;
    // The axis top must be set before the curves are drawn or the pointer is read, as yOf scales
    // by it.
    decay.axisTop = axis.top;
    decay.inner = drawPlotPanel (canvas, lowerPanel, "Decay time by octave, seconds");
    drawValueAxis (canvas, decay.inner, 0.0f, axis.top, axis.step, axis.decimals);

    std::vector<std::pair<double, juce::String>> bands;
    for (int band = 0; band < numBands; ++band)
        bands.push_back ({ reverb.octaveHz[band], bandLabel (reverb.octaveHz[band]) });
    drawFrequencyAxis (canvas, decay.inner, 20.0, 20000.0, bands,
                       { content.getX(), lowerPanel.getBottom(), content.getWidth(), 14.0f });

    // The check comes after the axes are drawn, so the message stands in an otherwise complete
    // plot. The return also skips the hover readout for both plots.
    if (reverb.hasTail == 0)
    {
        drawPlaceholder (canvas, decay.inner, "No reverb tail: this plugin's response is over within 50 ms.");
        return;
    }

    // EDT goes first so that RT60 lies on top where the two meet.
    drawOctaveBandCurve (canvas, decay, reverb, reverb.edtSeconds, reverb.edtValid, palette::blue);
    drawOctaveBandCurve (canvas, decay, reverb, reverb.rt60Seconds, reverb.rt60Valid, palette::accent);
    drawLegendRow (canvas, decay.inner, { { palette::accent, "RT60" }, { palette::blue, "EDT" } });

    juce::Point<float> pointer;
    if (! hoverPointer (card.state, pointer))
        return;

    if (energy.inner.contains (pointer))
        drawEnergyReadout (canvas, energy, reverb, pointer);
    else if (decay.inner.contains (pointer))
        drawDecayReadout (canvas, decay, reverb, pointer);
}

} // namespace vesperine
