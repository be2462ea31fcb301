#pragma once

#include "engine/record/BenchResultBlocks.h"
#include "engine/measurements/StageContext.h"

namespace vesperine
{

//==============================================================================
/**
    The step response of a dynamics processor: a 1 kHz sine at the test level
    less 20 dB steps up by 20 dB at 1 s, falls back at 2.5 s and comes again as a
    50 ms burst at 4.5 s. From the gain per 2 ms frame come the settled gains at
    both levels and, when they differ, the attack and release times, the release
    after the burst, and a sine-against-noise test of the detector.

    At the context's test level, aligned by its latency. Fills result (its
    initial values first); an output at or below the silence floor at both
    levels leaves it invalid, envelopes aside. Returns false when a render stopped or a full pass
    was overtaken.
*/
MeasuringStage<StepResponseResult> measureStepResponse;

/** The 2 ms hop of a gain envelope at sampleRate, in samples (at least 1). */
int envelopeHop (double sampleRate) noexcept;

/** The upper median of gains over the frames from time t0 to t1 (seconds):
    frame i = round ((t x sampleRate - hop / 2) / hop), kept inside the envelope.
    Returns 0 for an empty envelope.
*/
float medianGainBetween (const float* gains, int pointCount, double sampleRate, int hop,
                         double t0, double t1);

/** medianGainBetween over the step response's gain envelope. */
float medianGainBetween (const StepResponseResult& result, double sampleRate, int hop, double t0, double t1);

/**
    The time in ms, after startSeconds, at which a gain envelope has gone the
    fraction of the way from fromDb to toDb: the first frame from startSeconds
    on (and centred before endSeconds) at or beyond the target in the direction
    of travel, timed by its centre. -1 when no frame gets there.
*/
float crossingTimeMs (const float* gains, int pointCount, double sampleRate, int hop,
                      double startSeconds, double endSeconds, float fromDb, float toDb, float fraction);

} // namespace vesperine
