#include "engine/dsp/ToneStanding.h"

#include <algorithm>

namespace vesperine
{

float roomAboveFloorDb (ToneFigure figure) noexcept
{
    return figure == ToneFigure::products ? 100.0f : 40.0f;
}

bool toneStands (float toneDbfs, float noiseDbfs, ToneFigure figure) noexcept
{
    // Written so that a NaN tone fails every comparison.
    return toneDbfs >= analysisFloorDbfs + roomAboveFloorDb (figure)
        && ! (toneDbfs < noiseDbfs + roomAboveNoiseDb);
}

} // namespace vesperine
