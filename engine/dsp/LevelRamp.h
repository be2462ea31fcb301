#pragma once

namespace vesperine
{

/** What a level ramp (a steady sine's output level against its input level,
    in dB, lowest input first) says of the plug-in's static curve.
*/
struct RampSlope
{
    bool valid = false;      // enough of the ramp above -40 dBFS to read a slope
    float slope = 1.0f;      // output dB per input dB, from fromDbfs up
    float fromDbfs = -40.0f; // the knee when there is one, else -40
    bool aboveKnee = false;  // the ramp keeps its gain up to a knee and the slope is read above it
};

/**
    The slope of the ramp where the plug-in acts on it. A compressor keeps its
    gain below its knee and compresses above it: the slope over both (all of
    the ramp above -40 dBFS) is a ratio that it has nowhere. So the ramp is
    first read as a knee, with the gain constant below it and a straight line
    above (the knee searched in steps of a quarter dB); where that fits the
    points far better than one line and compresses above, the slope is the one
    above the knee: over the upper half of the range above it, which a soft
    knee has finished bending by. Otherwise it is the least-squares slope of the points above
    -40 dBFS, as for a plug-in that acts on every level alike.

    Points whose output is at or below -100 dB (under the noise) are left out.
*/
RampSlope rampSlope (const float* inputDb, const float* outputDb, int count);

} // namespace vesperine
