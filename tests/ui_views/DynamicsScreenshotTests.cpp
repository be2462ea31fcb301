// Renders the dynamics views, the level map and the live cards into PNG files
// under the build tree's screenshots folder, at twice the size, for a person to
// look at.

#include "DynamicsFixtures.h"

#include "engine/inspector/Inspector.h"
#include "fixtures/FixtureProcessors.h"
#include "support/InspectorWaits.h"

using namespace vesperine;
using namespace vesperine::view_test;

namespace
{
void shoot (ViewState& state, const char* fileName)
{
    const auto rendered = renderCard (state, { 12, 12, 900, 520 }, 2.0f);
    expectScreenshot (rendered.image, fileName);
}
} // namespace

TEST (DynamicsScreenshots, BenchViews)
{
    const auto compressor = compressorRecord();
    {
        auto state = benchState (MeasurementView::dynamics, *compressor);
        state->status = "A compressor: about 4:1 above -20 dBFS.";
        shoot (*state, "views-dynamics-compressor-sidechain.png");
    }
    {
        auto state = benchState (MeasurementView::dynamics, *compressor, 1);
        state->pointerOverEditor = true;
        state->pointer = { 200.0f, 260.0f };
        shoot (*state, "views-dynamics-ramp-compressor.png");
    }
    {
        auto record = measuredRecord();
        fillStepResponse (record->stepResponse, true);
        auto state = benchState (MeasurementView::dynamics, *record);
        shoot (*state, "views-dynamics-not-reacting.png");
    }
    {
        auto record = measuredRecord();
        fillLevelMap (record->levelMap, 24);
        auto state = benchState (MeasurementView::levels, *record);
        state->status = "Measuring the response at each level.";
        shoot (*state, "views-levels-in-progress.png");
    }
    {
        auto record = measuredRecord();
        fillLevelMap (record->levelMap, 31);
        auto state = benchState (MeasurementView::levels, *record);
        state->fLow = 1000.0;
        state->fHigh = 5000.0;
        shoot (*state, "views-levels-zoomed.png");
    }
}

/** The record the measuring thread leaves of a fixture once its full pass is published. */
std::unique_ptr<BenchResults> measuredOf (std::unique_ptr<juce::AudioProcessor> plugin)
{
    auto record = std::make_unique<BenchResults>();
    Inspector inspector;
    inspector.setProcessor (std::move (plugin), 48000.0, 512);
    EXPECT_TRUE (test::waitForResults (inspector, *record, [] (const BenchResults& r) {
        return r.measured == 1 && r.preliminary == 0;
    }));
    return record;
}

TEST (DynamicsScreenshots, MeasuredGainAndCompressor)
{
    // A plain +6 dB: its output runs 6 dB above the step it was given.
    const auto gain = measuredOf (std::make_unique<fixtures::GainFixture> (2.0f));
    {
        auto state = benchState (MeasurementView::dynamics, *gain);
        shoot (*state, "views-dynamics-measured-gain.png");
    }

    // 4:1 above a sine peak of -24 dBFS, hard knee: the ramp's subtitle reads
    // the ratio above the knee, which its axis (a sine's RMS) puts at -27 dBFS.
    const auto compressor = measuredOf (std::make_unique<fixtures::PeakHoldCompressorFixture> (5.0f, 50.0f, -24.0f, 4.0f, false));
    {
        auto state = benchState (MeasurementView::dynamics, *compressor);
        shoot (*state, "views-dynamics-measured-compressor.png");
    }
    {
        auto state = benchState (MeasurementView::dynamics, *compressor, 1);
        EXPECT_EQ (cardSubtitle (*state, 900.0f), juce::String::fromUTF8 ("Slope 0.25 above \xe2\x88\x92"
                                                                          "27 dBFS, a ratio of 4.0:1"));
        shoot (*state, "views-dynamics-measured-compressor-ramp.png");
    }
}

TEST (DynamicsScreenshots, LiveCards)
{
    {
        auto state = makeViewState();
        fillLiveDynamics (state->snapshot);
        fillLiveTone (state->snapshot);
        expectScreenshot (renderLiveCards (*state, CardColumn::curves, { 0, 0, 200, 200 }, 2.0f).image,
                          "views-live-cards-tone.png");
    }
    {
        auto state = makeViewState();
        fillLiveDynamics (state->snapshot);
        state->snapshot.evenOddValid = 1;
        state->snapshot.evenDb = -58.0f;
        state->snapshot.oddDb = -44.0f;
        expectScreenshot (renderLiveCards (*state, CardColumn::curves, { 0, 0, 200, 200 }, 2.0f).image,
                          "views-live-cards-music.png");
    }
    {
        auto state = makeViewState();
        state->soloWithoutPlugin = true;
        expectScreenshot (renderLiveCards (*state, CardColumn::harmonics, { 0, 0, 200, 220 }, 2.0f).image,
                          "views-live-cards-solo.png");
    }
}
