#pragma once

#include "engine/record/BenchResults.h"

#include <juce_core/juce_core.h>

#include <cstdint>

namespace vesperine::jsonexport
{

//==============================================================================
// Pieces shared by the document's frame and its bench groups.

/** A float widened to a double. */
inline juce::var number (float value)
{
    return juce::var ((double) value);
}

/** The value where it is valid, otherwise null. */
inline juce::var numberOrNull (bool valid, float value)
{
    return valid ? number (value) : juce::var();
}

/** The first count values of an array of the given capacity; a count outside
    0 .. capacity is held inside it.
*/
juce::var countedFloats (const float* values, int count, int capacity);

/** The 240 points of a grid curve: the value where its flag is set, null elsewhere. */
juce::var gridCurveOrNulls (const float* values, const std::uint8_t* valid);

/** Sets the bench groups that stand between "latency" and "harmonics":
    "readings" (whose "nonlinear_db" and the presence of "thd_plus_noise_db"
    come from the snapshot passed to the document), "dynamics_step",
    "sidechain_key", "level_map", "intermodulation", "distortion_sweep",
    "audio_file" and "setting_sweep", each where its part of the record holds.
*/
void setBenchGroupsBeforeHarmonics (juce::DynamicObject& root, const BenchResults& record,
                                    const AnalysisSnapshot& passedSnapshot);

/** Sets "hammerstein", "reverb" and "performance" where they hold. */
void setBenchGroupsAfterLevelSweep (juce::DynamicObject& root, const BenchResults& record);

} // namespace vesperine::jsonexport
