/*
 * Copies incoming records into the view state, where they are bounded in place before a painter
 * reads them, resets the recorded hit areas, and answers whether and what a view may show.
 */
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
    // An empty rectangle contains no point, so a view that is not drawn this time leaves no stale
    // area to hit.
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
    // The source is const, so the clean-up must follow the copy and work on it.
    makeBenchResultsSafe (*state.results);
}

void takeSnapshot (ViewState& state, const AnalysisSnapshot& source)
{
    state.snapshot = source;
    makeSnapshotSafe (state.snapshot);
}

bool mainPassDone (const BenchResults& results) noexcept
{
    return results.measured != 0 && results.preliminary == 0;
}

juce::String measuringNote (const ViewState& state, const juce::String& note)
{
    return state.benchProblem || state.pluginProblem ? juce::String() : note;
}

} // namespace vesperine
