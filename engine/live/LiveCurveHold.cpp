/*
 * Steadies a transfer curve from one publication to the next, point by point. apply() first marks
 * points whose smoothed coherence is low, then holds or smooths the remaining ones, and finally
 * removes short runs from what is left visible. The marks have to come first, because a marked
 * point loses its held value at once. Per-point state persists between calls until reset().
 */
#include "engine/live/LiveCurveHold.h"

#include <algorithm>
#include <cmath>

namespace vesperine
{

namespace
{
// So far in the past that the hold time has always run out.
constexpr double neverGoodMs = -1.0e12;

/** An angle difference brought into -180 .. 180 degrees. */
float wrapDegrees (float degrees) noexcept
{
    // For example, 350 becomes -10.
    return degrees - 360.0f * std::round (degrees / 360.0f);
}
} // namespace

//==============================================================================
LiveCurveHold::LiveCurveHold()
{
    reset();
}

void LiveCurveHold::reset() noexcept
{
    lastGoodMs.fill (neverGoodMs);
    held.fill (false);
    lowState.fill (false);
    smoothCoherence.fill (1.0f);
}

void LiveCurveHold::apply (AnalysisSnapshot& snapshot, double nowMs) noexcept
{
    markIncoherent (snapshot);
    holdPoints (snapshot, nowMs);

    // Lone fragments of a curve mislead more than they show.
    clearShortRuns (snapshot.pointValid, numPoints, 4);
}

void LiveCurveHold::markIncoherent (AnalysisSnapshot& snapshot) noexcept
{
    for (int i = 0; i < numPoints; ++i)
    {
        if (snapshot.levelOk[i] != 0)
        {
            // From 1, a coherence that drops to 0 smooths to 0.8, 0.64, 0.51, 0.41 and 0.33, so
            // the point is marked on the fifth publication.
            smoothCoherence[(size_t) i] += 0.2f * (snapshot.coherence[i] - smoothCoherence[(size_t) i]);

            // Hysteresis: a point is marked below 0.4 and unmarked only above 0.55.
            lowState[(size_t) i] = smoothCoherence[(size_t) i] < (lowState[(size_t) i] ? 0.55f : 0.4f);
        }
        else
        {
            lowState[(size_t) i] = false;
        }

        snapshot.lowCoherence[i] = lowState[(size_t) i] ? 1 : 0;
    }

    auto* marks = snapshot.lowCoherence;

    // Bridging first lets neighbouring fragments join into a run long enough to survive the
    // clearing. Only the snapshot's marks change; the hysteresis state stays as it was.
    bridgeShortGaps (marks, numPoints, 3);
    clearShortRuns (marks, numPoints, 6);
}

void LiveCurveHold::holdPoints (AnalysisSnapshot& snapshot, double nowMs) noexcept
{
    for (int i = 0; i < numPoints; ++i)
    {
        const auto p = (size_t) i;

        if (snapshot.lowCoherence[i] != 0)
        {
            held[p] = false;
            // Once unmarked, the point returns only after a valid reading with a coherence of at
            // least 0.5.
            lastGoodMs[p] = neverGoodMs;
            snapshot.pointValid[i] = 0;
            continue;
        }

        const bool builtValid = snapshot.pointValid[i] != 0;

        if (builtValid && snapshot.coherence[i] >= 0.5f)
            lastGoodMs[p] = nowMs;

        if (nowMs - lastGoodMs[p] >= holdMs)
        {
            held[p] = false;
            snapshot.pointValid[i] = 0;
            continue;
        }

        // A point that reappears starts from the fresh reading instead of gliding in from an
        // outdated one.
        if (! held[p])
        {
            heldMagnitude[p] = snapshot.magnitudeDb[i];
            heldPhase[p] = snapshot.phaseDeg[i];
            held[p] = true;
        }
        else if (builtValid)
        {
            // Trusts coherent readings more: 0.5 gives a weight of 0.24, and 0.8 or above gives
            // 0.6.
            const auto w = std::clamp ((snapshot.coherence[i] - 0.3f) * 1.2f, 0.1f, 0.6f);
            heldMagnitude[p] += w * (snapshot.magnitudeDb[i] - heldMagnitude[p]);
            // Takes the short way round the circle: from 170 towards -170 the step is +20, so a
            // weight of 0.6 gives 182, wrapped to -178.
            heldPhase[p] = wrapDegrees (heldPhase[p] + w * wrapDegrees (snapshot.phaseDeg[i] - heldPhase[p]));
        }

        snapshot.pointValid[i] = 1;
        snapshot.magnitudeDb[i] = heldMagnitude[p];
        snapshot.phaseDeg[i] = heldPhase[p];
    }
}

} // namespace vesperine
