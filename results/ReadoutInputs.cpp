/*
 * Picks the loudest outstanding harmonic and compares it with a limit that depends on the previous
 * flag, which the caller must hand back.
 */
#include "results/ReadoutInputs.h"

#include <algorithm>

namespace vesperine
{

bool updateHarmonicsBelowFloor (bool wasBelow, const AnalysisSnapshot& snapshot) noexcept
{
    if (snapshot.harmonicsValid == 0)
        return false;

    auto loudest = -200.0f;

    for (int h = 1; h < AnalysisSnapshot::numHarmonics; ++h)
        if (snapshot.harmonicDb[h] > snapshot.noiseFloorDb + 6.0f)
            loudest = std::max (loudest, snapshot.harmonicDb[h]);

    // At -117 dB the previous flag stands.
    return wasBelow ? loudest <= -114.0f : loudest < -120.0f;
}

} // namespace vesperine
