/*
 * Checks the text that hoverReadout gives for a pointer position over the bench views. All tests
 * but the one for frequency labels fill a HoverCase, whose view state carries both the plot
 * rectangles and the bench results, and then ask through at(), which sets the view and reads. The
 * answer depends on the view, the rectangle under the pointer and the counts that tell how much of
 * a result is filled. Tests change these between questions on one state, so the order of
 * statements inside a test matters.
 */
#include "ui/editor/HoverReadouts.h"

#include "results/ReadoutTestSupport.h"
#include "engine/record/NumberText.h"

#include <cmath>

namespace vesperine
{
namespace
{

using test::utf8;

/** A bench view state with every view's plot recorded where the views would
    leave it: plots 240 px wide from x = 100, so that the default range puts
    20 Hz at the left edge.
*/
struct HoverCase
{
    // The upper plots cover y 50 to 150 and the lower ones y 170 to 270, so a test picks the plot
    // by its y: 60 is in the upper, 200 in the lower, and 160 falls in the gap.
    HoverCase()
    {
        state->onBench = true;
        const juce::Rectangle<float> upper { 100.0f, 50.0f, 240.0f, 100.0f }, lower { 100.0f, 170.0f, 240.0f, 100.0f };
        state->distortionSweepPlotArea = upper;
        state->settingSweepPlotArea = upper;
        state->settingSweepLowerPlotArea = lower;
        state->levelMapResponseArea = upper;
        state->levelMapChangeArea = lower;
    }

    // The view stays set in the shared state, so results filled once can be read through several
    // views. The pointer is in the same coordinates as the plot rectangles, not relative to a
    // plot.
    juce::String at (MeasurementView view, int x, int y)
    {
        state->view = view;
        return hoverReadout (*state, { x, y });
    }

    BenchResults& record() { return *state->results; }

    // Member initialisers run before the constructor's body, so the state exists when the body
    // fills it, although it is declared last.
    std::unique_ptr<ViewState> state = std::make_unique<ViewState>();
};

/** The x over a 240 px plot from 100 where the default range shows f. */
int xOfFrequency (double f)
{
    // The default range is a ratio of 1000, spread logarithmically over 240 px. For 1400 Hz, ln 70
    // / ln 1000 = 0.615 of the width is 147.6 px, so x = 248.
    return 100 + (int) std::lround (240.0 * std::log (f / 20.0) / std::log (1000.0));
}

TEST (HoverReadouts, FrequencyLabelsFollowTheirDecimals)
{
    struct Case
    {
        double frequency;
        bool oneDecimalBelow100;
        const char* expected;
    };

    // The decimals follow the value before rounding: 9999 Hz is still below 10 kHz, so it keeps
    // two decimals and reads 10.00 kHz, while 12500 Hz gets one. The flag adds a decimal below 100
    // Hz and leaves 100 Hz itself whole.
    for (const auto& c : { Case { 1000.0, false, "1.00 kHz" }, Case { 12500.0, false, "12.5 kHz" },
                           Case { 500.0, false, "500 Hz" }, Case { 20.0, false, "20 Hz" },
                           Case { 31.5, true, "31.5 Hz" }, Case { 20.0, true, "20.0 Hz" },
                           Case { 100.0, true, "100 Hz" }, Case { 9999.0, false, "10.00 kHz" } })
        EXPECT_EQ (hoverFrequencyLabel (c.frequency, c.oneDecimalBelow100), utf8 (c.expected)) << c.frequency;
}

TEST (HoverReadouts, DistortionSweepNamesTheNearestMeasuredFrequency)
{
    HoverCase c;
    auto& sweep = c.record().distortionSweep;
    sweep.count = 4;
    sweep.done = 3;
    const float frequencies[] = { 500.0f, 1000.0f, 12500.0f, 2000.0f };
    for (int i = 0; i < 4; ++i)
    {
        sweep.frequencyHz[i] = frequencies[i];
        // THD differs per entry, so −61.0 in the text proves that entry 1 was read. The aliasing
        // of −151 dB lies below the −150 dB at which the text stops giving figures.
        sweep.thdDb[i] = -60.0f - (float) i;
        sweep.thdPlusNoiseDb[i] = -55.25f;
        sweep.aliasingDb[i] = -151.0f;
    }

    // 1.4 kHz is nearer 1 kHz than 12.5 kHz; 2 kHz is planned but not yet measured.
    EXPECT_EQ (c.at (MeasurementView::harmonics, xOfFrequency (1400.0), 100),
               utf8 ("1.00 kHz\nTHD −61.0 dB, THD+N −55.2 dB, aliasing <−150 dB."));
    EXPECT_TRUE (c.at (MeasurementView::harmonics, xOfFrequency (9000.0), 100).startsWith ("12.5 kHz\nTHD "));
    // The left edge is 20 Hz, yet 500 Hz answers: the nearest measured frequency is taken however
    // far away it is. One pixel further left is outside the plot and reads nothing.
    EXPECT_TRUE (c.at (MeasurementView::harmonics, 100, 100).startsWith ("500 Hz\n"));
    EXPECT_EQ (c.at (MeasurementView::harmonics, 99, 100), "");

    // A sine the plug-in cut into the floor has no figures to read.
    sweep.toneRemoved[2] = 1;
    // With the flag set, these figures must stay out of the text; a positive 41.8 dB would stand
    // out if they got through.
    sweep.thdPlusNoiseDb[2] = 41.8f;
    sweep.aliasingDb[2] = 41.8f;
    EXPECT_EQ (c.at (MeasurementView::harmonics, xOfFrequency (14300.0), 100),
               "12.5 kHz\nThe plugin cuts this sine into the floor: it has no THD, THD+N or aliasing to read.");

    sweep.done = 0;
    EXPECT_EQ (c.at (MeasurementView::harmonics, 200, 100), "");
    // A done count far above the four planned frequencies gives no readout, just as an empty sweep
    // gives none.
    sweep.done = 49;
    EXPECT_EQ (c.at (MeasurementView::harmonics, 200, 100), "");
}

TEST (HoverReadouts, SettingSweepReadsTheGridPointAndTheStepUnderThePointer)
{
    HoverCase c;
    auto& sweep = c.record().settingSweep;
    sweep.parameterName = "Drive";
    sweep.stepCount = 9;
    sweep.stepsDone = 4;
    for (int s = 0; s < 4; ++s)
    {
        sweep.valueTexts[s] = juce::String (s * 3) + " dB";
        sweep.responseDb[s][0] = 1.5f * (float) s - 2.0f;
        // Step 1 has a response of −0.5 dB at grid point 0 but is marked invalid there, so its
        // place in the list shows a dash instead of the number.
        sweep.pointValid[s][0] = s != 1;
        sweep.thdDb[s] = -40.0f - (float) s;
        sweep.levelChangeDb[s] = 0.25f * (float) s;
        sweep.latencySamples[s] = 64.0f;
    }

    EXPECT_EQ (c.at (MeasurementView::settingSweep, 100, 60),
               utf8 ("20 Hz, Drive\n0 dB: −2.0 dB · 3 dB: — · 6 dB: +1.0 dB · 9 dB: +2.5 dB"));

    // 9 planned steps across the plot: 80 % of the way is step 7, held to the last measured.
    EXPECT_EQ (c.at (MeasurementView::settingSweep, 100 + 192, 200),
               utf8 ("Drive 9 dB\nTHD −43.0 dB, level +0.75 dB, latency 64.0 samples."));
    EXPECT_TRUE (c.at (MeasurementView::settingSweep, 100, 200).startsWith ("Drive 0 dB\n"));

    sweep.stepsDone = 0;
    EXPECT_EQ (c.at (MeasurementView::settingSweep, 100, 60), "");
    sweep.stepsDone = 4;
    // The steps done are plausible again here, so the step count of 18 alone has to silence the
    // readout.
    sweep.stepCount = 18;
    EXPECT_EQ (c.at (MeasurementView::settingSweep, 100, 200), "");
}

TEST (HoverReadouts, DynamicsKeyPlotWinsThenTheStepPanelsReadTheEnvelope)
{
    HoverCase c;
    auto& r = c.record();
    r.sidechainKey.measured = 1;
    r.sidechainKey.mainDbfs = -20.0f;
    for (int i = 0; i < SidechainKeyResult::numSteps; ++i)
    {
        // The key rises by 3 dB a step from −60 dBFS and reaches 0 dBFS at i = 20, the step that
        // the plot's last pixel, x = 519, must read. The gain of step 0 is -0.5f * 0.0f, a
        // negative zero, and is still expected as +0.00.
        r.sidechainKey.keyDbfs[i] = -60.0f + 3.0f * (float) i;
        r.sidechainKey.mainGainDb[i] = -0.5f * (float) i;
    }

    r.stepResponse.valid = 1;
    r.stepResponse.pointCount = 2000;
    r.stepResponse.gainDb[500] = -3.456f;
    r.stepResponse.outputDb[500] = -15.04f;
    r.stepResponse.gainDb[490] = -1.0f; // 0.98 s: roundf (489.5)

    c.state->sidechainPlotArea = { 400.0f, 50.0f, 120.0f, 100.0f };
    // Each panel shows 0.30 s over 300 px, so a pixel is 1 ms. In the first, x = 120 is 1.00 s,
    // which reads as +0 ms from point 500, and x = 100 is 20 ms earlier. In the second, x = 440 is
    // 2.50 s, again +0 ms.
    c.state->stepPanels[0] = { { 100.0f, 170.0f, 300.0f, 80.0f }, 0.98f, 1.28f, "Attack" };
    c.state->stepPanels[1] = { { 420.0f, 170.0f, 300.0f, 80.0f }, 2.48f, 2.78f, "Release" };

    EXPECT_EQ (c.at (MeasurementView::dynamics, 400, 60),
               utf8 ("Key at −60 dBFS\nThe main (a 1 kHz sine at −20 dBFS) comes out +0.00 dB. The key is a 2 kHz sine "
                     "on the plugin's sidechain input."));
    EXPECT_TRUE (c.at (MeasurementView::dynamics, 519, 60).startsWith (utf8 ("Key at 0 dBFS\n")));

    EXPECT_EQ (c.at (MeasurementView::dynamics, 100, 200), utf8 ("Attack, −20 ms\nGain −1.00 dB, output 0.0 dBFS."));
    EXPECT_EQ (c.at (MeasurementView::dynamics, 120, 200), utf8 ("Attack, +0 ms\nGain −3.46 dB, output −15.0 dBFS."));
    EXPECT_TRUE (c.at (MeasurementView::dynamics, 440, 200).startsWith (utf8 ("Release, +0 ms\n")));

    // A key plot without a key result reads nothing; the step panels still do.
    r.sidechainKey.measured = 0;
    EXPECT_EQ (c.at (MeasurementView::dynamics, 400, 60), "");

    // The ramp form draws neither; a rectangle left from the other form reads nothing.
    c.state->dynamicsMode = 1;
    EXPECT_EQ (c.at (MeasurementView::dynamics, 120, 200), "");
    // Without this the loop below would read nothing because of the mode, whatever the point
    // count.
    c.state->dynamicsMode = 0;

    for (const int points : { 0, StepResponseResult::maxPoints + 1 })
    {
        r.stepResponse.pointCount = points;
        EXPECT_EQ (c.at (MeasurementView::dynamics, 120, 200), "") << points;
    }
}

TEST (HoverReadouts, LevelsListEveryLevelLoudestFirstAndTheThreshold)
{
    HoverCase c;
    auto& map = c.record().levelMap;
    map.count = 3;
    map.done = 3;
    const float frequencies[] = { 20.0f, 31.5f, 100.0f };
    for (int j = 0; j < 3; ++j)
    {
        map.frequencyHz[j] = frequencies[j];
        // The bands sit at x = 110, 160 and 210, and the nearest answers: 165 reads the second and
        // 300 the third. 135 is exactly midway between the first two and goes to the first.
        c.state->levelMapBandX[(size_t) j] = 110.0f + 50.0f * (float) j;
    }
    for (int k = 0; k < LevelMapResult::numLevels; ++k)
    {
        map.levelDbfs[k] = -48.0f + 6.0f * (float) k;
        map.gainDb[k][1] = -0.5f * (float) k;
    }
    // Band 1 alone gets a threshold, so band 2, read at x = 300, must say that its gain doesn't
    // move.
    map.thresholdValid[1] = 1;
    map.thresholdDbfs[1] = -17.6f;

    juce::String expected = "31.5 Hz\n";
    // Counting down puts the loudest level first: k = 8 is 0 dBFS with −4.00 dB, k = 0 is −48
    // dBFS.
    for (int k = 8; k >= 0; --k)
        expected << "A sine at " << formatNumber (-48.0 + 6.0 * k, 0, false) << " dBFS comes out "
                 << formatNumber (-0.5 * k, 2, true) << " dB.\n";
    expected << "Its gain starts to move at about " << utf8 ("−18") << " dBFS.";

    EXPECT_EQ (c.at (MeasurementView::levels, 165, 200), expected);
    EXPECT_EQ (c.at (MeasurementView::levels, 135, 60).upToFirstOccurrenceOf ("\n", false, false), "20.0 Hz");
    EXPECT_TRUE (c.at (MeasurementView::levels, 300, 60).startsWith ("100 Hz\n"));
    EXPECT_TRUE (c.at (MeasurementView::levels, 300, 60).endsWith ("Its gain doesn't move with level here."));
    EXPECT_EQ (c.at (MeasurementView::levels, 165, 160), ""); // between the two plots

    // A band whose sine sank into the floor at some level tells no change.
    map.toneRemoved[1] = 1;
    EXPECT_TRUE (c.at (MeasurementView::levels, 165, 200)
                     .endsWith ("The plugin cuts this sine into the floor at some level: it has no change to read."));

    map.done = 32;
    EXPECT_EQ (c.at (MeasurementView::levels, 165, 200), "");
}

TEST (HoverReadouts, HammersteinZonesAnswerInTheOrderRecorded)
{
    HoverCase c;
    // The zones overlap from x = 120 to 150, where the first recorded wins. The second ends at
    // 170, and that right edge no longer belongs to it.
    c.state->hoverTips = { { { 100.0f, 50.0f, 50.0f, 50.0f }, "first" }, { { 120.0f, 50.0f, 50.0f, 50.0f }, "second" } };

    EXPECT_EQ (c.at (MeasurementView::hammerstein, 130, 60), "first");
    EXPECT_EQ (c.at (MeasurementView::hammerstein, 160, 60), "second");
    EXPECT_EQ (c.at (MeasurementView::hammerstein, 170, 60), "");
}

TEST (HoverReadouts, ViewsWithoutReadoutsNeverAnswer)
{
    HoverCase c;
    auto& r = c.record();
    r.distortionSweep.done = r.distortionSweep.count = 1;
    r.settingSweep.stepsDone = r.settingSweep.stepCount = 1;
    r.levelMap.done = r.levelMap.count = 1;
    // Results are filled and one zone covers both pointer positions, so an empty answer can come
    // from the view alone and not from missing data.
    c.state->hoverTips = { { { 0.0f, 0.0f, 1000.0f, 1000.0f }, "zone" } };

    for (const auto view : { MeasurementView::response, MeasurementView::phase, MeasurementView::reverb,
                             MeasurementView::performance, MeasurementView::waveshape })
    {
        EXPECT_EQ (c.at (view, 200, 100), "") << (int) view;
        EXPECT_EQ (c.at (view, 200, 200), "") << (int) view;
    }
}

} // namespace
} // namespace vesperine
