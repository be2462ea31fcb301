/*
 * Picks the thread's next step by comparing the current settings generation with those last
 * finished. Deciding changes nothing, so the caller has to report each pass or extra back, or the
 * same step comes up again.
 */
#include "engine/inspector/InspectorSchedule.h"

namespace vesperine
{

InspectorSchedule::Step InspectorSchedule::next (int generation, double msSinceLastChange, int viewBits,
                                                 bool hammersteinLevelChanged) const noexcept
{
    if (generation == fullGeneration)
        return extrasDue (viewBits, hammersteinLevelChanged) ? Step::extras : Step::wait;

    if (generation != quickGeneration)
        return Step::quickPass;

    // With generation 5 and its quick pass run, 149 ms of quiet still waits and 150 ms starts the
    // full pass.
    return msSinceLastChange < quietMs ? Step::wait : Step::fullPass;
}

bool InspectorSchedule::hammersteinDue (int viewBits, bool levelChanged) const noexcept
{
    // A level change alone makes the model due again, because setViews does not raise the
    // generation.
    return (viewBits & ViewBits::hammersteinModel) != 0 && (levelChanged || hammersteinGeneration != fullGeneration);
}

bool InspectorSchedule::impulseResponseDue (int viewBits) const noexcept
{
    return (viewBits & ViewBits::impulseResponse) != 0 && impulseGeneration != fullGeneration;
}

bool InspectorSchedule::processingTimeDue (int viewBits) const noexcept
{
    return (viewBits & ViewBits::processingTime) != 0 && timingGeneration != fullGeneration;
}

bool InspectorSchedule::extrasDue (int viewBits, bool hammersteinLevelChanged) const noexcept
{
    return hammersteinDue (viewBits, hammersteinLevelChanged) || impulseResponseDue (viewBits)
        || processingTimeDue (viewBits);
}

} // namespace vesperine
