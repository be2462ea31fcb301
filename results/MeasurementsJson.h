#pragma once

#include "engine/dsp/EqFit.h"
#include "engine/record/AnalysisSnapshot.h"
#include "engine/record/BenchResults.h"
#include "results/CurveRef.h"

#include <juce_core/juce_core.h>

namespace vesperine
{

//==============================================================================
/**
    Everything measured, as one JSON document for code.

    The root holds, in this order and each only where it applies: "generator",
    "plugin", "source", "sample_rate", "problem", "summary" (the editor's paragraph,
    whole, when it has one), "latency", the bench groups that come
    before the harmonics ("readings", "dynamics_step", "sidechain_key",
    "level_map", "intermodulation", "distortion_sweep", "audio_file",
    "setting_sweep"), "harmonics", the level sweep ("level_sweep" with a bench
    record, "dynamics" without), the bench groups "hammerstein", "reverb" and
    "performance", "eq_fit", "frequencies_hz" and "curves".

    Floats are widened to double, so the document carries each float's exact
    value; what was not measured is a left-out member or null, never a made-up
    number; numbers that are not finite are written as null. Counts larger
    than their arrays are read only up to the arrays' capacity.

    @param benchRecord  the bench's record on the test bench and with an audio
                        file; null in live use
    @param firstCurve, endCurve  the curves, read in order
    @param eqFit        the editor's fit, or null
    @param problem      what the editor tells of a measurement that went wrong
                        (a plug-in that faulted, a bench that stopped or could
                        not start), written as "problem"; empty: all is well

    @param summary      the paragraph the editor shows of these results

    A record that holds no pass measured nothing: its readings are null, as
    is the latency the plug-in reported. The polarity is null where no
    latency was found, since its sign comes from the same correlation peak.

    Message thread; keeps no state and never fails.
*/
juce::String measurementsToJson (const juce::String& pluginName,
                                 const juce::String& source,
                                 double sampleRate,
                                 const AnalysisSnapshot& snapshot,
                                 const BenchResults* benchRecord,
                                 const CurveRef* firstCurve,
                                 const CurveRef* endCurve,
                                 const EqFit* eqFit,
                                 const juce::String& problem = {},
                                 const juce::String& summary = {});

/** An array with one number per float of [first, end), each widened to a double. */
juce::var floatsToJsonArray (const float* first, const float* end);

/** The 600 values of a reverb curve (energy or decay) as numbers. */
juce::var reverbCurveToJsonArray (const float* values);

/** The name that the document gives an EQ band type: "bell", "low_shelf",
    "high_shelf", "high_pass", and "low_pass" for every other value.
*/
juce::String eqBandTypeName (int type);

} // namespace vesperine
