#pragma once

#include "engine/measurements/StageContext.h"
#include "engine/record/PublishedResults.h"

#include <vector>

namespace vesperine
{

//==============================================================================
/** The test frequencies of the distortion sweep at a sample rate: the
    third-octave frequencies from 25 to 800 Hz, then sixth-octave steps from
    1 kHz, ending before the first one above 20200 Hz or above 0.45 x the rate
    (at most 48).
*/
std::vector<double> distortionSweepFrequencies (double sampleRate);

/** "the distortion sweep, " and the frequency: whole hertz below 1 kHz, else
    kilohertz with one decimal.
*/
juce::String distortionSweepStatus (double frequencyHz);

/**
    THD, THD+N, aliasing, noise floor and gain of the plug-in at every test
    frequency, at the test level, into the published DistortionSweepResult.

    While the published block is incomplete (or empty) the new sweep replaces
    it at once and shows point by point; while a complete sweep is on show, the
    new one replaces it only when it is complete too, so that an interrupted
    sweep never hides a whole one.

    At the context's test level, aligned by its latency (the one the full pass
    measured); result is the sweep as measured so far. Returns true when every
    frequency was measured, false when a render was stopped.
*/
MeasuringStage<DistortionSweepResult> measureDistortionSweep;

} // namespace vesperine
