#pragma once

#include "engine/record/AnalysisSnapshot.h"

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <array>
#include <cstdint>

namespace vesperine
{

//==============================================================================
/**
    One stored comparison curve: what the user kept of a response to compare
    others against. The processor owns the list (it goes into the plug-in
    state), the editor appends to it and the curve chips edit it in place,
    the views draw it and the exports write it.
*/
struct StoredCurve
{
    static constexpr int numPoints = AnalysisSnapshot::numCurvePoints;

    juce::String name;                                 // label on the curve's chip
    juce::Colour colour;                               // drawing colour (ARGB)
    bool visible = true;                               // drawn or hidden
    float opacity = 1.0f;                              // 0.1 .. 1
    std::array<float, numPoints> magnitudeDb {};       // dB on the log-frequency grid
    std::array<float, numPoints> phaseDeg {};          // degrees at the same points
    std::array<std::uint8_t, numPoints> pointValid {}; // non-zero where the point may be drawn
};

/** A visible, opaque curve holding a snapshot's response: its magnitude, phase and valid points. */
inline StoredCurve curveOfSnapshot (const AnalysisSnapshot& snapshot, juce::String name, juce::Colour colour)
{
    StoredCurve curve;
    curve.name = std::move (name);
    curve.colour = colour;
    std::copy (std::begin (snapshot.magnitudeDb), std::end (snapshot.magnitudeDb), curve.magnitudeDb.begin());
    std::copy (std::begin (snapshot.phaseDeg), std::end (snapshot.phaseDeg), curve.phaseDeg.begin());
    std::copy (std::begin (snapshot.pointValid), std::end (snapshot.pointValid), curve.pointValid.begin());
    return curve;
}

} // namespace vesperine
