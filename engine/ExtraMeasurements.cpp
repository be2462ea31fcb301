/*
 * Tracks when three slow measurements are stale and runs those that are wanted. The open views and
 * sweep level arrive through atomics; the measuring thread compares each stored generation with
 * the one it is given and calls the supplied stage when they differ. A level move raises its own
 * flag, since it makes the Hammerstein model stale without a new generation.
 */
#include "engine/ExtraMeasurements.h"

#include <cmath>

namespace vesperine
{

bool ExtraMeasurements::setViews (int viewBits, float hammersteinLevelDbfs)
{
    auto oldBits = views.exchange (viewBits);
    auto oldLevel = hammersteinLevel.exchange (hammersteinLevelDbfs);

    if (std::abs (hammersteinLevelDbfs - oldLevel) > 0.001f)
    {
        // Set after the level is stored, mirroring runHammerstein()'s clear-then-read, so that
        // clearing the flag cannot hide a level that run did not read.
        hammersteinLevelChanged = true;
        return true;
    }

    return oldBits != viewBits;
}

bool ExtraMeasurements::runHammerstein (const HammersteinStage& hammerstein)
{
    // Cleared before the level is read, so that a move while the model is
    // measured marks it for measuring again.
    hammersteinLevelChanged = false;
    return hammerstein (hammersteinLevel.load());
}

bool ExtraMeasurements::isDue (int fullGeneration) const noexcept
{
    auto bits = views.load();

    // With bits 5, fullGeneration 7, stored generations 7, 6, 6 and the flag down, only timing is
    // due.
    return ((bits & hammersteinView) != 0 && (hammersteinLevelChanged.load() || hammersteinGeneration != fullGeneration))
        || ((bits & impulseResponseView) != 0 && impulseGeneration != fullGeneration)
        || ((bits & processingTimeView) != 0 && timingGeneration != fullGeneration);
}

bool ExtraMeasurements::measure (int fullGeneration, const Stages& stages)
{
    auto bits = views.load();

    if ((bits & hammersteinView) != 0 && (hammersteinGeneration != fullGeneration || hammersteinLevelChanged.load()))
    {
        if (! runHammerstein (stages.hammerstein))
            return false;

        // Marked before the later stages run, so their failure does not repeat this one.
        hammersteinGeneration = fullGeneration;
    }

    if ((bits & impulseResponseView) != 0 && impulseGeneration != fullGeneration)
    {
        if (! stages.impulseResponse())
            return false;

        impulseGeneration = fullGeneration;
    }

    if ((bits & processingTimeView) != 0 && timingGeneration != fullGeneration)
    {
        if (! stages.processingTime())
            return false;

        timingGeneration = fullGeneration;
    }

    return true;
}

void ExtraMeasurements::measureAfterQuickPass (int quickGeneration, const HammersteinStage& hammerstein)
{
    if ((views.load() & hammersteinView) == 0)
        return;

    runHammerstein (hammerstein);
    hammersteinGeneration = quickGeneration;
}

} // namespace vesperine
