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

    Fills fine, when given, with the gain in every bin of the analysis; and
    ringOutSeconds, when given, with how long the output goes on once the
    noise stops (silence is rendered after it to find out: ringOutTime).

    Returns false when the render stopped or the pass no longer holds.
*/
bool measurePinkNoise (const StageContext& context, int analysedLength, float amplitude, double leadInSeconds,
                       AnalysisSnapshot& snapshot, TransferReadings& readings, FineTransfer* fine = nullptr,
                       double* ringOutSeconds = nullptr);

//==============================================================================
/** Silence is rendered in steps of this long while the output rings out. */
inline constexpr double ringOutChunkSeconds = 0.1;

/** The longest ring-out rendered: a tail longer than this reads as this long. */
inline constexpr double maxRingOutSeconds = 3.0;

/**
    Renders silence through the plug-in, without resetting it, right after
    before went through, and collects what comes out in tail: in steps of
    ringOutChunkSeconds until the output, latency samples on, has fallen
    60 dB under its level at the end of before or to the silence floor, and
    for at most maxRingOutSeconds after the latency. False when a render stopped.
*/
bool renderRingOut (const StageContext& context, const std::vector<float>& before, int latency, std::vector<float>& tail);

/**
    How long, in seconds, the output of tail (rendered on silence right after
    before, by renderRingOut) stays above where it settled, counted from the
    latency: the delay of an echo, the length of a reverb's tail, a few
    milliseconds for a steep filter's ringing, and 0 for a plug-in whose
    output stops with its input (a gain, a compressor, a saturator). Read in
    steps of 1 ms; what the plug-in puts out on its own (hiss, an offset)
    is where the output settles, not a tail.
*/
double ringOutTime (const std::vector<float>& before, const std::vector<float>& tail, int latency, double sampleRate);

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
