/*
 * Turns the pointer's place over a bench plot into the measured figures drawn there, worded as a
 * tooltip. hoverReadout() picks a reader by the open view; the reader checks that there are
 * results and that the pointer is over one of its plots, maps x to an index and formats the values
 * at it. The rectangles and column positions come from the view state, so they must describe the
 * same plots as the results. An empty string means nothing to read here, and the caller falls back
 * to its general help.
 */
#include "ui/editor/HoverReadouts.h"

#include "results/StatusLine.h"
#include "engine/record/NumberText.h"
#include "ui/controls/Palette.h"
#include "ui/views/BenchViewKit.h"

#include <cmath>
#include <limits>

namespace vesperine
{

namespace
{
/** Where the pointer stands on the displayed frequency axis over plot. */
double frequencyAt (const ViewState& state, juce::Rectangle<float> plot, float x)
{
    // Equal distances are equal frequency ratios: on an axis from 20 Hz to 20 kHz the middle is 20
    // * 1000^0.5, about 632 Hz. The plot must have a width above 0, which callers ensure by
    // testing that it contains the pointer.
    return state.fLow * std::pow (state.fHigh / state.fLow, (double) (x - plot.getX()) / (double) plot.getWidth());
}

/** Rounds to the nearest whole number, halves to the even neighbour. */
int roundHalfEven (float value)
{
    // nearbyint follows the current rounding mode; the default one turns 2.5 into 2 and 3.5 into
    // 4.
    return (int) std::nearbyint (value);
}

juce::String plusDb (float value, int decimals)
{
    return formatNumber (value, decimals, true) + " dB";
}

//==============================================================================
juce::String distortionSweepReadout (const ViewState& state, juce::Point<float> p)
{
    const auto& sweep = state.results->distortionSweep;
    const auto measured = (int) sweep.done;

    // The count is checked against the array size before it bounds an index, so a result outside 1
    // to maxPoints gives no read-out.
    if (measured <= 0 || measured > DistortionSweepResult::maxPoints || ! state.distortionSweepPlotArea.contains (p))
        return {};

    const auto f = frequencyAt (state, state.distortionSweepPlotArea, p.x);
    // Compares ratios, not differences, to match the logarithmic axis: at 190 Hz, between points
    // at 100 and 300 Hz, the ratios are 1.9 and 1.58, so 300 wins although 100 is closer in Hz. A
    // frequency of 0 or below counts as infinitely far.
    const auto distance = [f] (float frequency) {
        return frequency > 0.0f ? std::abs (std::log ((double) frequency / f)) : std::numeric_limits<double>::infinity();
    };

    int nearest = 0;
    for (int i = 1; i < measured; ++i)
        if (distance (sweep.frequencyHz[i]) < distance (sweep.frequencyHz[nearest]))
            nearest = i;

    // Figures read against a sine the plug-in cut into the floor are that floor.
    if (! sweepPointHolds (sweep, nearest))
        return hoverFrequencyLabel (sweep.frequencyHz[nearest], false)
             + "\nThe plugin cuts this sine into the floor: it has no THD, THD+N or aliasing to read.";

    const auto heading = hoverFrequencyLabel (sweep.frequencyHz[nearest], false) + "\nTHD " + formatLevelDb (sweep.thdDb[nearest]);

    // An output that is mostly its tail has only its THD drawn.
    if (outputIsItsTail (*state.results))
        return heading + " dB.";

    return heading + " dB, THD+N " + formatLevelDb (sweep.thdPlusNoiseDb[nearest]) + " dB, aliasing "
         + formatLevelDb (sweep.aliasingDb[nearest]) + " dB.";
}

juce::String settingSweepReadout (const ViewState& state, juce::Point<float> p)
{
    const auto& sweep = state.results->settingSweep;
    const auto planned = (int) sweep.stepCount;
    const auto measured = (int) sweep.stepsDone;

    if (measured <= 0 || measured > SettingSweepResult::maxSteps || planned > SettingSweepResult::maxSteps)
        return {};

    if (const auto& plot = state.settingSweepPlotArea; plot.contains (p))
    {
        const auto f = frequencyAt (state, plot, p.x);
        // Finds the response point on a fixed logarithmic grid: 20 Hz is point 0, 20 kHz point
        // 239, and 200 Hz gives 239 / 3 = 79.7, so point 80. The clamp covers a displayed axis
        // that reaches beyond the grid.
        const auto k = juce::jlimit (0, SettingSweepResult::numPoints - 1,
                                     (int) std::nearbyint (std::log (f / 20.0) / std::log (1000.0) * 239.0));

        juce::StringArray steps;
        // Lists the steps measured so far; one without a valid point at this frequency shows a
        // dash in place of a number.
        for (int s = 0; s < measured; ++s)
            steps.add (sweep.valueTexts[s] + ": "
                       + (sweep.pointValid[s][k] != 0 ? plusDb (sweep.responseDb[s][k], 1)
                                                      : juce::String::fromUTF8 ("\xe2\x80\x94")));

        return hoverFrequencyLabel (f, false) + ", " + sweep.parameterName + "\n"
             + steps.joinIntoString (palette::separator);
    }

    if (const auto& plot = state.settingSweepLowerPlotArea; plot.contains (p))
    {
        // Columns are spaced by the planned count, so they keep their place while the sweep runs.
        // With 8 planned, 3 measured and the pointer at three quarters of the width, the column is
        // 6, clamped to 2: unmeasured columns read as the last measured step.
        const auto i = juce::jlimit (0, measured - 1, (int) ((float) planned * (p.x - plot.getX()) / plot.getWidth()));

        return sweep.parameterName + " " + sweep.valueTexts[i] + "\nTHD " + formatNumber (sweep.thdDb[i], 1, false)
             + " dB, level " + plusDb (sweep.levelChangeDb[i], 2) + ", latency "
             + formatNumber (sweep.latencySamples[i], 1, false) + " samples.";
    }

    return {};
}

juce::String dynamicsReadout (const ViewState& state, juce::Point<float> p)
{
    const auto& r = *state.results;

    // The ramp form draws neither the key plot nor the step panels; the key
    // plot's rectangle may still hold where the other form drew it.
    if (state.dynamicsMode == 1)
        return {};

    if (const auto& plot = state.sidechainPlotArea; r.sidechainKey.measured != 0 && plot.contains (p))
    {
        const auto& key = r.sidechainKey;
        // The width spans -60 to 0 dBFS in steps of 3 dB. A third of the way along is -40 dBFS, 20
        // dB above the start, and 20 / 3 = 6.7 rounds to step 7.
        const auto i = juce::jlimit (0, SidechainKeyResult::numSteps - 1,
                                     roundHalfEven (((p.x - plot.getX()) * 60.0f / plot.getWidth() - 60.0f + 60.0f) / 3.0f));

        return "Key at " + formatNumber (key.keyDbfs[i], 0, false) + " dBFS\nThe main (a 1 kHz sine at "
             + formatNumber (key.mainDbfs, 0, false) + " dBFS) comes out " + plusDb (key.mainGainDb[i], 2)
             + ". The key is a " + formatNumber (2, 0, false) + " kHz sine on the plugin's sidechain input.";
    }

    const auto& step = r.stepResponse;
    const auto points = (int) step.pointCount;

    if (step.valid == 0 || points <= 0 || points > StepResponseResult::maxPoints)
        return {};

    for (const auto& panel : state.stepPanels)
    {
        if (! panel.area.contains (p))
            continue;

        // Time runs linearly across a panel, from its own start to its own end in seconds.
        const auto t = panel.fromSeconds
                     + (p.x - panel.area.getX()) * (panel.toSeconds - panel.fromSeconds) / panel.area.getWidth();
        // The points lie 2 ms apart with the first at 1 ms, so 0.101 s gives (101 - 1) / 2 = point
        // 50.
        const auto i = juce::jlimit (0, points - 1, (int) std::round ((t * 1000.0f - 1.0f) * 0.5f));
        // Time is told from the level step the panel shows, so 1.02 s in the attack panel reads as
        // 20 ms. The panels are recognised by name, and any name other than these two is timed
        // from 4.55 s.
        const auto eventSeconds = panel.name == "Attack" ? 1.0f : panel.name == "Release" ? 2.5f
                                                                                          : 4.55f;

        return panel.name + ", " + formatNumber ((t - eventSeconds) * 1000.0f, 0, true) + " ms\nGain "
             + plusDb (step.gainDb[i], 2) + ", output " + formatNumber (step.outputDb[i], 1, false) + " dBFS.";
    }

    return {};
}

juce::String levelsReadout (const ViewState& state, juce::Point<float> p)
{
    const auto& map = state.results->levelMap;
    const auto measured = (int) map.done;

    if (measured <= 0 || measured > LevelMapResult::maxColumns
        || ! (state.levelMapResponseArea.contains (p) || state.levelMapChangeArea.contains (p)))
        return {};

    // Both areas share the same column positions, so the nearest column is found from x alone, in
    // pixels. On a tie the earlier column stays.
    int nearest = 0;
    for (int j = 1; j < measured; ++j)
        if (std::abs (state.levelMapBandX[(size_t) j] - p.x) < std::abs (state.levelMapBandX[(size_t) nearest] - p.x))
            nearest = j;

    auto text = hoverFrequencyLabel (map.frequencyHz[nearest], true) + "\n";

    for (int k = LevelMapResult::numLevels - 1; k >= 0; --k)
        text << "A sine at " << formatNumber (map.levelDbfs[k], 0, false) << " dBFS comes out "
             << plusDb (map.gainDb[k][nearest], 2) << ".\n";

    // Whether the column holds is asked first, because a threshold means nothing for a sine lost
    // in the floor. The gains above are listed in either case.
    if (! levelMapColumnHolds (map, nearest))
        text << "The plugin cuts this sine into the floor at some level: it has no change to read.";
    else if (map.thresholdValid[nearest] != 0)
        text << "Its gain starts to move at about " << formatNumber (map.thresholdDbfs[nearest], 0, false) << " dBFS.";
    else
        text << "Its gain doesn't move with level here.";

    return text;
}

juce::String hammersteinReadout (const ViewState& state, juce::Point<float> p)
{
    // These texts come ready-made with their areas in the view state; where areas overlap, the
    // first in the list answers.
    for (const auto& tip : state.hoverTips)
        if (tip.area.contains (p))
            return tip.text;

    return {};
}
} // namespace

//==============================================================================
juce::String hoverFrequencyLabel (double frequency, bool oneDecimalBelow100)
{
    return oneDecimalBelow100 ? fineFrequencyText (frequency) : readoutFrequencyText (frequency);
}

juce::String hoverReadout (const ViewState& state, juce::Point<int> pointer)
{
    const auto p = pointer.toFloat();

    switch (state.view)
    {
        case MeasurementView::harmonics:
            return distortionSweepReadout (state, p);
        case MeasurementView::settingSweep:
            return settingSweepReadout (state, p);
        case MeasurementView::dynamics:
            return dynamicsReadout (state, p);
        case MeasurementView::levels:
            return levelsReadout (state, p);
        case MeasurementView::hammerstein:
            return hammersteinReadout (state, p);
        // These views have no read-out of their own, so the empty text lets the caller show their
        // help.
        case MeasurementView::response:
        case MeasurementView::phase:
        case MeasurementView::reverb:
        case MeasurementView::performance:
        case MeasurementView::waveshape:
        default:
            return {};
    }
}

} // namespace vesperine
