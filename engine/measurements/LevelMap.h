#pragma once

#include "engine/measurements/StageContext.h"
#include "engine/record/PublishedResults.h"

#include <vector>

namespace vesperine
{

//==============================================================================
/** The third-octave frequencies from 20 Hz to 20 kHz that do not exceed 0.45 x
    the sample rate (31 at 48 kHz, 30 at 44.1 kHz).
*/
std::vector<double> levelMapFrequencies (double sampleRate);

/** "the level map, " and the frequency: whole hertz below 1 kHz, kilohertz with
    two decimals below 10 kHz and with one from there up.
*/
juce::String levelMapStatus (double frequencyHz);

/** Where the gain has moved by 1 dB from its value at the lowest level.

    gainsDb are the gains at the nine levels -48, -42 .. 0 dBFS. When some level
    above the lowest moves the gain by 1 dB or more, returns true and sets
    thresholdDbfs to the 1 dB crossing, interpolated linearly between that
    level and the one below it; otherwise returns false.
*/
bool levelMapThreshold (const float (&gainsDb)[LevelMapResult::numLevels], float& thresholdDbfs) noexcept;

/**
    The gain of the plug-in at every third-octave frequency and nine levels
    (-48 to 0 dBFS in 6 dB steps), with the 1 dB threshold and the change of
    gain at 0 dBFS, into the published LevelMapResult. A frequency the
    plug-in removes at every level has neither: its gains are the floor.

    Publishes as the distortion sweep does: column by column while the map on
    show is incomplete, otherwise only once the new map is complete.

    Aligned by the context's latency; result is the map as measured so far.
    Returns true when every frequency was measured, false when a render was
    stopped.
*/
MeasuringStage<LevelMapResult> measureLevelMap;

} // namespace vesperine
