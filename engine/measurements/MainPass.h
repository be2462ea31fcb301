#pragma once

#include "engine/dsp/TransferAnalysis.h"
#include "engine/measurements/StageContext.h"
#include "engine/record/BenchResults.h"

namespace vesperine
{

//==============================================================================
/** The status texts of the main pass, in the order its stages run. */
namespace mainPassStatus
{
inline const char* const pinkNoise = "pink noise";
inline const char* const testSine = "the test sine";
inline const char* const levelSweep = "the level sweep";
inline const char* const stepResponse = "the step response";
inline const char* const sidechainKey = "the sidechain key";
inline const char* const silence = "silence";
inline const char* const twoTone = "two-tone intermodulation";
} // namespace mainPassStatus

/**
    Pink noise of RMS amplitude through the plug-in from a reset, analysed
    against what went in after leadInSeconds over analysedLength samples, with
    the context's noise generator and workspace (both must be set). The first
    stage of every pass, and every step of the setting sweep.

    Fills fine, when given, with the gain in every bin of the analysis.

    Returns false when the render stopped or the pass no longer holds.
*/
bool measurePinkNoise (const StageContext& context, int analysedLength, float amplitude, double leadInSeconds,
                       AnalysisSnapshot& snapshot, TransferReadings& readings, FineTransfer* fine = nullptr);

/**
    The stages of a measuring pass that follow the pink-noise transfer stage,
    aligned by the latency it found. A quick pass measures the harmonics of the
    test sine only; a full pass goes on with the level sweep, the step
    response, the sidechain key (only for a plug-in with more than one input
    bus), the self-noise on silence and two-tone intermodulation. Each stage
    announces itself through the context's status report; the plug-in is reset
    once more at the end.

    The context gives the pass (quick or full), the test signal and the
    latency. Returns true when every stage finished, false as soon as a render
    stopped or, between stages, a full pass was overtaken; the record is then
    incomplete and should be thrown away.
*/
MeasuringStage<BenchResults> measureAfterPinkNoise;

//==============================================================================
/**
    The test sine: frames of 16384 samples after a lead-in, their averaged
    spectrum giving the harmonics, THD+N and the fine spectrum, and the input
    aligned by latencySamples against the output giving the waveshape.
*/
MeasuringStage<BenchResults> measureTestSine;

/** The level sweep: 21 steps of the test frequency from -60 to 0 dBFS, their
    input and output RMS and the slope of output against input level.
*/
MeasuringStage<AnalysisSnapshot> measureLevelSweep;

/** The output level on 1.5 s of silence, past the first 0.5 s, into selfNoiseDbfs. */
MeasuringStage<BenchResults> measureSilence;

} // namespace vesperine
