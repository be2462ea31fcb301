// Renders the dynamics views, the level map and the live cards into PNG files
// under the build tree's screenshots folder, at twice the size, for a person to
// look at.

#include "DynamicsFixtures.h"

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
