#pragma once

#include "engine/measurements/StageContext.h"
#include "engine/record/PublishedResults.h"
#include "engine/dsp/TransferAnalysis.h"

#include <functional>

namespace vesperine
{

/** The number of steps a parameter is swept in: its own step count when that is
    2 .. 17 (a switch, a choice), otherwise the user's steps kept to 2 .. 17.
*/
int settingSweepStepCount (const juce::AudioProcessorParameter& parameter, int userSteps);

/** The parameter's text at a normalised value, trimmed, followed by a space and
    its unit label unless the text already ends with it.
*/
juce::String settingSweepValueText (const juce::AudioProcessorParameter& parameter, float value);

/** The THD of the plug-in for a sine of amplitude at frequencyHz (moved onto a
    bin of a 16384-point frame), read after 0.2 s and the latency. -160 when no
    tone came out.
*/
bool measureThdAt (const StageContext& context, float frequencyHz, float amplitude, double latencySamples,
                   float& thdDb);

/**
    Sweeps one parameter of the plug-in from its lowest to its highest value in
    equal steps; at each step measures the transfer with pink noise and the THD
    of the test sine (the context's test signal), and publishes the block as soon as each step is measured.
    The parameter gets its value back afterwards, also when the sweep is
    interrupted.

    The parameter and the user's steps are the context's sweepParameter and
    sweepSteps; -1 (or one beyond the plug-in's parameters) empties the block.
    Returns true when every step was measured or there was nothing to sweep,
    false when a step was interrupted.
*/
MeasuringStage<SettingSweepResult> measureSettingSweep;

} // namespace vesperine
