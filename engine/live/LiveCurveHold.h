#pragma once

#include "engine/record/AnalysisSnapshot.h"
#include "engine/dsp/SpectralMaths.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

namespace vesperine
{

//==============================================================================
/**
    What keeps the live transfer display steady: per grid point, a coherence
    hysteresis that hides incoherent points at once, and a hold that keeps a
    point that was good on screen with its last smoothed value for 1.5 s after
    it was last good.

    Each publication of the live analyser hands it the freshly built curves;
    it rewrites lowCoherence, pointValid, magnitudeDb and phaseDeg in place.
    Owned and used by the analyser thread only.
*/
class LiveCurveHold final
{
public:
    static constexpr int numPoints = AnalysisSnapshot::numCurvePoints;

    /** How long a point stays shown after it was last good, in ms. */
    static constexpr double holdMs = 1500.0;

    LiveCurveHold();

    /** Forgets every point: nothing held, nothing marked, coherence taken as 1. */
    void reset() noexcept;

    /** Smooths the coherence, marks and cleans the incoherent points, then holds
        and smooths magnitude and phase, at time nowMs (milliseconds).
    */
    void apply (AnalysisSnapshot& snapshot, double nowMs) noexcept;

private:
    void markIncoherent (AnalysisSnapshot& snapshot) noexcept;
    void holdPoints (AnalysisSnapshot& snapshot, double nowMs) noexcept;

    std::array<float, numPoints> heldMagnitude {};
    std::array<float, numPoints> heldPhase {};
    std::array<double, numPoints> lastGoodMs {};
    std::array<bool, numPoints> held {};
    std::array<bool, numPoints> lowState {};
    std::array<float, numPoints> smoothCoherence {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LiveCurveHold)
};

} // namespace vesperine
