#include "ViewState.h"

#include "engine/record/SafeValues.h"

namespace vesperine
{

ViewState::ViewState()
    : results (std::make_unique<BenchResults>()),
      fonts (VesperineFonts::shared())
{
}

void ViewState::clearPaintAreas()
{
    responsePlotArea = {};
    spectrumPlotArea = {};
    distortionSweepPlotArea = {};
    settingSweepPlotArea = {};
    settingSweepLowerPlotArea = {};
    mostlyAddedAreas.clear();
    stepPanels = {};
    levelMapResponseArea = {};
    levelMapChangeArea = {};
}

void takeBenchResults (ViewState& state, const BenchResults& source)
{
    *state.results = source;
    makeBenchResultsSafe (*state.results);
}

void takeSnapshot (ViewState& state, const AnalysisSnapshot& source)
{
    state.snapshot = source;
    makeSnapshotSafe (state.snapshot);
}

void boundSnapshotCounts (AnalysisSnapshot& snapshot) noexcept
{
    snapshot.waveCount = juce::jlimit (0, AnalysisSnapshot::numWaveSamples, (int) snapshot.waveCount);
    snapshot.levelCount = juce::jlimit (0, AnalysisSnapshot::numLevelEntries, (int) snapshot.levelCount);
}

bool mainPassDone (const BenchResults& results) noexcept
{
    return results.measured != 0 && results.preliminary == 0;
}

} // namespace vesperine
