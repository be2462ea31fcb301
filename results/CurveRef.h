#pragma once

#include "engine/record/AnalysisSnapshot.h"
#include "processor/StoredCurve.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <span>
#include <vector>

namespace vesperine
{

//==============================================================================
/**
    A non-owning view of one named curve on the shared 240-point log-frequency
    grid, as the curve exports and the measurements document read it.

    The arrays point into storage owned by the editor and the processor: build
    a list, use it and drop it within one message-thread call. Any array may be
    null, and every reader treats a null array as missing data.
*/
struct CurveRef
{
    static constexpr int numPoints = AnalysisSnapshot::numCurvePoints;

    juce::String name;
    const float* magnitudeDb = nullptr;       ///< numPoints values in dB, or null
    const float* phaseDeg = nullptr;          ///< numPoints values in degrees, or null
    const std::uint8_t* pointValid = nullptr; ///< non-zero where the point holds a value, or null

    /** True where point i holds a measured value. */
    bool isValid (int i) const noexcept { return pointValid != nullptr && pointValid[i] != 0; }
};

/** The frequency of point i of the 240-point grid, 20 x 1000^(i / 239) Hz,
    in double precision: 20 Hz at 0, 20 kHz at 239.
*/
double gridFrequencyHz (int i) noexcept;

/** The curves that the exports offer, in their order: "Current" (the
    snapshot that the editor shows), then the chain curves of the test bench,
    then the processor's stored curves. Rebuild it for every call that needs
    it; it points into the three arguments.
*/
std::vector<CurveRef> collectCurves (const AnalysisSnapshot& displayedSnapshot,
                                     std::span<const StoredCurve> chainCurves,
                                     std::span<const StoredCurve> storedCurves);

} // namespace vesperine
