/*
 * Computes the export grid's frequencies and lists the curves as views that borrow their number
 * arrays.
 */
#include "results/CurveRef.h"

#include <cmath>

namespace vesperine
{

double gridFrequencyHz (int i) noexcept
{
    // Equal ratios, not equal steps: each point lies about 2.9 % above the last, so point 120 is
    // near 642 Hz.
    return 20.0 * std::pow (1000.0, (double) i / 239.0);
}

std::vector<CurveRef> collectCurves (const AnalysisSnapshot& displayedSnapshot,
                                     std::span<const StoredCurve> chainCurves,
                                     std::span<const StoredCurve> storedCurves)
{
    std::vector<CurveRef> curves;
    curves.reserve (1 + chainCurves.size() + storedCurves.size());
    curves.push_back ({ "Current", displayedSnapshot.magnitudeDb, displayedSnapshot.phaseDeg,
                        displayedSnapshot.pointValid });

    // Copying a span copies no curve, so these pointers reach the caller's own storage.
    for (auto list : { chainCurves, storedCurves })
        for (const auto& curve : list)
            curves.push_back ({ curve.name, curve.magnitudeDb.data(), curve.phaseDeg.data(), curve.pointValid.data() });

    return curves;
}

} // namespace vesperine
