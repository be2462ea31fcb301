#pragma once

#include "engine/dsp/EqFit.h"
#include "engine/record/AnalysisSnapshot.h"
#include "engine/record/BenchResults.h"
#include "engine/record/MeasurementView.h"
#include "processor/StoredCurve.h"
#include "ui/controls/VesperineFonts.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <memory>
#include <vector>

namespace vesperine
{

/** One of the dynamics view's three gain panels, left for the tooltip: where it
    was drawn, the stretch of the step test it shows (seconds) and its name.
*/
struct StepPanelTip
{
    juce::Rectangle<float> area;
    float fromSeconds = 0.0f;
    float toSeconds = 0.0f;
    juce::String name;
};

/** A stretch of a view that the tooltip explains: a rectangle in editor
    coordinates (left and top edges inside, right and bottom outside) and its text.
*/
struct HoverTip
{
    juce::Rectangle<float> area;
    juce::String text;
};

//==============================================================================
/**
    Everything the measurement views read when they paint, and what they leave
    behind for the editor's mouse handlers and tooltip until the next paint.

    The editor owns one, fills the inputs from its timer's copies before it
    repaints and hands it to paintMeasurementCard(); tests build one directly.
    The painters never write an input. Message thread only.

    Records enter only through takeBenchResults() and takeSnapshot(), which
    bound their counts and replace non-finite numbers, so no painter has to
    guard an index against a corrupt or hand-built record.
*/
struct ViewState
{
    ViewState();

    //==============================================================================
    // Inputs: the mode flags.
    bool soloWithoutPlugin = false; ///< Solo role, nothing measured: the input's spectrum alone
    bool onBench = false;           ///< Solo role, a plug-in, the "Test bench" source: the ten views
    bool onAudioFile = false;       ///< Solo role, a plug-in, the "Audio file" source
    bool hasData = false;           ///< the displayed data holds results
    bool benchProblem = false;      ///< the bench reported a failure; status carries its text
    bool pluginProblem = false;     ///< a measured plug-in faulted; status carries its text
    MeasurementView view = MeasurementView::response;

    /** No harmonic of the displayed tone stands out of its floor: the
        editor's timer keeps it with updateHarmonicsBelowFloor(); the
        harmonics card then reads "THD <−120 dB".
    */
    bool harmonicsBelowFloor = false;

    /** 0 "Attack/release", 1 "Ramp": the mode of the dynamics view. */
    std::uint8_t dynamicsMode = 0;

    /** Room of the title-row controls: the dynamics-mode pair's width (the
        dynamics view) and the span of the two Hammerstein boxes (the
        Hammerstein view), without the 12 px gap.
    */
    float dynamicsModeWidth = 0.0f;
    float hammersteinBoxesWidth = 0.0f;

    //==============================================================================
    // Inputs: the zoom of the frequency axis.
    double fLow = 20.0;     ///< Hz
    double fHigh = 20000.0; ///< Hz
    float dbSpan = 0.0f;    ///< half-range of the magnitude plot, dB; 0 automatic
    float dbOffset = 0.0f;  ///< dB at the middle of the magnitude plot

    //==============================================================================
    // Inputs: the copies the views draw.
    AnalysisSnapshot snapshot;             ///< the displayed snapshot (see takeSnapshot)
    std::unique_ptr<BenchResults> results; ///< the editor's record copy (see takeBenchResults); never null
    juce::String status;                   ///< the editor's one-line status text

    /** The main mouse source in editor coordinates, and whether it is over the
        editor or one of its children; hover read-outs draw only while it is.
    */
    juce::Point<float> pointer;
    bool pointerOverEditor = false;

    std::shared_ptr<VesperineFonts> fonts;

    //==============================================================================
    // Inputs: what the response plot draws around the curve.
    EqFit eqFit;            ///< the fit the editor's timer made of the displayed curve
    bool showEqFit = false; ///< the processor's EQ-fit flag (the "EQ fit" toggle)
    bool normalise = false; ///< the "normalise" parameter is on (raw value above 0.5)

    /** The stored comparison curves, the editor's first, then the processor's;
        the pointers only have to live through one paint.
    */
    std::vector<const StoredCurve*> storedCurves;

    //==============================================================================
    // Inputs: the processor values the bench views read.
    int hammersteinOrder = 6; ///< the order box's setting, normally 2 to 7
    double sampleRate = 0.0;  ///< Hz; 0 until the host prepares the processor

    //==============================================================================
    // Written at paint.
    juce::Rectangle<float> responsePlotArea, spectrumPlotArea, distortionSweepPlotArea,
        settingSweepPlotArea, settingSweepLowerPlotArea;
    std::vector<juce::Rectangle<float>> mostlyAddedAreas;
    juce::Rectangle<float> sidechainPlotArea;
    std::array<StepPanelTip, 3> stepPanels;
    juce::Rectangle<float> levelMapResponseArea, levelMapChangeArea;
    std::array<float, LevelMapResult::maxColumns> levelMapBandX {};
    std::vector<HoverTip> hoverTips;
    float autoDbSpan = 6.0f;

    /** Empties what every paint writes afresh before any view draws: the five
        plot areas, the mostly-added areas, the step panels and the level-map
        areas. The sidechain area, the band positions and the hover tips belong
        to their views, which rewrite them when they draw.
    */
    void clearPaintAreas();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ViewState)
};

//==============================================================================
/** The one way a BenchResults record becomes the views' copy: copies it and
    makes it safe (counts held to their capacities, non-finite numbers replaced,
    the reverb span held to 0.1 to 20 s), whether it came over the bench link,
    from the in-process bench or was built by hand.
*/
void takeBenchResults (ViewState& state, const BenchResults& source);

/** The one way a live snapshot becomes the views' copy: copies it, holds
    its waveform and level-history counts to their capacities and replaces
    its non-finite numbers (makeSnapshotSafe), as takeBenchResults does for a
    record.
*/
void takeSnapshot (ViewState& state, const AnalysisSnapshot& source);

/** The record holds the bench's main measuring pass, not just a quick one:
    it was published and its last publication was not preliminary.
*/
bool mainPassDone (const BenchResults& results) noexcept;

/** A view's note that it is still measuring, or nothing once no more will be
    measured until the user acts: a measured plug-in faulted, or the bench
    stopped and offers Retry. The card's subtitle then says which.
*/
juce::String measuringNote (const ViewState& state, const juce::String& note);

} // namespace vesperine
